/*
 * Compares stored running totals with sums recomputed from the documents and reports every
 * mismatch as a finding, without changing data. CheckLedger runs the checks in a fixed order:
 * goods, members, ticket headers against their lines, orphan lines, duplicate numbers, refunds,
 * then day and month totals. Each check sums document tables per key into a hash, then walks the
 * master table and compares field by field. A database error stops the run and sets the report's
 * error; the findings gathered so far are kept. RebuildDayTotals is the one writer: it refills or
 * creates the totals tables inside a transaction.
 */
#include "Ledger.h"
#include "app/RightCheck.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/DayTotals.h"
#include "framework/Money.h"
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <algorithm>
#include <functional>
#include <tuple>

namespace vt {

namespace {

using S = QString;

const S kService = QStringLiteral("服务类");

// Quantities are stored as floating numbers but only ever moved by whole units.
qint64 whole(const QVariant &v) { return std::llround(v.toDouble()); }

QString num(qint64 v) { return QString::number(v); }

// Runs one query and calls row for each result; errors from db.run are not caught here and reach
// CheckLedger.
void each(const Database &db, const QString &sql, const std::function<void(const QSqlQuery &)> &row)
{
    QSqlQuery q = db.run(sql);
    while (q.next())
        row(q);
}

// ---------------------------------------------------------------- goods

struct GoodsSums {
    // The counts and totals are net: purchase returns and return tickets are subtracted from them.
    qint64 in = 0, sold = 0, damaged = 0, gain = 0, loss = 0;
    Money inTotal, soldTotal, damagedTotal, gainTotal, lossTotal;
    qint64 stockMove = 0; // everything the documents moved, except on service goods
};

// sums[...] inserts an entry for any goods number a document names; numbers missing from 商品档案 are
// never reported, and goods without documents are compared against zero sums.
void checkGoods(const Database &db, QList<LedgerFinding> &out)
{
    QHash<S, GoodsSums> sums;
    each(db, S("SELECT 商品编号, SUM(进货数), SUM(进货总额) FROM 商品进货信息 GROUP BY 商品编号"), [&](const QSqlQuery &q) {
        auto &s = sums[q.value(0).toString()];
        s.in += whole(q.value(1));
        s.inTotal += Money::fromVariant(q.value(2));
        s.stockMove += whole(q.value(1));
    });
    each(db, S("SELECT 商品编号, SUM(退货数), SUM(退货总额) FROM 商品退货信息 GROUP BY 商品编号"), [&](const QSqlQuery &q) {
        auto &s = sums[q.value(0).toString()];
        // Goods returned to the supplier reduce what came in and leave the stock.
        s.in -= whole(q.value(1));
        s.inTotal -= Money::fromVariant(q.value(2));
        s.stockMove -= whole(q.value(1));
    });
    each(db, S("SELECT 商品编号, SUM(数量), SUM(合计金额) FROM 销售单信息 GROUP BY 商品编号"), [&](const QSqlQuery &q) {
        auto &s = sums[q.value(0).toString()];
        s.sold += whole(q.value(1));
        s.soldTotal += Money::fromVariant(q.value(2));
        // A sale takes from stock and a return ticket puts it back.
        s.stockMove -= whole(q.value(1));
    });
    each(db, S("SELECT 商品编号, SUM(数量), SUM(合计金额) FROM 退货单信息 GROUP BY 商品编号"), [&](const QSqlQuery &q) {
        auto &s = sums[q.value(0).toString()];
        s.sold -= whole(q.value(1));
        s.soldTotal -= Money::fromVariant(q.value(2));
        s.stockMove += whole(q.value(1));
    });
    each(db, S("SELECT 商品编号, SUM(报损数量), SUM(损失金额) FROM 商品报损 GROUP BY 商品编号"), [&](const QSqlQuery &q) {
        auto &s = sums[q.value(0).toString()];
        s.damaged += whole(q.value(1));
        s.damagedTotal += Money::fromVariant(q.value(2));
        s.stockMove -= whole(q.value(1));
    });
    each(db, S("SELECT 商品编号, SUM(盘盈数量), SUM(盘盈金额), SUM(盘亏数量), SUM(盘亏金额) FROM 商品盘点 GROUP BY 商品编号"),
         [&](const QSqlQuery &q) {
             auto &s = sums[q.value(0).toString()];
             s.gain += whole(q.value(1));
             s.gainTotal += Money::fromVariant(q.value(2));
             s.loss += whole(q.value(3));
             s.lossTotal += Money::fromVariant(q.value(4));
             // A count gain adds to stock and a count loss takes from it.
             s.stockMove += whole(q.value(1)) - whole(q.value(3));
         });
    // A gift takes one piece from the stock (refused when none is left).
    each(db, S("SELECT 商品编号, COUNT(*) FROM 会员积分送礼信息 WHERE 商品编号 IS NOT NULL AND 商品编号<>'' GROUP BY 商品编号"),
         [&](const QSqlQuery &q) { sums[q.value(0).toString()].stockMove -= whole(q.value(1)); });

    // The clearance empties every stock without a document: after one, the stock says
    // nothing about the documents any more.
    bool cleared = false;
    // One clearance entry in the log turns off the stock comparison for every goods row.
    each(db, S("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '[商品清仓]%'"),
         [&](const QSqlQuery &q) { cleared = q.value(0).toLongLong() > 0; });

    each(db, S("SELECT 编号, 名称, 属性, 库存数量, 进货数量, 进货总额, 销售数量, 销售总额, 报损数量, 报损总额, "
               "盘盈数量, 盘盈总额, 盘亏数量, 盘亏总额 FROM 商品档案"),
         [&](const QSqlQuery &q) {
             const S number = q.value(0).toString();
             const GoodsSums s = sums.value(number);
             const S who = QStringLiteral("商品[%1 %2]").arg(number, q.value(1).toString().trimmed());
             auto count = [&](int col, const S &name, qint64 expected) {
                 const qint64 have = whole(q.value(col));
                 // Only whole units are compared, so 9.6 stored against 10 from the documents
                 // matches.
                 if (have != expected)
                     out.append({LedgerFinding::Kind::Goods, number, name,
                                 QStringLiteral("%1的%2为%3，按单据合计应为%4").arg(who, name, num(have), num(expected))});
             };
             auto money = [&](int col, const S &name, Money expected) {
                 const Money have = Money::fromVariant(q.value(col));
                 if (have != expected)
                     out.append({LedgerFinding::Kind::Goods, number, name,
                                 QStringLiteral("%1的%2为%3，按单据合计应为%4").arg(who, name, have.toString(), expected.toString())});
             };
             count(4, S("进货数量"), s.in);
             money(5, S("进货总额"), s.inTotal);
             count(6, S("销售数量"), s.sold);
             money(7, S("销售总额"), s.soldTotal);
             count(8, S("报损数量"), s.damaged);
             money(9, S("报损总额"), s.damagedTotal);
             count(10, S("盘盈数量"), s.gain);
             money(11, S("盘盈总额"), s.gainTotal);
             count(12, S("盘亏数量"), s.loss);
             money(13, S("盘亏总额"), s.lossTotal);
             // The stock a goods row was registered with is typed in and kept nowhere else, so
             // the stock is compared from there: what is left minus what the documents moved is
             // that opening stock, which can never have been below zero. Service goods keep no stock.
             if (!cleared && q.value(2).toString().trimmed() != kService) {
                 const qint64 stock = whole(q.value(3));
                 // Worked numbers: 10 received and 8 sold give a move of 2; a stock of 5 means an
                 // opening of 3 and passes, while a stock of 1 gives -1 and reports a stock 1
                 // short of the move by 1.
                 const qint64 opening = stock - s.stockMove;
                 if (opening < 0)
                     out.append({LedgerFinding::Kind::Goods, number, S("库存数量"),
                                 QStringLiteral("%1的库存数量为%2，比单据变动合计%3还少%4")
                                     .arg(who, num(stock), num(s.stockMove), num(-opening))});
             }
         });
}

// ---------------------------------------------------------------- members

struct MemberSums {
    Money balanceMove; // what the documents moved on the card balance
    qint64 countsMove = 0;
    qint64 topUps = 0, countTopUps = 0, bought = 0, returned = 0;
    Money topUpTotal, countTopUpTotal, boughtTotal, returnedTotal;
    bool balanceUnknown = false; // a document moved the balance without recording it
    bool hasBalanceDoc = false, hasCountsDoc = false;
    QList<Money> balanceOpenings;  // balances recorded by each table's first document
    QList<qint64> countsOpenings;
};

// Only members with at least one document are compared; the package and cancellation queries alone
// create entries that produce no findings, since they set no document flag and block the totals
// check.
void checkMembers(const Database &db, QList<LedgerFinding> &out)
{
    QHash<S, MemberSums> sums;
    each(db, S("SELECT 会员编号, COUNT(*), SUM(充值金额), SUM(实充总额) FROM 会员充值 GROUP BY 会员编号"),
         [&](const QSqlQuery &q) {
             auto &s = sums[q.value(0).toString()];
             s.topUps += q.value(1).toLongLong();
             s.topUpTotal += Money::fromVariant(q.value(2));
             // The balance moves by the amount actually credited, while the top-up total counts
             // the amount paid.
             s.balanceMove += Money::fromVariant(q.value(3));
             s.hasBalanceDoc = true;
         });
    each(db, S("SELECT 会员编号, COUNT(*), SUM(充次金额), SUM(实充次数) FROM 会员充次 GROUP BY 会员编号"),
         [&](const QSqlQuery &q) {
             auto &s = sums[q.value(0).toString()];
             s.countTopUps += q.value(1).toLongLong();
             s.countTopUpTotal += Money::fromVariant(q.value(2));
             s.countsMove += whole(q.value(3));
             s.hasCountsDoc = true;
         });
    each(db, S("SELECT 会员编号, SUM(数量), SUM(总金额), SUM(卡内支付), SUM(扣计次总数) FROM 销售单 GROUP BY 会员编号"),
         [&](const QSqlQuery &q) {
             auto &s = sums[q.value(0).toString()];
             s.bought += whole(q.value(1));
             s.boughtTotal += Money::fromVariant(q.value(2));
             // A sale's card payment lowers the balance and its counted deduction lowers the
             // counts, so a sale marks both as documented.
             s.balanceMove -= Money::fromVariant(q.value(3));
             s.countsMove -= whole(q.value(4));
             s.hasBalanceDoc = s.hasCountsDoc = true;
         });
    each(db, S("SELECT 会员编号, SUM(数量), SUM(总金额), SUM(退回卡内) FROM 退货单 GROUP BY 会员编号"),
         [&](const QSqlQuery &q) {
             auto &s = sums[q.value(0).toString()];
             s.returned += whole(q.value(1));
             s.returnedTotal += Money::fromVariant(q.value(2));
             // What a return pays back into the card raises the balance.
             s.balanceMove += Money::fromVariant(q.value(3));
             s.hasBalanceDoc = true;
         });
    // A package paid from the card records no balance, and a cancellation pays back what
    // the operator chose and empties the card: the balance of such a member cannot be
    // derived from the documents and is left out.
    each(db, S("SELECT 会员编号 FROM 会员包月 WHERE 卡内支付<>0 GROUP BY 会员编号"),
         [&](const QSqlQuery &q) { sums[q.value(0).toString()].balanceUnknown = true; });
    each(db, S("SELECT 会员编号 FROM 会员注销信息 GROUP BY 会员编号"),
         [&](const QSqlQuery &q) { sums[q.value(0).toString()].balanceUnknown = true; });

    // Members are compared from their first document on: each document records the
    // balance (and counts) it found, so the first one posted holds the opening a member was
    // imported or registered with. Which table's first document came first is not known
    // (top-ups may carry an earlier date than the day they were posted), so the first of
    // each table offers its recorded value as the opening.
    auto openings = [&](const S &table, const S &value, bool balance) {
        each(db,
             QStringLiteral("SELECT t.会员编号, t.%2 FROM %1 t JOIN (SELECT MIN(ID) AS i FROM %1 GROUP BY 会员编号) f "
                            "ON f.i=t.ID")
                 .arg(table, value),
             [&](const QSqlQuery &q) {
                 auto it = sums.find(q.value(0).toString());
                 if (it == sums.end())
                     return;
                 if (balance)
                     it->balanceOpenings.append(Money::fromVariant(q.value(1)));
                 else
                     it->countsOpenings.append(whole(q.value(1)));
             });
    };
    openings(S("会员充值"), S("卡内余额"), true);
    openings(S("销售单"), S("原卡内金额"), true);
    openings(S("退货单"), S("原卡内金额"), true);
    openings(S("会员充次"), S("卡内余次"), false);
    openings(S("销售单"), S("原卡内次数"), false);

    each(db, S("SELECT 编号, 姓名, 卡内金额, 卡内次数, 购买数量, 购买总额, 充值次数, 充值总额, 充次次数, 充次总额 FROM 会员档案"),
         [&](const QSqlQuery &q) {
             const S number = q.value(0).toString();
             auto it = sums.constFind(number);
             if (it == sums.constEnd())
                 return; // no document: nothing to compare with
             const MemberSums &s = *it;
             const S who = QStringLiteral("会员[%1 %2]").arg(number, q.value(1).toString().trimmed());
             auto add = [&](const S &field, const S &text) { out.append({LedgerFinding::Kind::Member, number, field, who + text}); };

             const Money balance = Money::fromVariant(q.value(2));
             const Money balanceOpening = balance - s.balanceMove;
             // Passes when any table's first document recorded the derived opening: balance 100
             // after moves of +50 and -30 gives 80, accepted if one first document recorded 80.
             // The message shows the first offered opening, or "?" when none exists.
             if (s.hasBalanceDoc && !s.balanceUnknown && !s.balanceOpenings.contains(balanceOpening))
                 add(S("卡内金额"), QStringLiteral("的卡内金额为%1，与单据不符：首笔单据前的余额为%2，单据变动合计%3")
                                       .arg(balance.toString(),
                                            s.balanceOpenings.isEmpty() ? S("?") : s.balanceOpenings.first().toString(),
                                            s.balanceMove.toString()));
             const qint64 counts = whole(q.value(3));
             const qint64 countsOpening = counts - s.countsMove;
             if (s.hasCountsDoc && !s.countsOpenings.contains(countsOpening))
                 add(S("卡内次数"), QStringLiteral("的卡内次数为%1，与单据不符：首笔单据前的次数为%2，单据变动合计%3")
                                       .arg(num(counts), s.countsOpenings.isEmpty() ? S("?") : num(s.countsOpenings.first()),
                                            num(s.countsMove)));
             // Both the balance and the counts must have started at zero; a member with no count
             // documents starts from their current counts.
             const bool startedEmpty = !s.balanceUnknown && balanceOpening.isZero() && countsOpening == 0;
             // The running totals record no value of their own on the documents: they are
             // compared only for members who started with an empty card, whose totals began
             // at zero; an imported member's opening totals are unknown.
             if (!startedEmpty)
                 return;
             auto count = [&](int col, const S &name, qint64 expected) {
                 const qint64 have = whole(q.value(col));
                 if (have != expected)
                     add(name, QStringLiteral("的%1为%2，按单据合计应为%3").arg(name, num(have), num(expected)));
             };
             auto money = [&](int col, const S &name, Money expected) {
                 const Money have = Money::fromVariant(q.value(col));
                 if (have != expected)
                     add(name, QStringLiteral("的%1为%2，按单据合计应为%3").arg(name, have.toString(), expected.toString()));
             };
             // A return below what the member bought drives the purchase totals negative,
             // and the level fix-up sets them back to zero: after returns the totals lie
             // between purchases less returns and the purchases alone.
             if (s.returned == 0 && s.returnedTotal.isZero()) {
                 count(4, S("购买数量"), s.bought);
                 money(5, S("购买总额"), s.boughtTotal);
             } else {
                 const qint64 qty = whole(q.value(4));
                 // Worked range: 10 bought and 3 returned accepts any stored quantity from 7 to
                 // 10.
                 if (qty < s.bought - s.returned || qty > s.bought)
                     add(S("购买数量"), QStringLiteral("的购买数量为%1，按单据应在%2到%3之间")
                                           .arg(num(qty), num(s.bought - s.returned), num(s.bought)));
                 const Money total = Money::fromVariant(q.value(5));
                 if (total < s.boughtTotal - s.returnedTotal || total > s.boughtTotal)
                     add(S("购买总额"), QStringLiteral("的购买总额为%1，按单据应在%2到%3之间")
                                           .arg(total.toString(), (s.boughtTotal - s.returnedTotal).toString(),
                                                s.boughtTotal.toString()));
             }
             // Top-up counts and totals are exact sums and are compared directly.
             count(6, S("充值次数"), s.topUps);
             money(7, S("充值总额"), s.topUpTotal);
             count(8, S("充次次数"), s.countTopUps);
             money(9, S("充次总额"), s.countTopUpTotal);
         });
}

// ---------------------------------------------------------------- tickets

struct TicketTable {
    S header, lines, lineKey, title;
    QList<std::pair<S, S>> money;  // header column, line column
    QList<std::pair<S, S>> counts; // header column, line column
};

// Builds one query: line sums per ticket as s0, s1 and so on, money pairs before counts, joined to
// the headers, keeping headers without lines or with any pair apart by more than the tolerance.
// The result columns therefore come in header and line pairs from column 1: for a sale ticket 总金额
// with s0, 总利润 with s1, 数量 with s2 and 扣计次总数 with s3.
void checkTickets(const Database &db, const TicketTable &t, QList<LedgerFinding> &out)
{
    S sums, cols, diff;
    int i = 0;
    auto addPair = [&](const std::pair<S, S> &p, const S &tolerance) {
        sums += QStringLiteral(", SUM(%1) AS s%2").arg(p.second).arg(i);
        cols += QStringLiteral(", h.%1, l.s%2").arg(p.first).arg(i);
        // COALESCE reads a missing value as zero on both sides.
        diff += QStringLiteral(" OR ABS(COALESCE(h.%1,0)-COALESCE(l.s%2,0))>%3").arg(p.first).arg(i).arg(tolerance);
        ++i;
    };
    for (const auto &p : t.money)
        addPair(p, S("0.005"));
    for (const auto &p : t.counts)
        addPair(p, S("0.5"));
    // Rows that differ by half a cent or more are picked by the database and confirmed in cents here.
    const S sql = QStringLiteral("SELECT h.单号%1 FROM %2 h LEFT JOIN (SELECT %3 AS n%4 FROM %5 GROUP BY %3) l ON l.n=h.单号 "
                                 "WHERE l.n IS NULL%6")
                      .arg(cols, t.header, t.lineKey, sums, t.lines, diff);
    // A header without lines is reported only when it claims an amount or a quantity.
    each(db, sql, [&](const QSqlQuery &q) {
        const S number = q.value(0).toString();
        int c = 1;
        for (const auto &p : t.money) {
            const Money h = Money::fromVariant(q.value(c)), l = Money::fromVariant(q.value(c + 1));
            // Rows the query picked but that are equal in cents produce no finding.
            if (h != l)
                out.append({LedgerFinding::Kind::Ticket, number, p.first,
                            QStringLiteral("%1[%2]的%3为%4，明细合计为%5").arg(t.title, number, p.first, h.toString(), l.toString())});
            c += 2;
        }
        for (const auto &p : t.counts) {
            // Counts are compared in whole units after rounding.
            const qint64 h = whole(q.value(c)), l = whole(q.value(c + 1));
            if (h != l)
                out.append({LedgerFinding::Kind::Ticket, number, p.first,
                            QStringLiteral("%1[%2]的%3为%4，明细合计为%5").arg(t.title, number, p.first, num(h), num(l))});
            c += 2;
        }
    });
}

void checkOrphans(const Database &db, const S &lines, const S &lineKey, const S &header, const S &title,
                  QList<LedgerFinding> &out)
{
    // Lines whose number matches no header are grouped, one finding per number with its line
    // count; lines with a null number join nothing and are reported together under an empty
    // number.
    each(db, QStringLiteral("SELECT l.%2, COUNT(*) FROM %1 l LEFT JOIN %3 h ON h.单号=l.%2 WHERE h.ID IS NULL GROUP BY l.%2")
                 .arg(lines, lineKey, header),
         [&](const QSqlQuery &q) {
             const S number = q.value(0).toString();
             out.append({LedgerFinding::Kind::OrphanLine, number, lineKey,
                         QStringLiteral("%1中有%2条明细的单号[%3]找不到%4").arg(lines, num(q.value(1).toLongLong()), number, title)});
         });
}

// One number, one document: a number two headers share mixes two customers' lines.
void checkDuplicateNumbers(const Database &db, const S &header, QList<LedgerFinding> &out)
{
    // Null numbers are left out; each number used by more than one header gives one finding with
    // the count.
    each(db, QStringLiteral("SELECT 单号, COUNT(*) FROM %1 WHERE 单号 IS NOT NULL GROUP BY 单号 HAVING COUNT(*)>1").arg(header),
         [&](const QSqlQuery &q) {
             const S number = q.value(0).toString();
             out.append({LedgerFinding::Kind::DuplicateNumber, number, S("单号"),
                         QStringLiteral("%1中有%2张单据使用同一个单号[%3]").arg(header, num(q.value(1).toLongLong()), number)});
         });
}

// What returns refunded for the goods of a sale ticket, against what the ticket charged.
void checkRefunds(const Database &db, QList<LedgerFinding> &out)
{
    // Return lines carrying an original sale number are summed per ticket and goods and set
    // against that ticket's sale lines for the same goods; missing sale lines count as zero
    // charged.
    each(db, S("SELECT r.原销售单号, r.商品编号, r.s, COALESCE(l.s,0) FROM "
               "(SELECT 原销售单号, 商品编号, SUM(合计金额) AS s FROM 退货单信息 WHERE 原销售单号 IS NOT NULL AND 原销售单号<>'' "
               "GROUP BY 原销售单号, 商品编号) r LEFT JOIN "
               "(SELECT 销售单号, 商品编号, SUM(合计金额) AS s FROM 销售单信息 GROUP BY 销售单号, 商品编号) l "
               "ON l.销售单号=r.原销售单号 AND l.商品编号=r.商品编号 WHERE r.s > COALESCE(l.s,0)+0.005"),
         [&](const QSqlQuery &q) {
             const S ticket = q.value(0).toString(), goods = q.value(1).toString();
             const Money refunded = Money::fromVariant(q.value(2)), charged = Money::fromVariant(q.value(3));
             // The query's half-cent margin is rechecked in cents here, dropping rows that are
             // equal after rounding.
             if (refunded <= charged)
                 return;
             out.append({LedgerFinding::Kind::Refund, ticket + QLatin1Char('/') + goods, S("合计金额"),
                         QStringLiteral("销售单[%1]的商品[%2]已退款%3，超过该单收取的%4")
                             .arg(ticket, goods, refunded.toString(), charged.toString())});
         });
}

// ---------------------------------------------------------------- day totals

// A sum's name in a finding: the document columns it adds up.
QString sumName(const QString &expr)
{
    // Conditional expressions are all named 收入; otherwise the placeholders are stripped, so
    // "COALESCE({r}金额,0)" becomes "金额".
    if (expr.startsWith(QStringLiteral("CASE WHEN")))
        return QStringLiteral("收入");
    QString n = expr;
    n.remove(QStringLiteral("{r}")).remove(QStringLiteral("COALESCE(")).remove(QStringLiteral(",0)"));
    return n;
}

// The keys of both sides are merged, so a stored row with no documents and documents with no
// stored row are both reported; a missing side reads as an empty DaySums. Sorting by source, day,
// shop and operator gives a stable order of findings.
void checkTotalsTable(const Database &db, daytotals::Grain g, QList<LedgerFinding> &out)
{
    const QString &table = daytotals::tableOf(g);
    const QHash<daytotals::DayKey, DaySums> want = daytotals::fromDocuments(db, g);
    const QHash<daytotals::DayKey, DaySums> have = daytotals::stored(db, g);
    QSet<daytotals::DayKey> keys;
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        keys.insert(it.key());
    for (auto it = have.cbegin(); it != have.cend(); ++it)
        keys.insert(it.key());
    QList<daytotals::DayKey> sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end(), [](const daytotals::DayKey &a, const daytotals::DayKey &b) {
        return std::tie(a.source, a.day, a.shop, a.op) < std::tie(b.source, b.day, b.shop, b.op);
    });
    for (const daytotals::DayKey &k : sorted) {
        const DaySource *src = daytotals::source(k.source);
        const DaySums h = have.value(k), w = want.value(k);
        // A month's key names the month alone, apart from its first day's.
        const S period = g == daytotals::Grain::Month ? k.day.left(7) : k.day;
        const S key = QStringList{k.source, period, k.shop, k.op}.join(QLatin1Char('/'));
        const S who = QStringLiteral("%5[%1 %2 店号%3 操作员%4]").arg(k.source, k.day, k.shop, k.op, table);
        auto add = [&](const S &field, const S &hv, const S &wv) {
            out.append({LedgerFinding::Kind::DayTotal, key, field,
                        QStringLiteral("%1的%2为%3，按单据合计应为%4").arg(who, field, hv, wv)});
        };
        // A stored source the code does not know is reported once and its sums are not compared.
        if (!src) {
            add(S("来源"), k.source, S("无此来源"));
            continue;
        }
        if (h.rows != w.rows)
            add(S("笔数"), num(h.rows), num(w.rows));
        // At most the first two count sums and the first four money sums of a source are compared.
        for (int i = 0; i < src->counts.size() && i < 2; ++i)
            if (!daytotals::sameCount(h.counts[i], w.counts[i]))
                add(sumName(src->counts.at(i)), QString::number(h.counts[i], 'f', 3), QString::number(w.counts[i], 'f', 3));
        for (int i = 0; i < src->money.size() && i < 4; ++i)
            if (h.money[i] != w.money[i])
                add(sumName(src->money.at(i)), h.money[i].toString(), w.money[i].toString());
    }
}

void checkDayTotals(const Database &db, QList<LedgerFinding> &out)
{
    // Without the totals tables there are no day-total findings.
    if (!daytotals::present(db))
        return;
    checkTotalsTable(db, daytotals::Grain::Day, out);
    checkTotalsTable(db, daytotals::Grain::Month, out);
}

} // namespace

