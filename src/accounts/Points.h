#pragma once
#include "framework/Money.h"
#include <QString>
#include <cstdint>
#include <optional>

namespace vt {

class Database;
struct Parameters;

// Point values are kept in hundredths of a point while computing: the stored remainder
// has two decimals, and whole-number arithmetic keeps 0.70 + 0.30 exactly 1.
using PointHundredths = std::int64_t;
PointHundredths toPointHundredths(double value);      // rounded half away from zero
double fromPointHundredths(PointHundredths value);

// The point rules of the parameters.
struct PointRules {
    int method = 0;                  // 会员积分方式: 0 by amount, 1 by quantity
    double yuanPerPoint = 1;         // 会员积分_金额
    double piecesPerPoint = 1;       // 会员积分_数量
    bool keepRemainder = false;      // 会员积分剩余金额累计到下次积分
    bool creditIntroducer = false;   // 是否给会员介绍人积分
    double introducerDivisor = 0;    // 是否给会员介绍人积分_积分值 (1 point per N)
    bool multiLevel = false;         // 是否允许会员多级积分

    static PointRules from(const Parameters &p);
};

// A member's 积分 and 积分余数.
struct PointBalance {
    double points = 0;
    PointHundredths remainder = 0;
    friend bool operator==(const PointBalance &, const PointBalance &) = default;
};

// What one accrual credited: the whole points P and the member's remainder R afterwards
// (0 when the remainder is not kept); both feed the introducer credit.
struct PointAccrual {
    std::int64_t earned = 0;
    PointHundredths remainder = 0;
    PointBalance after;
};

// --- arithmetic (no database) ---

// x: quantity ÷ pieces per point (by quantity) or amount ÷ yuan per point (by amount),
// rounded to two decimals; 0 when the divisor is 0.
PointHundredths PointBasis(const PointRules &rules, double quantity, Money amount);
PointAccrual ComputeAccrual(const PointRules &rules, const PointBalance &before, double quantity, Money amount);
// (base + remainder) ÷ N rounded to two decimals; nothing when N is not positive.
std::optional<PointHundredths> IntroducerShare(const PointRules &rules, PointHundredths base, PointHundredths remainder);
// An introducer's balance after being credited `share`: with the remainder kept the share
// joins the remainder and its whole part (rounded down) becomes points; otherwise only the
// whole part of the share counts.
PointBalance ApplyIntroducerShare(const PointRules &rules, const PointBalance &before, PointHundredths share);

// --- statements (run inside the caller's transaction) ---

// Credits the member (by 编号) the points of one transaction of `quantity` items worth
// `amount`. Throws DbError; a member that does not exist earns nothing.
PointAccrual AccrueMemberPoints(Database &db, const PointRules &rules, const QString &memberNumber,
                                double quantity, Money amount);

// Credits the member's introducer its share of what the member just earned and, with
// several levels allowed, each further introducer a share of the level below it. Does
// nothing unless introducer credit is on and the divisor is positive. The walk never
// credits anybody twice nor the member itself, so a cycle of introducers ends.
// Returns the numbers credited, in order. Throws DbError.
QStringList CreditIntroducerPoints(Database &db, const PointRules &rules, const QString &memberNumber,
                                   const QString &introducerNumber, const PointAccrual &accrual);

} // namespace vt
