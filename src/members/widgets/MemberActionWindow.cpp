/*
 * Base for windows that act on one member at a time. A subclass builds the frame with buildFrame,
 * optionally the field box with buildBox and addField/addDateAndOperator, then calls finish, which
 * lays everything out and wires the signals. A found member goes to the subclass's memberFound
 * check, which calls take() to open the fields or refuse() to report and release. release()
 * empties the frame and closes the fields again.
 */
#include "MemberActionWindow.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "framework/Dialect.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

using namespace vt;

MemberActionWindow::MemberActionWindow(TDM &dm, const QString &objectName, const QString &title, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_notFound(kMsgMemberNotFound)
{
    setObjectName(objectName);
    setWindowTitle(title);
}

void MemberActionWindow::buildFrame(const QString &pickCondition, const QList<MemberFrame::PanelField> &panel,
                                    const QString &caption, const QString &readCaption, const QKeySequence &readKey)
{
    m_frame = new MemberFrame(m_dm, pickCondition, this, panel, caption, readCaption);
    m_frame->installKeys(this, readKey);
}

void MemberActionWindow::buildFrame(const QString &pickCondition)
{
    // With only the condition, the frame uses its default panel and captions, and installKeys uses
    // the defaults from MemberFrame.h (F1 read, F2 field).
    m_frame = new MemberFrame(m_dm, pickCondition, this);
    m_frame->installKeys(this);
}

QGroupBox *MemberActionWindow::buildBox(const QString &title)
{
    m_box = new QGroupBox(title, this);
    // The read-only look depends on the readOnly property, which is why makeEditable repolishes
    // each edit after changing it.
    m_box->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    m_grid = new QGridLayout(m_box);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(6);
    // Columns 1 and 3 hold the edits of the two column pairs, so only the edits widen with the
    // box.
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnStretch(3, 1);
    return m_box;
}

QLineEdit *MemberActionWindow::addField(const QString &caption, const QString &name, int row, int col, bool readOnly,
                                        int span, QLabel **labelOut)
{
    auto *label = new QLabel(caption, m_box);
    if (labelOut)
        *labelOut = label;
    auto *edit = new QLineEdit(m_box);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    label->setBuddy(edit);
    // Column pair `col` maps to grid columns col*2 for the label and col*2+1 for the edit, e.g.
    // col 1 puts the label in column 2 and the edit in column 3.
    m_grid->addWidget(label, row, col * 2, Qt::AlignRight);
    m_grid->addWidget(edit, row, col * 2 + 1, 1, span);
    return edit;
}

void MemberActionWindow::addDateAndOperator(const QString &dateCaption, int dateRow, int dateCol, int operatorRow,
                                            int operatorCol)
{
    // Needs buildBox first, since addField places into m_box and m_grid.
    m_date = addField(dateCaption, QStringLiteral("date"), dateRow, dateCol, true);
    m_operator = addField(QStringLiteral("操 作 员:"), QStringLiteral("operator"), operatorRow, operatorCol, true);
    m_date->setText(dateText(QDate::currentDate()));
    m_operator->setText(m_dm.CurrentOperatorName.trimmed());
    // NoFocus keeps Tab and the Enter walk from stopping on these two display-only fields.
    for (QLineEdit *e : {m_date, m_operator})
        e->setFocusPolicy(Qt::NoFocus);
}

void MemberActionWindow::finish(const QString &actionCaption, const QString &actionName, bool postedLine,
                                const QSize &size, const QList<QLineEdit *> &enterChain, bool lastOwnsEnter)
{
    m_action = new QPushButton(actionCaption, this);
    m_action->setObjectName(actionName);
    m_action->setMinimumWidth(100);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(100);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    if (postedLine) {
        m_posted = new QLabel(this);
        m_posted->setObjectName(QStringLiteral("posted"));
        m_posted->setStyleSheet(QStringLiteral("color: #1f6f3a;"));
        m_posted->setTextInteractionFlags(Qt::TextSelectableByMouse);
        buttons->addWidget(m_posted, 1);
    } else {
        buttons->addStretch();
    }
    buttons->addWidget(m_action);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(8);
    // m_frame is used unconditionally, so buildFrame must run before finish; the box is optional.
    lay->addWidget(m_frame);
    if (m_box)
        lay->addWidget(m_box);
    lay->addStretch();
    lay->addLayout(buttons);

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    // A new member clears the posted line so the previous posting's message does not seem to
    // belong to it.
    connect(m_frame, &MemberFrame::memberFound, this, [this](const MemberRow &row) {
        if (m_posted)
            m_posted->clear();
        memberFound(row);
    });
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(m_notFound); });
    // With lastOwnsEnter the last edit gets no handler, e.g. a chain of three wires only the first
    // two.
    for (int i = 0; i < enterChain.size() - (lastOwnsEnter ? 1 : 0); ++i) {
        const QList<QLineEdit *> rest = enterChain.mid(i + 1);
        connect(enterChain.at(i), &QLineEdit::returnPressed, this, [this, rest] {
            for (QLineEdit *next : rest) {
                // Read-only state is checked when Enter is pressed, not when wiring, because
                // setEditable changes it at run time.
                if (!next->isReadOnly()) {
                    focusEdit(next);
                    return;
                }
            }
            // When no later field is open, focus goes to the action button, but only if it is
            // enabled; otherwise focus stays put.
            if (m_action->isEnabled())
                m_action->setFocus();
        });
    }
    connect(m_action, &QPushButton::clicked, this, [this] { act(); });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    // The fields start closed and the action disabled until take() accepts a member.
    setEditable(false);
    m_action->setEnabled(false);
    resize(size);
    m_frame->focusMemberField();
}

