/*
 * Builds the member entry row and the read-only member panel, and turns typed text, card reads and
 * pick-list choices into lookups. Every lookup goes through lookUp(), which emits memberFound or
 * memberNotFound; showing or clearing the member is left to the window. The panel's value edits
 * are kept index-parallel to m_fields, which both showMember and panelText rely on. The card
 * reader is stopped before new device settings, on close by the window and on destruction.
 */
#include "MemberFrame.h"
#include "app/TDM.h"
#include "devices/MemberCardReader.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "framework/widgets/Messages.h"
#include "members/TfrmInput.h"
#include "members/TfrmMemList.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vt {

namespace {

// Formats one panel value by column type: NULL or invalid shows "0.00" for money and empty
// otherwise; numbers use up to 15 significant digits, so 12.50 shows "12.5" and 3.0 shows "3";
// other text is trimmed.
QString shown(const QVariant &v, ColType type)
{
    if (v.isNull() || !v.isValid())
        return type == ColType::Money ? QStringLiteral("0.00") : QString();
    switch (type) {
    case ColType::Money: return Money::fromVariant(v).toString();
    case ColType::Date: return dateText(variantToDate(v));
    case ColType::Number:
    case ColType::Integer: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString().trimmed();
    }
}

} // namespace

QList<MemberFrame::PanelField> MemberFrame::defaultPanel()
{
    // The order here sets each field's grid position, three per row.
    return {
        {QStringLiteral("会员编号:"), QStringLiteral("编号")},
        {QStringLiteral("会员卡号:"), QStringLiteral("卡号")},
        {QStringLiteral("会员姓名:"), QStringLiteral("姓名")},
        {QStringLiteral("会员类型:"), QStringLiteral("类型")},
        {QStringLiteral("有效证件:"), QStringLiteral("有效证件")},
        {QStringLiteral("证件号码:"), QStringLiteral("证件号码")},
        {QStringLiteral("联系电话:"), QStringLiteral("联系电话")},
        {QStringLiteral("联系手机:"), QStringLiteral("联系手机")},
        {QStringLiteral("联系邮箱:"), QStringLiteral("联系邮箱")},
        {QStringLiteral("其它联系方式:"), QStringLiteral("其它联系方式")},
        {QStringLiteral("卡内金额:"), QStringLiteral("卡内金额"), true},
        {QStringLiteral("卡内次数:"), QStringLiteral("卡内次数")},
        {QStringLiteral("消费积分:"), QStringLiteral("积分")},
        {QStringLiteral("办卡押金:"), QStringLiteral("办卡押金")},
        {QStringLiteral("店　　号:"), QStringLiteral("店号")},
        {QStringLiteral("登记日期:"), QStringLiteral("登记日期")},
        {QStringLiteral("住　　址:"), QStringLiteral("住址")},
    };
}

MemberFrame::MemberFrame(TDM &dm, const QString &fixedCondition, QWidget *parent, const QList<PanelField> &panel,
                         const QString &caption, const QString &readCaption)
    : QWidget(parent), m_dm(dm), m_condition(fixedCondition), m_readCaption(readCaption), m_fields(panel)
{
    setObjectName(QStringLiteral("MemberFrame"));
    auto *captionLabel = new QLabel(caption, this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setMinimumWidth(180);
    captionLabel->setBuddy(m_edit);
    m_read = new QPushButton(readCaption, this);
    m_read->setObjectName(QStringLiteral("read"));
    m_read->setAutoDefault(false);
    m_pick = new QToolButton(this);
    m_pick->setObjectName(QStringLiteral("pick"));
    m_pick->setText(QStringLiteral("…"));
    m_pick->setToolTip(QStringLiteral("会员信息列表"));
    m_pick->setFocusPolicy(Qt::NoFocus);

    auto *entry = new QHBoxLayout;
    entry->addWidget(captionLabel);
    entry->addWidget(m_edit, 1);
    entry->addWidget(m_pick);
    entry->addWidget(m_read);

    m_panel = new QGroupBox(QStringLiteral("会员信息"), this);
    m_panel->setObjectName(QStringLiteral("memberPanel"));
    auto *grid = new QGridLayout(m_panel);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Three caption/value pairs per row make six grid columns.
    constexpr int kPerRow = 3;
    int index = 0;
    for (const PanelField &f : m_fields) {
        auto *label = new QLabel(f.caption, m_panel);
        auto *value = new QLineEdit(m_panel);
        value->setObjectName(QStringLiteral("panel_") + f.column);
        value->setReadOnly(true);
        value->setFocusPolicy(Qt::NoFocus);
        if (f.highlight) {
            QFont bold = value->font();
            bold.setBold(true);
            value->setFont(bold);
            value->setStyleSheet(QStringLiteral("QLineEdit { color: #c00000; background: #fff6d5; }"));
            label->setStyleSheet(QStringLiteral("color: #c00000;"));
        } else {
            value->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
        }
        if (MemberColumnType(f.column) == ColType::Money || MemberColumnType(f.column) == ColType::Number)
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A long text (the address) takes the rest of its row.
        const bool wide = f.column == QStringLiteral("住址");
        // Index to position, e.g. index 4 goes to row 1, label in column 2 and value in column 3.
        const int row = index / kPerRow;
        const int col = (index % kPerRow) * 2;
        grid->addWidget(label, row, col, Qt::AlignRight);
        if (wide) {
            // The wide field spans to the row's end and index jumps to the next row; in the
            // default panel 住址 is index 16, so row 5, column 2, a span of 3 over columns 3 to 5,
            // and index becomes 18.
            grid->addWidget(value, row, col + 1, 1, kPerRow * 2 - col - 1);
            index += kPerRow - index % kPerRow;
        } else {
            grid->addWidget(value, row, col + 1);
            ++index;
        }
        // Appended in m_fields order, keeping value i paired with field i.
        m_values << value;
    }
    for (int c = 0; c < kPerRow; ++c)
        grid->setColumnStretch(c * 2 + 1, 1);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(entry);
    lay->addWidget(m_panel);

    m_reader = new MemberCardReader(this);
    // A card read always fills the field; it is looked up at once only when the reader asks for
    // it.
    connect(m_reader, &MemberCardReader::cardText, this, [this](const QString &text, bool lookUpNow) {
        m_edit->setText(text);
        if (lookUpNow)
            lookUp(text);
    });
    connect(m_reader, &MemberCardReader::failed, this, [this](const QString &message) { ui::showError(this, message); });
    // While polling the button offers to stop; setDeviceSettings puts back m_readCaption.
    connect(m_reader, &MemberCardReader::pollingChanged, this, [this](bool polling) {
        m_read->setText(polling ? QStringLiteral("停止【F3】") : QStringLiteral("读卡【F3】"));
    });
    connect(m_read, &QPushButton::clicked, this, &MemberFrame::readCard);
    connect(m_pick, &QToolButton::clicked, this, &MemberFrame::pickMember);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { lookUp(m_edit->text()); });
    // Also stops any reading and enables the read button only when the settings give a reader.
    setDeviceSettings(DeviceSettings::from(dm));
}

