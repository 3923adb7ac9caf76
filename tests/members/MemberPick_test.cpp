#include "members/MemberPick.h"
#include "support/TestDb.h"
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vt;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }

struct Member {
    QString no, card, name, type;
    qint64 id = 0;
};

class MemberPickDb : public test::DbTest {};

// The members whose number begins with the text (exactly) first, then the others; each part
// in number order.
auto shownOrder(const QString &term)
{
    return [term](const Member &a, const Member &b) {
        const bool pa = a.no.startsWith(term), pb = b.no.startsWith(term);
        if (pa != pb)
            return pa;
        return a.no != b.no ? a.no < b.no : a.id < b.id;
    };
}

// The rows of `first` and of every page after it (pages of 300).
QList<QVariantList> rowsFrom(const MemberPickQuery &q, MemberPickQuery::Page first)
{
    QList<QVariantList> rows;
    for (int guard = 0; guard < 100; ++guard) {
        rows << first.rows;
        if (!first.more)
            break;
        first = q.nextPage(first, 300);
    }
    return rows;
}

// Whichever way a text is answered (the numbers that begin with it by range; the others
// read from the gram index when it is short, fetched by key when the substring index names
// few members for its tail or for the whole text, read from the gram index's entries of two
// of its pieces when it names many, an ordered walk otherwise), the pages hold the members
// LIKE gives, those whose number begins with the text first, each part in 编号 order, each
// member once, also after edits. Every card ends in the same four characters, so "9-会员卡" is asked whole.
TEST_P(MemberPickDb, EveryPlanGivesTheMembersOfTheRule)
{
    const int n = MemberPickQuery::kKeyFetchLimit + 100;
    QList<Member> members;
    for (int k = 0; k < n; ++k) {
        const int i = int(qint64(k) * 7919 % n);   // numbers in no friendly order
        Member m{QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')), S("C%1-会员卡").arg(i * 31 % 100000),
                 S("共同名") + QString::number(i % 7), i % 11 == 0 ? S("计次卡") : S("储值卡")};
        if (i % 500 == 3)
            m.name = S("稀有Ab") + QString::number(i);
        if (i == 1234)
            m.card = S("100%_x");
        members << m;
    }
    members << Member{S("P00010"), S("C-dup"), S("稀有aB"), S("储值卡")};   // a number twice
    {
        Transaction tx(db());
        for (Member &m : members) {
            db().run(S("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态) VALUES (?,?,?,?,'生效中')"), {m.no, m.card, m.name, m.type});
            m.id = db().scalar(S("SELECT max(ID) FROM 会员档案")).toLongLong();
        }
        tx.commit();
    }
    auto contains = [](const QString &value, const QString &term) {
        // LIKE: Latin letters in any case, other characters as they are
        return value.toLower().contains(term.toLower());
    };
    auto checkEveryText = [&] {
        for (const char *typed : {"共同名", "共同名3", "稀有", "稀有ab", "稀有Ab1003", "P00", "p0001", "%_", "100%_x", "zzz", "z",
                                  "ab", "AB", "3", "_", "%", "名", "新名", "p0", "同名3", "名名名", "0名", "C1", "9-会员卡",
                                  "P0", "P01", "P0001", "P02099", "Q"}) {
            SCOPED_TRACE(typed);
            const QString term = S(typed);
            QList<Member> expected;
            for (const Member &m : members)
                if (m.type == S("储值卡") && (contains(m.no, term) || contains(m.card, term) || contains(m.name, term)))
                    expected << m;
            std::sort(expected.begin(), expected.end(), shownOrder(term));

            const MemberPickQuery q(db(), S("类型='储值卡'"), QLatin1Char(' ') + term + QLatin1Char(' '));
            QList<qint64> got;
            for (const QVariantList &row : rowsFrom(q, q.firstPage(300)))
                got << row.last().toLongLong();
            QList<qint64> want;
            for (const Member &m : expected)
                want << m.id;
            EXPECT_EQ(got, want);
        }
    };
    {
        SCOPED_TRACE("as stored");
        checkEveryText();
    }
    // Edits of the searched columns, a number change and deletions reach the indexes.
    {
        Transaction tx(db());
        for (int k = 0; k < members.size(); k += 97) {
            Member &m = members[k];
            m.name = S("新名") + m.name.right(2);
            m.card = m.card + S("Ab");
            if (k % 2)
                m.no = S("Q") + m.no;
            db().run(S("UPDATE 会员档案 SET 姓名=?, 卡号=?, 编号=? WHERE ID=?"), {m.name, m.card, m.no, m.id});
        }
        db().run(S("UPDATE 会员档案 SET 积分=积分+1"));   // other columns: nothing to re-index
        for (int k = members.size() - 1; k >= 0; k -= 211) {
            db().run(S("DELETE FROM 会员档案 WHERE ID=?"), {members[k].id});
            members.removeAt(k);
        }
        tx.commit();
    }
    {
        SCOPED_TRACE("after edits");
        checkEveryText();
    }
    // Without the gram index short texts walk the 编号 order: the same members.
    textsearch::dropGrams(db(), MemberPickQuery::gramIndex());
    {
        SCOPED_TRACE("without the gram index");
        checkEveryText();
    }
}