void MemberActionWindow::makeEditable(const QList<QLineEdit *> &edits, bool editable)
{
    for (QLineEdit *e : edits) {
        e->setReadOnly(!editable);
        // Closed fields use ClickFocus, so Tab skips them but a click still lands the cursor for
        // selecting text.
        e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
        e->style()->unpolish(e);   // the read-only look follows the property
        e->style()->polish(e);
    }
}

void MemberActionWindow::take(const MemberRow &row, QLineEdit *first)
{
    m_frame->showMember(row);
    // The member field is emptied after showing, so the next typed or read number starts clean
    // while the panel keeps the member.
    m_frame->memberEdit()->clear();
    setEditable(true);
    m_action->setEnabled(true);
    if (first)
        focusEdit(first);
}

void MemberActionWindow::refuse(const QString &message)
{
    if (m_posted)
        m_posted->clear();
    ui::showError(this, message);
    release();
}

void MemberActionWindow::release()
{
    m_frame->clearMember();
    m_action->setEnabled(false);
    setEditable(false);
    m_frame->focusMemberField();
}

void MemberActionWindow::focusEdit(QLineEdit *e)
{
    e->setFocus();
    e->selectAll();
}

void MemberActionWindow::receiptAndDrawer(bool print, const ReceiptBody &body, bool drawer)
{
    // Device settings are read afresh from dm on each call.
    const DeviceSettings devices = DeviceSettings::from(m_dm);
    if (print && devices.是否有小票机) {
        const OpResult printed = PrintReceipt(devices, body);
        // A receipt failure with an empty message is silent; a drawer failure always reports,
        // using kCashDrawerMissing when no message came back.
        if (!printed && !printed.message.isEmpty())
            ui::showError(this, printed.message);
    }
    if (drawer) {
        const OpResult opened = OpenCashDrawer(devices);
        if (!opened)
            ui::showError(this, opened.message.isEmpty() ? kCashDrawerMissing : opened.message);
    }
}

void MemberActionWindow::closeEvent(QCloseEvent *event)
{
    // Stops the card reader's polling before the window closes.
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
