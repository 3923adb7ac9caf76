/*
 * Builds the dialog that edits one 会员事件提醒 row. It holds line edits registered in m_texts by column
 * name, a registration date, content, kind and state boxes, and one tab per reminder kind with
 * that kind's schedule fields. setValues and values convert between the widgets and a map keyed by
 * column, using object names as column names for the weekday checkboxes and number boxes. startNew
 * and editRow prepare the dialog for a new or an existing row, and memberFound copies a chosen
 * member's values in. save sends values() and m_id to SaveReminder, accepts on success, and
 * otherwise focuses the widget named by the failing field.
 */
#include "TfrmMemWaringInfo.h"
#include "accounts/Reminders.h"
#include "app/TDM.h"
#include "framework/Dialect.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace vt;

namespace {
// The order here matches the order the tabs are added below, so an index in this list is also a
// tab index.
const QStringList kKinds{kReminderOnce, kReminderWeekly, kReminderMonthly, kReminderYearly};

// Builds an empty first item followed by 1 to max. Index 0 therefore means unset and item i shows
// the number i; for example, numberBox(12) has 13 items.
QComboBox *numberBox(int max, QWidget *parent)
{
    auto *b = new QComboBox(parent);
    b->addItem(QString());
    for (int i = 1; i <= max; ++i)
        b->addItem(QString::number(i));
    return b;
}
} // namespace