MemberFrame::~MemberFrame()
{
    stopReading();
}

void MemberFrame::installKeys(QWidget *host, const QKeySequence &readKey, const QKeySequence &fieldKey)
{
    // Scoped to the host so two open member windows do not answer each other's keys.
    auto *read = new QShortcut(readKey, host);
    read->setContext(Qt::WidgetWithChildrenShortcut);
    connect(read, &QShortcut::activated, this, [this] {
        // The key does nothing while the read button is disabled, i.e. when there is no reader.
        if (m_read->isEnabled())
            readCard();
    });
    auto *field = new QShortcut(fieldKey, host);
    field->setContext(Qt::WidgetWithChildrenShortcut);
    connect(field, &QShortcut::activated, this, &MemberFrame::focusMemberField);
}

void MemberFrame::setDeviceSettings(const DeviceSettings &s)
{
    // Polling under the old settings is stopped before the reader takes the new ones.
    stopReading();
    m_reader->setSettings(s);
    m_read->setText(m_readCaption);
    m_read->setEnabled(m_reader->hasReader());
}

QString MemberFrame::panelText(const QString &column) const
{
    // Linear search by column; an unknown column returns empty, and with repeated columns the
    // first wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).column == column)
            return m_values.at(i)->text();
    return {};
}

void MemberFrame::lookUp(const QString &text)
{
    MemberRow row;
    try {
        // A database error is shown and neither signal is emitted.
        row = FindMember(m_dm.db(), text);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        return;
    }
    // An empty row means no match and reports the text as typed.
    if (row.isEmpty())
        emit memberNotFound(text);
    else
        emit memberFound(row);
}

void MemberFrame::showMember(const MemberRow &row)
{
    // Stored so that member() and hasMember() follow what the panel shows.
    m_member = row;
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString &column = m_fields.at(i).column;
        m_values.at(i)->setText(shown(row.value(column), MemberColumnType(column)));
        // Cursor at 0 so long values show their beginning.
        m_values.at(i)->setCursorPosition(0);
    }
}

void MemberFrame::clearMember()
{
    m_member.clear();
    for (QLineEdit *v : m_values)
        v->clear();
}

void MemberFrame::focusMemberField()
{
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void MemberFrame::stopReading()
{
    if (m_reader && m_reader->isPolling())
        m_reader->stopPolling();
}

void MemberFrame::readCard()
{
    m_reader->trigger();
}

bool MemberFrame::askPassword(const MemberRow &row)
{
    const QVariant stored = row.value(QStringLiteral("密码"));
    // A member without a password passes with no dialog.
    if (!MemberHasPassword(stored))
        return true;
    // Only the exact result "OK" from TfrmInput::ask counts as the right password; any other
    // result refuses.
    return TfrmInput::ask(&m_dm.db(), row.value(QStringLiteral("编号")).toString(), stored, window()) ==
           QStringLiteral("OK");
}

void MemberFrame::pickMember()
{
    // The list opens under the pick button with this frame's fixed condition; a cancelled choice
    // changes nothing.
    const MemberChoice c = TfrmMemList::pick(m_dm.db(), m_condition, m_pick);
    if (!c.chosen())
        return;
    // The chosen number is put in the field and looked up as if typed there.
    m_edit->setText(c.number);
    lookUp(c.number);
}

} // namespace vt
