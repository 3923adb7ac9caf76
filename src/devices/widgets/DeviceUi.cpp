/*
 * Supplies the window-side pieces of the device layer: a non-blocking wait prompt with a cancel
 * callback, a modal dialog that plays the part of a card reader/writer, and hooks that
 * installDeviceUi() registers. While a card device waits, a WaitPrompt keeps a WaitDialog on
 * screen, and the prompt's destruction ends that wait on the screen side. simulatedSwipe() turns
 * the dialog's outcome into a CardAnswer of Ok, Cancelled or Timeout.
 */
#include "DeviceUi.h"
#include "SystemPrinter.h"
#include "devices/CardDevice.h"
#include "devices/GbkText.h"
#include "devices/MemberCardReader.h"
#include "framework/widgets/Messages.h"
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vt {

namespace {

class WaitDialog : public QDialog {
public:
    // The active window becomes the parent, so the prompt stays in front of whatever window
    // started the wait.
    WaitDialog(const QString &text, std::function<void()> cancel)
        : QDialog(QApplication::activeWindow()), m_cancel(std::move(cancel))
    {
        setWindowTitle(QStringLiteral("磁卡读写器"));
        setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(text, this));
        // Esc or closing the window rejects the dialog, and that runs the cancel callback for as
        // long as the dialog is armed.
        connect(this, &QDialog::rejected, this, [this] {
            if (m_cancel)
                m_cancel();
        });
    }
    // After disarm(), rejecting the dialog no longer cancels a wait that has already ended.
    void disarm() { m_cancel = nullptr; }

private:
    std::function<void()> m_cancel;
};

class WaitPrompt : public CardWaitPrompt {
public:
    WaitPrompt(const QString &text, std::function<void()> cancel)
        : m_dialog(new WaitDialog(text, std::move(cancel)))
    {
        // show() rather than exec(): the call returns at once, so the device wait continues while
        // the modal prompt blocks input to other windows.
        m_dialog->show();
    }
    ~WaitPrompt() override
    {
        // Deleted at once: a hidden prompt left for later could become the parent of the
        // next dialog (the active window) and take it down with it.
        if (m_dialog) {
            m_dialog->disarm();
            delete m_dialog.data();
        }
    }

private:
    // QPointer turns null if the dialog is deleted elsewhere, for example together with its
    // parent, so the destructor does not delete it a second time.
    QPointer<WaitDialog> m_dialog;
};

// The simulated reader/writer: the card is "swiped" by typing its text (or taking the
// offered one) and pressing Enter; Esc cancels; nothing within the time-out times out.
CardAnswer simulatedSwipe(const SimulatedCardRequest &req)
{
    // On the heap and guarded: the parent may go away while the dialog runs.
    QPointer<QDialog> guard = new QDialog(QApplication::activeWindow());
    QDialog &dlg = *guard;
    dlg.setWindowTitle(QStringLiteral("模拟磁卡读写器"));
    auto *layout = new QVBoxLayout(&dlg);
    QLineEdit *edit = nullptr;
    // A write shows the card text and has no input field. A read offers the last written text,
    // fully selected, so typing replaces it.
    if (req.write) {
        layout->addWidget(new QLabel(QStringLiteral("将写入第%1磁道，卡号：%2\n按回车写卡，按Esc取消")
                                         .arg(req.track)
                                         .arg(FromGbk(req.card)),
                                     &dlg));
    } else {
        layout->addWidget(new QLabel(QStringLiteral("请输入第%1磁道的卡号后按回车，按Esc取消").arg(req.track), &dlg));
        edit = new QLineEdit(FromGbk(req.lastWritten), &dlg);
        edit->selectAll();
        layout->addWidget(edit);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Chosen to differ from Rejected (0) and Accepted (1), so rc can tell a time-out apart from
    // Esc.
    constexpr int kTimedOut = 2;
    // The timer has the dialog as its context, so it is dropped if the dialog goes away first.
    QTimer::singleShot(req.timeoutMs, &dlg, [&dlg] { dlg.done(kTimedOut); });

    CardAnswer a;
    const int rc = dlg.exec();
    // A null guard means the dialog was destroyed during exec(), so edit is gone too. This is
    // answered as a cancel.
    if (!guard) {
        a.status = CardStatus::Cancelled;
        return a;
    }
    if (rc == QDialog::Accepted) {
        a.status = CardStatus::Ok;
        if (edit)
            a.text = ToGbk(edit->text());
    } else {
        a.status = rc == kTimedOut ? CardStatus::Timeout : CardStatus::Cancelled;
    }
    // The dialog is deleted explicitly, because its parent may live on and would otherwise keep
    // it.
    delete guard.data();
    return a;
}

} // namespace

void installDeviceUi()
{
    SetSystemPrinterBackend(std::make_shared<SystemPrinterReceiptBackend>());
    SetCardPromptFactory([](const QString &text, std::function<void()> cancel) -> std::unique_ptr<CardWaitPrompt> {
        return std::make_unique<WaitPrompt>(text, std::move(cancel));
    });
    SetSimulatedCardHandler(simulatedSwipe);
    DeviceUi().askYesNo = [](const QString &question) {
        return ui::askYesNo(QApplication::activeWindow(), question);
    };
}

} // namespace vt