TfrmMemWaringInfo::TfrmMemWaringInfo(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemWaringInfo"));
    setWindowTitle(QStringLiteral("会员事件提醒信息"));
    m_frame = new MemberFrame(dm, kReminderPickCondition, this, {});
    m_frame->installKeys(this);
    // The member's values are the editor's own fields below.
    m_frame->panel()->setVisible(false);

    // Read-only line edits get the window background, so they look different from editable ones.
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // Each call makes a captioned line edit in grid columns col*2 and col*2+1, names it after its
    // column and records it in m_texts. setValues, values and memberFound all walk m_texts.
    // Read-only fields also lose keyboard focus.
    auto text = [&](const QString &caption, const QString &column, int row, int col, bool readOnly = false) {
        auto *e = new QLineEdit(this);
        e->setObjectName(column);
        e->setReadOnly(readOnly);
        if (readOnly)
            e->setFocusPolicy(Qt::NoFocus);
        auto *l = new QLabel(caption, this);
        l->setBuddy(e);
        grid->addWidget(l, row, col * 2, Qt::AlignRight);
        grid->addWidget(e, row, col * 2 + 1);
        m_texts.append({column, e});
        return e;
    };
    // The first three fields are read-only: they are filled from the member or from the loaded
    // row, never typed.
    text(QStringLiteral("会员编号："), QStringLiteral("会员编号"), 0, 0, true);
    text(QStringLiteral("会员卡号："), QStringLiteral("会员卡号"), 0, 1, true);
    text(QStringLiteral("会员姓名："), QStringLiteral("会员姓名"), 1, 0, true);
    text(QStringLiteral("联系电话："), QStringLiteral("联系电话"), 1, 1);
    text(QStringLiteral("联系手机："), QStringLiteral("联系手机"), 2, 0);
    text(QStringLiteral("联系邮箱："), QStringLiteral("联系邮箱"), 2, 1);
    text(QStringLiteral("其它联系方式："), QStringLiteral("其它联系方式"), 3, 0);
    text(QStringLiteral("住　　址："), QStringLiteral("住址"), 3, 1);
    // 编号 is the reminder's own number, and save refills it when SaveReminder reports it empty.
    m_number = text(QStringLiteral("编　　号："), QStringLiteral("编号"), 4, 0);
    m_registered = new QDateEdit(this);
    m_registered->setObjectName(QStringLiteral("登记日期"));
    m_registered->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_registered->setCalendarPopup(true);
    grid->addWidget(new QLabel(QStringLiteral("登记日期："), this), 4, 2, Qt::AlignRight);
    grid->addWidget(m_registered, 4, 3);
    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(QStringLiteral("提醒内容"));
    m_content->setMaximumHeight(70);
    grid->addWidget(new QLabel(QStringLiteral("提醒内容："), this), 5, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_content, 5, 1, 1, 3);
    // The helper first places 联系结果 in the left half; it is then moved to span columns 1 to 3, like
    // 提醒内容.
    m_result = text(QStringLiteral("联系结果："), QStringLiteral("联系结果"), 6, 0);
    grid->removeWidget(m_result);
    grid->addWidget(m_result, 6, 1, 1, 3);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("提醒方式"));
    // The empty first item allows a row with no kind; showKindPage then leaves the tab as it is.
    m_kind->addItem(QString());
    m_kind->addItems(kKinds);
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("提醒状态"));
    // 未联系-side comes first, so index 0 is the default whenever the stored state text is not found.
    m_state->addItems({kReminderNotContacted, kReminderContacted});
    grid->addWidget(new QLabel(QStringLiteral("提醒方式："), this), 7, 0, Qt::AlignRight);
    grid->addWidget(m_kind, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("提醒状态："), this), 7, 2, Qt::AlignRight);
    grid->addWidget(m_state, 7, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    auto *once = new QWidget;
    auto *onceLay = new QHBoxLayout(once);
    m_onceSet = new QCheckBox(QStringLiteral("提醒时间："), once);
    m_onceSet->setObjectName(QStringLiteral("onceSet"));
    // The date starts disabled and follows the checkbox, so an unchecked box means no one-time
    // date; values() then stores a null 提醒时间.
    m_onceDate = new QDateEdit(QDate::currentDate(), once);
    m_onceDate->setObjectName(QStringLiteral("提醒时间"));
    m_onceDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_onceDate->setCalendarPopup(true);
    m_onceDate->setEnabled(false);
    connect(m_onceSet, &QCheckBox::toggled, m_onceDate, &QWidget::setEnabled);
    onceLay->addWidget(m_onceSet);
    onceLay->addWidget(m_onceDate);
    onceLay->addStretch();
    m_pages->addTab(once, QStringLiteral("|>>一次性<<|"));
    auto *week = new QWidget;
    auto *weekLay = new QHBoxLayout(week);
    // Each checkbox is named after its weekday text, and that name is also its column in setValues
    // and values.
    for (const QString &d : ReminderWeekdays()) {
        auto *c = new QCheckBox(d, week);
        c->setObjectName(d);
        m_weekdays << c;
        weekLay->addWidget(c);
    }
    weekLay->addStretch();
    m_pages->addTab(week, QStringLiteral("|>>每周<<|"));
    auto *month = new QWidget;
    auto *monthLay = new QHBoxLayout(month);
    m_monthDay = numberBox(31, month);
    m_monthDay->setObjectName(QStringLiteral("每月提醒日期"));
    monthLay->addWidget(new QLabel(QStringLiteral("每月提醒日期："), month));
    monthLay->addWidget(m_monthDay);
    monthLay->addStretch();
    m_pages->addTab(month, QStringLiteral("|>>每月<<|"));
    auto *year = new QWidget;
    auto *yearLay = new QHBoxLayout(year);
    m_yearMonth = numberBox(12, year);
    m_yearMonth->setObjectName(QStringLiteral("每年提醒月份"));
    m_yearDay = numberBox(31, year);
    m_yearDay->setObjectName(QStringLiteral("每年提醒日期"));
    yearLay->addWidget(new QLabel(QStringLiteral("每年提醒月份："), year));
    yearLay->addWidget(m_yearMonth);
    yearLay->addWidget(new QLabel(QStringLiteral("每年提醒日期："), year));
    yearLay->addWidget(m_yearDay);
    yearLay->addStretch();
    m_pages->addTab(year, QStringLiteral("|>>每年<<|"));

    m_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_frame);
    lay->addLayout(grid);
    lay->addWidget(m_pages);
    lay->addLayout(buttons);

    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemWaringInfo::memberFound);
    // A member that is not found disables saving and returns focus to the member field.
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] {
        ui::showError(this, kMsgMemberNotFound);
        m_save->setEnabled(false);
        m_frame->focusMemberField();
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this, &TfrmMemWaringInfo::showKindPage);
    connect(m_save, &QPushButton::clicked, this, &TfrmMemWaringInfo::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::PrepareForm(this);
    resize(720, 560);
}

