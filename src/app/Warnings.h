#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

namespace vt {

struct Parameters;
class Dialect;

// One tab of the warnings window: its statement and how it is exported.
struct WarningQuery {
    enum class Kind { Stock, Debt, Birthday, Events, LowBalance, Expiring, Tills };
    Kind kind;
    QString tabTitle;       // ">库存报警信息<"
    QString exportTitle;    // "库存报警信息"
    QString sql;
    QVariantList binds;
    bool memberRows = false; // member tabs leave out ID, 照片, IMAGE, 密码 when exported
};

// The event reminders tab is supplied by the reminders on a floor above, which register
// their query at start-up; without one the tab is left out.
using WarningSource = std::function<WarningQuery(const Dialect &, const QDate &)>;
void setEventReminderSource(WarningSource source);

// The six queries in tab order. With startUp set, only those whose start-up flag is on.
// With tillsShared (TillNumbersShared) a last tab lists the workstations that use one till
// number, at start-up too.
QList<WarningQuery> warningQueries(const Dialect &d, const Parameters &p, const QDate &today, bool startUp,
                                   bool tillsShared = false);
// True when any start-up warning flag is on.
bool anyStartupWarning(const Parameters &p);
// "MM-dd" texts of the days within n days before or after today; a 29 February birthday
// counts on 28 February in years without that day.
QStringList birthdayKeys(const QDate &today, int n);
QString weekdayColumn(const QDate &d);

} // namespace vt