// PostgreSQL asks the matching members again for every page; when they have grown past what
// is fetched by key since the first page, the later pages walk the gram index instead and
// go on after the last row shown.
TEST_P(MemberPickDb, MatchesGrownPastTheKeyLimitBetweenPages)
{
    if (!db().dialect().isPostgres())
        GTEST_SKIP() << "SQLite keeps the keys of the first page";
    auto add = [&](int from, int count, const QString &pattern) {
        Transaction tx(db());
        for (int i = from; i < from + count; ++i)
            db().run(S("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态) VALUES (?,?,?,'储值卡','生效中')"),
                     {pattern.arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("K%1").arg(i), S("某")});
        tx.commit();
    };
    add(0, 1500, S("R%1"));   // R00000–R00999 hold "R00"
    const MemberPickQuery q(db(), QString(), S("r00"));
    MemberPickQuery::Page page = q.firstPage(300);
    ASSERT_EQ(page.rows.size(), 300);
    add(0, MemberPickQuery::kKeyFetchLimit, S("R00z%1"));   // all sort after the first page
    QStringList got;
    for (const QVariantList &row : rowsFrom(q, page))
        got << row.first().toString();
    QStringList want;
    for (int i = 0; i < 1000; ++i)
        want << QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
    for (int i = 0; i < MemberPickQuery::kKeyFetchLimit; ++i)
        want << QStringLiteral("R00z%1").arg(i, 5, 10, QLatin1Char('0'));
    EXPECT_EQ(got, want);
}

// Member numbers share their leading digits, so most of a typed number's trigrams are in
// nearly every member. PostgreSQL asks its index only for the rest of the number (checking
// the whole of it on what the index names); the members found are the same.
TEST_P(MemberPickDb, NumbersSharingTheirLeadingDigits)
{
    QList<Member> members;
    {
        Transaction tx(db());
        for (int i = 0; i < 300; ++i) {
            Member m{QStringLiteral("0001%1").arg(100000 + i * 7, 6, 10, QLatin1Char('0')),
                     i % 50 == 0 ? QStringLiteral("K0001102%1").arg(i) : QStringLiteral("K%1").arg(i), S("某"), S("储值卡")};
            db().run(S("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态) VALUES (?,?,?,?,'生效中')"), {m.no, m.card, m.name, m.type});
            m.id = db().scalar(S("SELECT max(ID) FROM 会员档案")).toLongLong();
            members << m;
        }
        tx.commit();
    }
    for (const char *typed : {"00011020", "0001102", "1102093", "0001", "00011", "K0001102", "1102", "0"}) {
        SCOPED_TRACE(typed);
        const QString term = S(typed);
        QList<Member> expected;
        for (const Member &m : members)
            if (m.no.contains(term, Qt::CaseInsensitive) || m.card.contains(term, Qt::CaseInsensitive))
                expected << m;
        std::sort(expected.begin(), expected.end(), shownOrder(term));
        QList<qint64> want;
        for (const Member &m : expected)
            want << m.id;
        const MemberPickQuery q(db(), S("类型='储值卡'"), term);   // not the walk-in member
        QList<qint64> got;
        for (const QVariantList &row : rowsFrom(q, q.firstPage(100)))
            got << row.last().toLongLong();
        EXPECT_EQ(got, want);
    }
    if (db().dialect().isPostgres()) {
        // "000", "001", "011" and "110" are in every number: the index is asked for "1020".
        const SqlCondition c = textsearch::indexedContainsCheck(db(), MemberPickQuery::searchIndex(), S("编号"), S("00011020"));
        EXPECT_EQ(c.binds.first(), QVariant(S("%1020%")));
        EXPECT_EQ(c.binds.last(), QVariant(S("00011020")));
    }
}

VT_INSTANTIATE_DB_TEST(MemberPickDb);

} // namespace
