/*
 * Routes every message box through one function-local hook. When a hook is set, ask() hands it the
 * icon, caption and text and returns its Answer. Otherwise ask() builds a box with makeMessageBox,
 * runs it modally and maps the clicked button to an Answer. The show* calls offer a single Ok
 * button, and the ask* calls turn the Answer into a bool. MessageRecorder installs its own hook
 * for its lifetime and puts back whichever hook it replaced, so nested recorders unwind correctly
 * when destroyed in reverse order.
 */
#include "Messages.h"
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace vt::ui {

namespace {

// A function-local static exists on first use whatever the order of static initialisation; it
// starts empty, so real boxes are shown.
MessageHook &hook()
{
    static MessageHook h;
    return h;
}

// The hook is not told which buttons or default the box would have, so a hook answering Ok to
// askYesNo counts as "not Yes".
Answer ask(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (hook())
        return hook()(icon, caption, text);

    const std::unique_ptr<QMessageBox> box = makeMessageBox(parent, icon, caption, text, buttons, defaultButton);
    // exec() returns the standard button that closed the box; any result other than these four,
    // including a close that matches none of them, falls to Cancel, so both ask* calls then return
    // false.
    switch (box->exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    // Parented for placement over the window, but the unique_ptr deletes it, which also removes it
    // from the parent's children.
    auto box = std::make_unique<QMessageBox>(icon, caption, text, buttons, parent);
    // The platform's own button texts may be English; the shop's staff read Chinese.
    if (auto *b = box->button(QMessageBox::Ok)) b->setText(QStringLiteral("确定"));
    if (auto *b = box->button(QMessageBox::Cancel)) b->setText(QStringLiteral("取消"));
    if (auto *b = box->button(QMessageBox::Yes)) b->setText(QStringLiteral("是"));
    if (auto *b = box->button(QMessageBox::No)) b->setText(QStringLiteral("否"));
    box->setDefaultButton(defaultButton);
    // A message box sizes itself to its text; the title bar would cut a longer caption.
    // Room for the caption plus the title bar's icon and buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        // Worked example: a caption 200 px wide gives 200*6/5 + 140 = 380 px; multiplying before
        // dividing keeps integer precision.
        const int wanted = box->fontMetrics().horizontalAdvance(caption) * 6 / 5 + 140;
        // A zero-height spacer on a new row spanning every column widens the box without adding
        // visible space.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

void setMessageHook(MessageHook h) { hook() = std::move(h); }
bool hasMessageHook() { return static_cast<bool>(hook()); }

void showError(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showWarning(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showInfo(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askYesNo(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) == Answer::Yes;
}

bool askOkCancel(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Ok) == Answer::Ok;
}

MessageRecorder::MessageRecorder(Answer defaultAnswer)
    : m_default(defaultAnswer), m_previous(hook())
{
    // The lambda captures this, so the recorder must outlive every box shown while it is
    // installed; copying is deleted for the same reason.
    setMessageHook([this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
        m_entries.push_back({icon, caption, text});
        if (icon != QMessageBox::Question)
            return Answer::Ok;
        if (m_answers.empty())
            return m_default;
        // First in, first out: after queue(No) and queue(Yes), the first question gets No, the
        // second Yes, and any further ones the default.
        Answer a = m_answers.front();
        m_answers.erase(m_answers.begin());
        return a;
    });
}

// Restores the saved hook unconditionally, even if another hook was set in between.
MessageRecorder::~MessageRecorder() { setMessageHook(m_previous); }

} // namespace vt::ui
