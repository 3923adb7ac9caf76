/*
 * Shows a modal list of printer names and records the clicked or Enter-chosen row as its index in
 * text form. pick() is the entry point: it shows an error instead of the dialog when the list is
 * empty, and otherwise returns the recorded index, or an empty string when the dialog is closed
 * without a choice.
 */
#include "TfrmPrinterList.h"
#include "framework/widgets/Messages.h"
#include <QKeyEvent>
#include <QListWidget>
#include <QPrinterInfo>
#include <QVBoxLayout>
#include <functional>

namespace vt {

namespace {

// Enter on the list chooses the current entry (QListWidget only reports activation on
// some platforms' Enter key).
class EnterFilter : public QObject {
public:
    // The list is the filter's parent, so the filter is deleted together with the list.
    EnterFilter(QListWidget *list, std::function<void(QListWidgetItem *)> onEnter)
        : QObject(list), m_onEnter(std::move(onEnter)) {}
protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto *list = static_cast<QListWidget *>(watched);
                if (list->currentItem())
                    m_onEnter(list->currentItem());
                // Enter is consumed even when no row is current, so neither the list nor the
                // dialog acts on it afterwards.
                return true;
            }
        }
        // Every other event passes through unchanged.
        return false;
    }
private:
    std::function<void(QListWidgetItem *)> m_onEnter;
};

} // namespace

TfrmPrinterList::TfrmPrinterList(const QStringList &printers, QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("frmPrinterList"));
    setWindowTitle(QStringLiteral("选择打印机"));
    setModal(true);
    m_list->setObjectName(QStringLiteral("ListBox1"));
    m_list->addItems(printers);
    // Preselecting the first row lets a bare Enter choose the first printer at once.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    resize(360, 240);

    connect(m_list, &QListWidget::itemClicked, this, &TfrmPrinterList::choose);
    m_list->installEventFilter(new EnterFilter(m_list, [this](QListWidgetItem *item) { choose(item); }));
}

void TfrmPrinterList::choose(QListWidgetItem *item)
{
    if (!item)
        return;
    // The result is the row index and not the printer's name: choosing the second entry gives "1".
    m_choice = QString::number(m_list->row(item));
    accept();
}

QStringList TfrmPrinterList::availablePrinterNames()
{
    QStringList names;
    for (const QPrinterInfo &p : QPrinterInfo::availablePrinters())
        names << p.printerName();
    return names;
}

QString TfrmPrinterList::noPrinterMessage()
{
    return QStringLiteral("选择[普通打印机]时，您得先给打印机安装打印机自带的驱动，不然不能使用");
}

QString TfrmPrinterList::pick(QWidget *parent, const QStringList &printers)
{
    // With no printers, the dialog never opens and the result is empty, the same as a cancelled
    // choice.
    if (printers.isEmpty()) {
        ui::showError(parent, noPrinterMessage());
        return {};
    }
    TfrmPrinterList dlg(printers, parent);
    // A rejected dialog, for example after Esc, yields an empty string.
    return dlg.exec() == QDialog::Accepted ? dlg.choice() : QString();
}

} // namespace vt
