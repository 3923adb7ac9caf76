#pragma once
#include "ReturnTicket.h"
#include "SaleTicket.h"
#include "framework/OpResult.h"
#include <QDate>
#include <QDateTime>

namespace vt {

class TDM;

inline const QString kMsgParkQuestion = QStringLiteral("您是否确定要把该单子挂起(Y/N)");
inline const QString kMsgFetchSaleQuestion =
    QStringLiteral("当前正处于销售状态，是不是清除当前单子并从挂单中提取信息(Y/N)");
inline const QString kMsgFetchReturnQuestion =
    QStringLiteral("当前正处于销售退货状态，是不是清除当前单子并从挂单中提取信息(Y/N)");
inline const QString kMsgFetchGone = QStringLiteral("该挂单已经被提取或已经失效,请您重新选择");
inline const QString kMsgFetchMemberGone = QStringLiteral("该挂单的会员已经不存在,不能提取该挂单");
inline const QString kMsgFetchGoodsGone = QStringLiteral("以下商品已经被删除或注销,不能提取该挂单:");

enum class ParkKind { Sale, Return };

// 销售挂单 / 退货挂单 and their line tables.
QString ParkedTable(ParkKind kind);
QString ParkedLineTable(ParkKind kind);

// Parks a ticket with lines under a new number ("NO." + operator + till + time): the
// header and its lines in one transaction. No log entry. Sets *number.
OpResult ParkSale(TDM &dm, const SaleTicket &ticket, QString *number,
                  const QDateTime &now = QDateTime::currentDateTime());
OpResult ParkReturn(TDM &dm, const ReturnTicket &ticket, QString *number,
                    const QDateTime &now = QDateTime::currentDateTime());

// Marks the tickets parked before `today` as expired. Throws DbError.
void ExpireParked(Database &db, ParkKind kind, const QDate &today = QDate::currentDate());

// Fetches a parked ticket back: claims it (one till only: the second gets kMsgFetchGone,
// as does a ticket of an earlier day), then rebuilds the ticket with the member read
// again from the archive (balance, counts, points remainder, introducer, package) and
// the lines as stored. Goods deleted or withdrawn meanwhile refuse the fetch and leave
// the parked ticket open. All or nothing.
OpResult FetchSale(TDM &dm, const QString &number, SaleTicket *out, const QDate &today = QDate::currentDate());
OpResult FetchReturn(TDM &dm, const QString &number, ReturnTicket *out, const QDate &today = QDate::currentDate());

} // namespace vt