// True when any finding concerns the day or month totals.
bool hasDayTotalFindings(const LedgerReport &r)
{
    for (const LedgerFinding &f : r.findings)
        if (f.kind == LedgerFinding::Kind::DayTotal)
            return true;
    return false;
}

// Returns an empty string on success, otherwise the right check's or the database's message; the
// totals tables are refilled when present and created otherwise.
QString RebuildDayTotals(TDM &dm)
{
    if (const OpResult r = RequireRight(dm, kMaintainRight); !r)
        return r.message;
    Database &db = dm.db();
    try {
        Transaction tx(db);
        if (daytotals::present(db))
            daytotals::refill(db);
        else
            daytotals::ensure(db);
        tx.commit();
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

LedgerReport CheckLedger(const Database &db)
{
    LedgerReport r;
    try {
        checkGoods(db, r.findings);
        checkMembers(db, r.findings);
        checkTickets(db,
                     {S("销售单"), S("销售单信息"), S("销售单号"), S("销售单"),
                      {{S("总金额"), S("合计金额")}, {S("总利润"), S("合计利润")}},
                      {{S("数量"), S("数量")}, {S("扣计次总数"), S("扣计次数")}}},
                     r.findings);
        checkTickets(db,
                     {S("退货单"), S("退货单信息"), S("退货单号"), S("退货单"),
                      {{S("总金额"), S("合计金额")}, {S("总减少利润"), S("减少利润")}},
                      {{S("数量"), S("数量")}}},
                     r.findings);
        checkOrphans(db, S("销售单信息"), S("销售单号"), S("销售单"), S("销售单"), r.findings);
        checkOrphans(db, S("退货单信息"), S("退货单号"), S("退货单"), S("退货单"), r.findings);
        checkOrphans(db, S("销售挂单信息"), S("挂单单号"), S("销售挂单"), S("销售挂单"), r.findings);
        checkOrphans(db, S("退货挂单信息"), S("挂单单号"), S("退货挂单"), S("退货挂单"), r.findings);
        for (const S &header : {S("销售单"), S("退货单"), S("销售挂单"), S("退货挂单")})
            checkDuplicateNumbers(db, header, r.findings);
        checkRefunds(db, r.findings);
        checkDayTotals(db, r.findings);
    } catch (const DbError &e) {
        r.error = e.message();
    }
    return r;
}

QString LedgerReport::text() const
{
    // An error takes precedence, so findings gathered before it are not printed.
    if (!error.isEmpty())
        return QStringLiteral("账目检查无法完成：") + error + QLatin1Char('\n');
    if (findings.isEmpty())
        return QStringLiteral("账目检查完毕，全部账目相符。\n");
    // A header with the number of findings, then one line for each finding in the order found.
    QString t = QStringLiteral("账目检查发现%1处不符：\n").arg(findings.size());
    for (const LedgerFinding &f : findings)
        t += f.text + QLatin1Char('\n');
    return t;
}

} // namespace vt