void TfrmMemWaringInfo::showKindPage()
{
    // For example, kReminderMonthly is index 2 in kKinds and selects the 每月 tab. An empty kind, or
    // one added from stored data such as 每天, gives -1 and keeps the current tab.
    const int i = kKinds.indexOf(m_kind->currentText());
    if (i >= 0)
        m_pages->setCurrentIndex(i);
}

void TfrmMemWaringInfo::setValues(const QVariantMap &row)
{
    // Stored texts are trimmed before they are shown.
    for (const auto &[column, edit] : m_texts)
        edit->setText(row.value(column).toString().trimmed());
    const QDate registered = variantToDate(row.value(QStringLiteral("登记日期")));
    // A missing or invalid registration date shows today instead.
    m_registered->setDate(registered.isValid() ? registered : QDate::currentDate());
    m_content->setPlainText(row.value(QStringLiteral("提醒内容")).toString());
    // An unknown kind first falls to the blank item 0, and the block below then appends it. A kind
    // appended once is found on later loads, so it is not added twice.
    m_kind->setCurrentIndex(qMax(0, m_kind->findText(row.value(QStringLiteral("提醒方式")).toString().trimmed())));
    // A kind the editor does not offer ("每天" from older data) stays as it is.
    const QString kind = row.value(QStringLiteral("提醒方式")).toString().trimmed();
    if (!kind.isEmpty() && m_kind->findText(kind) < 0) {
        m_kind->addItem(kind);
        m_kind->setCurrentIndex(m_kind->count() - 1);
    }
    const int state = m_state->findText(row.value(QStringLiteral("提醒状态")).toString().trimmed());
    // An unknown state falls to index 0.
    m_state->setCurrentIndex(qMax(0, state));
    const QDate once = variantToDate(row.value(QStringLiteral("提醒时间")));
    // A valid stored 提醒时间 ticks the box, and the toggled signal then enables the date edit.
    m_onceSet->setChecked(once.isValid());
    m_onceDate->setDate(once.isValid() ? once : QDate::currentDate());
    for (QCheckBox *c : m_weekdays)
        c->setChecked(row.value(c->objectName()).toBool());
    auto number = [&row](QComboBox *b) {
        // Stored numbers are matched as text: 5 selects item "5", while "05", an empty value or
        // anything else unmatched selects blank item 0.
        b->setCurrentIndex(qMax(0, b->findText(row.value(b->objectName()).toString().trimmed())));
    };
    number(m_monthDay);
    number(m_yearMonth);
    number(m_yearDay);
    // Runs last, so the page shown follows the kind just set.
    showKindPage();
}

QVariantMap TfrmMemWaringInfo::values() const
{
    QVariantMap v;
    for (const auto &[column, edit] : m_texts)
        v.insert(column, edit->text());
    v.insert(QStringLiteral("登记日期"), m_registered->date());
    v.insert(QStringLiteral("提醒内容"), m_content->toPlainText());
    v.insert(QStringLiteral("提醒方式"), m_kind->currentText());
    v.insert(QStringLiteral("提醒状态"), m_state->currentText());
    // An unticked box stores a null QVariant, not a date.
    v.insert(QStringLiteral("提醒时间"), m_onceSet->isChecked() ? QVariant(m_onceDate->date()) : QVariant());
    for (QCheckBox *c : m_weekdays)
        v.insert(c->objectName(), c->isChecked());
    for (QComboBox *b : {m_monthDay, m_yearMonth, m_yearDay})
        v.insert(b->objectName(), b->currentText());
    return v;
}

