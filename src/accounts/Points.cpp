#include "Points.h"
#include "app/Parameters.h"
#include "framework/Database.h"
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>

namespace vt {

namespace {

// Rounds half away from zero, with the same nudge as money so 2.675 counts as typed.
PointHundredths roundHundredths(double scaled)
{
    return static_cast<PointHundredths>(std::round(scaled + (scaled >= 0 ? 1e-7 : -1e-7)));
}

// Whole part toward minus infinity (the credit statement's floor).
std::int64_t floorDiv100(PointHundredths v)
{
    std::int64_t q = v / 100;
    if (v % 100 != 0 && v < 0)
        --q;
    return q;
}

QString lockSuffix(const Database &db)
{
    // SQLite's write transaction already holds the whole file; PostgreSQL locks the row.
    return db.dialect().isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
}

struct MemberPoints {
    bool found = false;
    PointBalance balance;
    QString introducer;
};

MemberPoints readMember(Database &db, const QString &number)
{
    MemberPoints m;
    QSqlQuery &q = db.runPrepared(QStringLiteral("SELECT 积分,积分余数,介绍人编号 FROM 会员档案 WHERE 编号=?") + lockSuffix(db),
                                  {number});
    if (q.next()) {
        m.found = true;
        m.balance.points = q.value(0).toDouble();
        m.balance.remainder = toPointHundredths(q.value(1).toDouble());
        m.introducer = q.value(2).toString().trimmed();
    }
    q.finish();
    return m;
}

void writeBalance(Database &db, const QString &number, const PointBalance &before, const PointBalance &after)
{
    // Points move by the difference: the row is locked, but a relative change stays right
    // even for a caller that did not lock it first.
    db.runPrepared(QStringLiteral("UPDATE 会员档案 SET 积分=COALESCE(积分,0)+?, 积分余数=? WHERE 编号=?"),
                   {after.points - before.points, fromPointHundredths(after.remainder), number});
}

} // namespace

PointHundredths toPointHundredths(double value)
{
    return roundHundredths(value * 100.0);
}

double fromPointHundredths(PointHundredths value)
{
    return double(value) / 100.0;
}

PointRules PointRules::from(const Parameters &p)
{
    PointRules r;
    r.method = p.会员积分方式;
    r.yuanPerPoint = p.会员积分_金额;
    r.piecesPerPoint = p.会员积分_数量;
    r.keepRemainder = p.会员积分剩余金额累计到下次积分;
    r.creditIntroducer = p.是否给会员介绍人积分;
    r.introducerDivisor = p.是否给会员介绍人积分_积分值;
    r.multiLevel = p.是否允许会员多级积分;
    return r;
}

namespace {

// x in hundredths of a point, not yet rounded.
double exactBasis(const PointRules &rules, double quantity, Money amount)
{
    if (rules.method == 1)
        return rules.piecesPerPoint == 0 ? 0 : quantity * 100.0 / rules.piecesPerPoint;
    return rules.yuanPerPoint == 0 ? 0 : double(amount.cents()) / rules.yuanPerPoint;
}

} // namespace

PointHundredths PointBasis(const PointRules &rules, double quantity, Money amount)
{
    return roundHundredths(exactBasis(rules, quantity, amount));
}

PointAccrual ComputeAccrual(const PointRules &rules, const PointBalance &before, double quantity, Money amount)
{
    PointAccrual a;
    a.after = before;
    if (rules.keepRemainder) {
        // The sum is rounded, not x alone: with opposite signs (a refund against a kept
        // remainder) rounding x first moves the half the other way: 0.50 - 0.125 is 0.38.
        const PointHundredths sum = roundHundredths(double(before.remainder) + exactBasis(rules, quantity, amount));
        a.earned = sum / 100;               // toward zero
        a.remainder = sum - a.earned * 100;
        a.after.remainder = a.remainder;
    } else {
        // Without a kept remainder the units are cut, not rounded first: 49.95 yuan at 10
        // yuan a point are 4.995 units and earn 4 points (a return takes back as many).
        const double x = exactBasis(rules, quantity, amount) / 100.0;
        a.earned = static_cast<std::int64_t>(std::trunc(x + (x >= 0 ? 1e-9 : -1e-9)));
        a.remainder = 0;                    // the fraction is lost; the stored remainder stays
    }
    a.after.points = before.points + double(a.earned);
    return a;
}

std::optional<PointHundredths> IntroducerShare(const PointRules &rules, PointHundredths base, PointHundredths remainder)
{
    if (!(rules.introducerDivisor > 0))
        return std::nullopt;
    return roundHundredths(double(base + remainder) / rules.introducerDivisor);
}

PointBalance ApplyIntroducerShare(const PointRules &rules, const PointBalance &before, PointHundredths share)
{
    PointBalance after = before;
    if (rules.keepRemainder) {
        const PointHundredths sum = before.remainder + share;
        const std::int64_t whole = floorDiv100(sum);
        after.points += double(whole);
        after.remainder = sum - whole * 100;
    } else {
        // A share taken back (a return) loses the same whole points the sale's share gave.
        after.points += double(share >= 0 ? floorDiv100(share) : -floorDiv100(-share));
    }
    return after;
}

PointAccrual AccrueMemberPoints(Database &db, const PointRules &rules, const QString &memberNumber, double quantity,
                                Money amount)
{
    const MemberPoints m = readMember(db, memberNumber);
    if (!m.found)
        return {};
    const PointAccrual a = ComputeAccrual(rules, m.balance, quantity, amount);
    if (a.after != m.balance)
        writeBalance(db, memberNumber, m.balance, a.after);
    return a;
}

namespace {

// The longest introducer chain read in one statement; a longer one is read on from its end.
constexpr int kChainBatch = 16;

// How many introducers the walk can credit: without remainders the shares shrink to 0, and
// the walk stops there; with them every introducer up the chain gets a share.
int levelsToCredit(const PointRules &rules, PointHundredths share)
{
    if (!rules.multiLevel)
        return 1;
    if (rules.keepRemainder)
        return kChainBatch;
    int levels = 1;
    while (levels < kChainBatch) {
        share = *IntroducerShare(rules, share, 0);
        if (share == 0)
            break;
        ++levels;
    }
    return levels;
}

// The introducers up from `first`, read (and on PostgreSQL locked) in one statement
// instead of one per level; the walk reads any it does not find here on its own.
QHash<QString, MemberPoints> readChain(Database &db, const QString &first, int levels)
{
    QHash<QString, MemberPoints> chain;
    if (levels <= 1)
        return chain;
    QSqlQuery &q = db.runPrepared(
        QStringLiteral("WITH RECURSIVE c(no,d) AS (SELECT CAST(? AS TEXT),1 UNION ALL "
                       "SELECT trim(m.介绍人编号),c.d+1 FROM c JOIN 会员档案 m ON m.编号=c.no WHERE c.d<?) "
                       "SELECT 编号,积分,积分余数,介绍人编号 FROM 会员档案 WHERE 编号 IN (SELECT no FROM c)") +
            lockSuffix(db),
        {first, levels});
    while (q.next()) {
        MemberPoints m;
        m.found = true;
        m.balance.points = q.value(1).toDouble();
        m.balance.remainder = toPointHundredths(q.value(2).toDouble());
        m.introducer = q.value(3).toString().trimmed();
        chain.insert(q.value(0).toString(), m);
    }
    q.finish();
    return chain;
}

struct BalanceWrite {
    QString number;
    PointBalance before, after;
};

// The introducers' new balances in one statement (each member once).
void writeBalances(Database &db, const QList<BalanceWrite> &writes)
{
    if (writes.size() == 1) {
        writeBalance(db, writes.first().number, writes.first().before, writes.first().after);
        return;
    }
    if (writes.isEmpty())
        return;
    QString points, remainders, in;
    QVariantList pointBinds, remainderBinds, inBinds;
    for (const BalanceWrite &w : writes) {
        points += QStringLiteral(" WHEN ? THEN CAST(? AS DOUBLE PRECISION)");
        pointBinds << w.number << w.after.points - w.before.points;
        remainders += QStringLiteral(" WHEN ? THEN CAST(? AS DOUBLE PRECISION)");
        remainderBinds << w.number << fromPointHundredths(w.after.remainder);
        in += in.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        inBinds << w.number;
    }
    db.runPrepared(QStringLiteral("UPDATE 会员档案 SET 积分=COALESCE(积分,0)+CASE 编号%1 END, 积分余数=CASE 编号%2 END "
                                  "WHERE 编号 IN (%3)")
                       .arg(points, remainders, in),
                   pointBinds + remainderBinds + inBinds);
}

} // namespace

QStringList CreditIntroducerPoints(Database &db, const PointRules &rules, const QString &memberNumber,
                                   const QString &introducerNumber, const PointAccrual &accrual)
{
    QStringList credited;
    if (!rules.creditIntroducer)
        return credited;
    QString target = introducerNumber.trimmed();
    auto share = IntroducerShare(rules, PointHundredths(accrual.earned) * 100, accrual.remainder);
    if (!share)
        return credited;
    QSet<QString> seen{memberNumber.trimmed()};
    QHash<QString, MemberPoints> chain;
    QList<BalanceWrite> writes;
    while (!target.isEmpty() && !seen.contains(target)) {
        if (!chain.contains(target))
            chain = readChain(db, target, levelsToCredit(rules, *share));
        const MemberPoints m = chain.contains(target) ? chain.value(target) : readMember(db, target);
        if (!m.found)
            break;
        const PointBalance after = ApplyIntroducerShare(rules, m.balance, *share);
        if (after != m.balance)
            writes.append({target, m.balance, after});
        credited << target;
        seen.insert(target);
        if (!rules.multiLevel)
            break;
        // The next level gets a share of what this one received plus its remainder.
        share = IntroducerShare(rules, *share, rules.keepRemainder ? after.remainder : 0);
        // Without remainders a share of 0 stays 0 all the way up: nothing left to credit.
        if (*share == 0 && !rules.keepRemainder)
            break;
        target = m.introducer;
    }
    writeBalances(db, writes);
    return credited;
}

} // namespace vt
