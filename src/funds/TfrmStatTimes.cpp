/*
 * Builds the dialog that collects one statistics period (a day, a month or a year), a shop and a
 * name, and hands them to runStatistics. The constructor creates only the date widgets its kind
 * needs, so m_date exists only for Day and m_month only for Month, and request() reads whichever
 * exist into a StatsRequest. Every change of date, year, month or shop calls refillName, which
 * rebuilds the default name from request(), so a typed name is replaced whenever the period or
 * shop changes. confirm() runs the statistics and closes the dialog on success only in the refresh
 * variant.
 */
#include "TfrmStatTimes.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

TfrmStatTimes::TfrmStatTimes(TDM &dm, StatsKind kind, bool refresh, const Start &start, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_kind(kind), m_refresh(refresh)
{
    const QString attribute = statsAttribute(kind);
    // The refresh variant's caption carries a "(刷新)" suffix after the attribute text.
    setWindowTitle(refresh ? attribute + QStringLiteral("(刷新)") : attribute);
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // A default Start has an invalid date, so a new statistic opens on today.
    const QDate first = start.first.isValid() ? start.first : QDate::currentDate();
    if (kind == StatsKind::Day) {
        m_date = new QLineEdit(dateText(first), this);
        m_date->setObjectName(QStringLiteral("date"));
        // The mask forces four, two and two digits, but a text such as 2024-13-40 still fits it;
        // request() then parses it to an invalid date and refillName leaves the name alone.
        m_date->setInputMask(QStringLiteral("9999-99-99;_"));
        form->addRow(QStringLiteral("统计日期："), m_date);
        // Each signal is connected only after its widget's initial value is set, so refillName
        // cannot run before m_name exists; the first fill happens explicitly further down.
        connect(m_date, &QLineEdit::textChanged, this, &TfrmStatTimes::refillName);
    } else {
        auto *row = new QHBoxLayout;
        m_year = new QComboBox(this);
        m_year->setObjectName(QStringLiteral("year"));
        const int now = QDate::currentDate().year();
        // Twenty years, from nine before the current year to ten after: in 2024 the list runs 2015
        // to 2034. A start year outside that span matches no entry, and the first year added stays
        // selected.
        for (int y = now - 9; y <= now + 10; ++y)
            m_year->addItem(QString::number(y));
        m_year->setCurrentText(QString::number(first.year()));
        row->addWidget(m_year);
        if (kind == StatsKind::Month) {
            m_month = new QComboBox(this);
            m_month->setObjectName(QStringLiteral("month"));
            for (int mo = 1; mo <= 12; ++mo)
                m_month->addItem(QStringLiteral("%1").arg(mo, 2, 10, QLatin1Char('0')));
            m_month->setCurrentIndex(first.month() - 1);
            row->addWidget(m_month);
            connect(m_month, &QComboBox::currentTextChanged, this, &TfrmStatTimes::refillName);
        }
        form->addRow(kind == StatsKind::Month ? QStringLiteral("统计月度：") : QStringLiteral("统计年度："), row);
        connect(m_year, &QComboBox::currentTextChanged, this, &TfrmStatTimes::refillName);
    }
    m_shop = new QComboBox(this);
    m_shop->setObjectName(QStringLiteral("shop"));
    // When the shop list cannot be read, the dialog still opens with the all-shops choice as its
    // only entry.
    try {
        m_shop->addItems(shopChoices(dm.db()));
    } catch (const DbError &) {
        m_shop->addItem(kAllShops);
    }
    if (!start.shop.isEmpty())
        m_shop->setCurrentText(start.shop);
    // A refresh recomputes an existing row, so its shop is fixed and only the name can be changed.
    m_shop->setEnabled(!refresh);
    form->addRow(QStringLiteral("统计店面："), m_shop);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setMinimumWidth(260);
    form->addRow(QStringLiteral("统计名称："), m_name);
    connect(m_shop, &QComboBox::currentTextChanged, this, &TfrmStatTimes::refillName);
    top->addLayout(form);
    // The default name is filled once here; in the refresh variant the stored name then overrides
    // it.
    refillName();
    if (!start.name.isEmpty())
        m_name->setText(start.name);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // Wrapped in a lambda because confirm() returns a bool that the button does not use.
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::PrepareForm(this);
}

// Turns the current widget values into a StatsRequest without validating them; runStatistics
// reports what is missing.
StatsRequest TfrmStatTimes::request() const
{
    StatsRequest r;
    r.kind = m_kind;
    r.refresh = m_refresh;
    r.name = m_name->text();
    r.shopChoice = m_shop->currentText();
    if (m_kind == StatsKind::Day) {
        // Strict yyyy-MM-dd parse: a half-typed date gives an invalid QDate at both ends of the
        // period.
        const QDate d = QDate::fromString(m_date->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
        r.period = {d, d};
    } else {
        bool ok = false;
        const int y = m_year->currentText().trimmed().toInt(&ok);
        // An unparsable year leaves the period as the request's default, so a Year or Month
        // request then carries no period.
        if (ok && m_kind == StatsKind::Year)
            r.period = yearPeriod(y);
        if (ok && m_kind == StatsKind::Month) {
            bool mok = false;
            const int mo = m_month->currentText().trimmed().toInt(&mok);
            if (mok && mo >= 1 && mo <= 12)
                r.period = monthPeriod(y, mo);
            else
                r.monthMissing = true, r.period = {QDate(y, 1, 1), QDate(y, 1, 1)};
        }
    }
    return r;
}

void TfrmStatTimes::refillName()
{
    // When the period's first date is invalid the name keeps whatever text it had.
    const StatsRequest r = request();
    if (r.period.first.isValid())
        m_name->setText(defaultStatsName(m_kind, m_shop->currentText(), r.period.first));
}

bool TfrmStatTimes::confirm()
{
    // On failure the focus goes to the field the result names; any other failure moves it to the
    // date field in a day dialog and leaves it where it is otherwise.
    const OpResult r = runStatistics(m_dm, request());
    if (!r) {
        ui::showError(this, r.message);
        if (r.field == QStringLiteral("name"))
            m_name->setFocus();
        else if (r.field == QStringLiteral("shop"))
            m_shop->setFocus();
        else if (m_date)
            m_date->setFocus();
        return false;
    }
    // m_stored is set only on success and never cleared, so stored() stays true once any row was
    // stored.
    m_stored = true;
    ui::showInfo(this, r.message);
    // Only the refresh variant closes after success; the add variant stays open for the next
    // period.
    if (m_refresh)
        accept();
    return true;
}