void TfrmMemWaringInfo::startNew()
{
    // m_id 0 is what save passes for a row that editRow did not load.
    m_id = 0;
    setValues(NewReminderDefaults(m_dm));
    m_frame->setVisible(true);
    // Saving stays off until memberFound accepts a member.
    m_save->setEnabled(false);
    m_frame->focusMemberField();
}

bool TfrmMemWaringInfo::editRow(qint64 id)
{
    QVariantMap row;
    try {
        // A database error and a missing row both return false and leave m_id and the fields
        // untouched.
        row = LoadReminder(m_dm, id);
    } catch (const DbError &) {
        return false;
    }
    if (row.isEmpty())
        return false;
    m_id = id;
    setValues(row);
    // The frame's height is measured before it is hidden and taken off the dialog height, never
    // going below 300; for example, 560 high with a 120-high frame gives 440.
    const int height = m_frame->sizeHint().height();
    m_frame->setVisible(false);
    resize(width(), qMax(300, this->height() - height));
    m_save->setEnabled(m_saveAllowed);
    return true;
}

void TfrmMemWaringInfo::memberFound(const MemberRow &row)
{
    // A refused member disables saving and keeps focus on the member field.
    const OpResult check = CheckReminderMember(row);
    if (!check) {
        ui::showError(this, check.message);
        m_save->setEnabled(false);
        m_frame->focusMemberField();
        return;
    }
    const QVariantMap member = ReminderMemberValues(row);
    // Only the columns present in the member map are overwritten; the other fields keep what they
    // had.
    for (const auto &[column, edit] : m_texts)
        if (member.contains(column))
            edit->setText(member.value(column).toString());
    // Clearing the member entry means the next search starts from an empty field.
    m_frame->memberEdit()->clear();
    m_save->setEnabled(m_saveAllowed);
    m_number->setFocus();
    m_number->selectAll();
}

void TfrmMemWaringInfo::save()
{
    // save() is public, so this check makes a direct call do nothing while saving is disabled.
    if (!m_save->isEnabled())
        return;
    const OpResult r = SaveReminder(m_dm, {values(), m_id});
    if (r) {
        accept();
        return;
    }
    ui::showError(this, r.message);
    // Member errors return focus to the member field, but only while the frame is shown, as it is
    // for new reminders.
    if (r.field == QStringLiteral("member")) {
        if (m_frame->isVisible())
            m_frame->focusMemberField();
        return;
    }
    // An empty number is refilled with a new one and the dialog stays open for the operator to
    // save again.
    if (r.message == kMsgReminderNumberEmpty)
        m_number->setText(NewReminderNumber(m_dm));
    // Each schedule failure names one column per kind: the first weekday stands for all seven and
    // the year month for its group.
    const QStringList kindFields{QStringLiteral("提醒时间"), QStringLiteral("星期一"), QStringLiteral("每月提醒日期"),
                                 QStringLiteral("每年提醒月份")};
    if (kindFields.contains(r.field)) {
        // Brings up the tab of the selected kind before focusing a widget on it.
        showKindPage();
        QWidget *w = r.field == QStringLiteral("提醒时间")      ? static_cast<QWidget *>(m_onceSet)
                     : r.field == QStringLiteral("星期一")      ? static_cast<QWidget *>(m_weekdays.first())
                     : r.field == QStringLiteral("每月提醒日期") ? static_cast<QWidget *>(m_monthDay)
                                                                 : static_cast<QWidget *>(m_yearMonth);
        w->setFocus();
        return;
    }
    // Any other field is looked up by object name, which equals the column name for this dialog's
    // widgets, so 每年提醒日期, for example, finds m_yearDay. Line edits also get their text selected.
    if (QWidget *w = findChild<QWidget *>(r.field)) {
        w->setFocus();
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
    }
}
