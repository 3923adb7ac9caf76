#pragma once
#include "framework/PickPage.h"
#include "framework/TextSearch.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vt {

class Database;

// The rows of the member pick list, a page at a time in 编号 order (key-range pages, so a
// later page costs what the first does). The fixed condition is program-given SQL; the
// typed filter is trimmed and bound as a LIKE pattern on 编号, 卡号 and 姓名, matching
// anywhere, with % and _ taken as plain characters and letters in any case. With a filter
// the members whose 编号 begins with it exactly come first (a range of the number index: a
// number typed from its start, whose leading digits every number shares, is answered
// without a search), then the other matches, each part in 编号 order.
//
// For the other matches, a filter of one or two characters reads its members in 编号 order
// from the gram index; a longer one the substring index serves and few members match is
// answered by fetching those members by key (on PostgreSQL the keys and the page in one
// statement); a longer one many members match reads, in 编号 order, the gram index's
// entries of its rarest two-character piece that also hold its next rarest one (every match
// contains both); any other filter walks the 编号 order, where common matches fill the
// first page early. On PostgreSQL a three-character text first tries the gram walk within
// a bound of entries and keeps it when that fills the first page.
class MemberPickQuery {
public:
    MemberPickQuery(const Database &db, QString fixedCondition, QString filter);

    // The columns shown: every column of 会员档案 but ID, 积分余数, 照片, IMAGE, 密码.
    static const QStringList &shownColumns();
    // The substring index of 编号, 卡号 and 姓名.
    static const TextIndex &searchIndex();
    // The gram index of the same columns, in 编号 order.
    static const GramIndex &gramIndex();
    // The most matches fetched by key; a filter matching more walks the 编号 order.
    static constexpr int kKeyFetchLimit = 2000;
    // How far the entries of each piece of a longer filter are counted to find the rarest.
    static constexpr int kPieceCountLimit = 5000;
    // PostgreSQL, three characters: how many gram entries a first page may read before the
    // trigram index is asked instead.
    static constexpr int kWalkBudget = 3000;

    using Page = PickPage;   // rows: values of shownColumns(), then ID
    // Throws DbError.
    Page firstPage(int limit) const;
    // The page after the last row of `previous`.
    Page nextPage(const Page &previous, int limit) const;

    // Later pages on another connection to the same database (the first page may come
    // from a background search); the plan chosen for the first page is kept.
    void setDatabase(const Database &db) { m_db = &db; }

private:
    // With a filter, the members whose 编号 begins with it (prefixed) come first, then the
    // other matches; each part in 编号 order. `after`: the last row shown, in the part
    // `prefixed` names.
    Page pageAfter(const QVariantList &after, bool prefixed, int limit) const;
    Page runPrefixed(const QVariantList &after, int limit) const;
    // The members shown without a filter, or the matches whose 编号 does not begin with it.
    Page run(const QVariantList &after, int limit) const;
    QStringList gramsToRead() const;
    // PostgreSQL, a longer text: the page of the members the trigram indexes name, or none
    // when they name more than kKeyFetchLimit.
    std::optional<Page> runPgMatchFirst(const QVariantList &after, int limit) const;
    const Database *m_db;
    QString m_condition;
    QString m_filter;
    // Keys of the matching members, when fetched by key; decided on first use.
    mutable std::optional<std::optional<QList<qint64>>> m_keys;
    // The grams whose entries are read (the first walked, the second probed); empty when the
    // gram index is not read. Decided on first use.
    mutable std::optional<QStringList> m_grams;
    // PostgreSQL: every page is asked with runPgMatchFirst.
    mutable bool m_pgMatchFirst = false;
    // While trying a bounded gram walk: the most entries it reads; 0 otherwise.
    mutable int m_walkBudget = 0;
};

} // namespace vt
