#pragma once
#include "framework/PickPage.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vt {

class Database;
class TDM;
struct Parameters;

// Which goods columns a typed text is matched against (param.ini [过滤项目]).
struct GoodsFilter {
    bool number = true;       // 编号, exact
    bool barcode = true;      // 条形码, exact
    bool auxBarcode = true;   // 辅助条码, exact
    bool name = true;         // 名称, contains
    bool pinyin = true;       // 拼音简码, contains
    static GoodsFilter fromParameters(const Parameters &p);
    bool none() const { return !number && !barcode && !auxBarcode && !name && !pinyin; }
};

// A condition on 商品档案 with its bound values. Callers may add their own condition with
// append(" AND 是否注销=?", {false}); as in the OR chain it stands for, what is appended to a
// lookup binds to its last term only (a cancelled item typed exactly by its code is still
// found). Order and the like belong in the statement around it, not in append().
class GoodsQuery {
public:
    GoodsQuery() = default;                                        // every goods row
    explicit GoodsQuery(QString condition, QVariantList binds = {});   // a caller's own condition

    GoodsQuery &append(const QString &sql, const QVariantList &moreBinds = {});
    QString where() const;              // empty: every goods row
    QVariantList binds() const;
    // "SELECT * FROM 商品档案 WHERE …" (no WHERE for an empty condition).
    QString sql() const;
    // The matching rows are few enough to fetch before putting them in 编号 order: on
    // PostgreSQL an ordered walk of the 编号 index would otherwise read every goods row
    // when the term names one (a scanned barcode).
    bool matchesFirst() const { return m_matchesFirst; }
    // The best plan does not depend on the term (only exact terms can match), so the
    // statement may be kept prepared on a server that would plan it once for all terms.
    bool planFixed() const { return m_planFixed; }

private:
    friend GoodsQuery FindGoodsSql(const Database &, const GoodsFilter &, const QString &, int);
    QString m_head;                     // up to where an appended condition goes
    QVariantList m_headBinds;
    QString m_tail;                     // what callers appended
    QVariantList m_tailBinds;
    QString m_close;                    // closes what the head opened
    bool m_matchesFirst = false;
    bool m_planFixed = false;
};

// The goods a typed or scanned text names: one term per filter item switched on, joined
// by OR in the order 编号, 条形码, 辅助条码, 名称, 拼音简码 (with none switched on: 编号,
// 名称, 条形码, 辅助条码, 拼音简码; either way 拼音简码 is the last term). Exact terms compare
// the trimmed text; contains terms match it anywhere, % _ \ and quotes as plain characters,
// Latin letters in any case, through the trigram index for three characters or more where
// the database has one (name and pinyin then share one look-up in the index).
// For a list that shows only its first rows in 编号 order, candidateCap > 0 gives up the index
// for a term it names more than that many rows of: the ordered walk meets them early.
GoodsQuery FindGoodsSql(const Database &db, const GoodsFilter &filter, const QString &text, int candidateCap = 0);
// With this workstation's filter.
GoodsQuery FindGoodsSql(const TDM &dm, const QString &text, int candidateCap = 0);

// The 编号 of the first `limit` matching rows in 编号 order (enough to tell none, one and
// several apart). Throws DbError.
QStringList goodsNumbers(const Database &db, const GoodsQuery &query, int limit);

// The rows of the goods pick list, a block at a time in 编号 order (key-range blocks, so a
// later block costs what the first does and an empty search over every goods row opens at once).
class GoodsPickQuery {
public:
    GoodsPickQuery(const Database &db, GoodsQuery condition);

    // The pick list's columns in order; ID follows them in every row.
    static const QStringList &shownColumns();

    using Page = PickPage;
    // Throw DbError.
    Page firstPage(int limit) const;
    Page nextPage(const Page &previous, int limit) const;
    // Every matching 编号 in list order (for "select all" without loading every row).
    QStringList allNumbers() const;

private:
    Page run(const QVariantList &after, int limit) const;
    const Database *m_db;
    GoodsQuery m_condition;
};

} // namespace vt
