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

// Whichever way a text is answered (fetched by key when the substring index names few
// members, an ordered walk when it names many or the text is short), the pages hold the
// members LIKE gives, in 编号 order, each once.
TEST_P(MemberPickDb, EveryPlanGivesTheMembersOfTheRule)
{
    const int n = MemberPickQuery::kKeyFetchLimit + 100;
    QList<Member> members;
    for (int k = 0; k < n; ++k) {
        const int i = int(qint64(k) * 7919 % n);   // numbers in no friendly order
        Member m{QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("C%1").arg(i * 31 % 100000),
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
    for (const char *typed : {"共同名", "共同名3", "稀有", "稀有ab", "稀有Ab1003", "P00", "p0001", "%_", "100%_x", "zzz", "z"}) {
        SCOPED_TRACE(typed);
        const QString term = S(typed);
        QList<Member> expected;
        for (const Member &m : members)
            if (m.type == S("储值卡") && (contains(m.no, term) || contains(m.card, term) || contains(m.name, term)))
                expected << m;
        std::sort(expected.begin(), expected.end(),
                  [](const Member &a, const Member &b) { return a.no != b.no ? a.no < b.no : a.id < b.id; });

        const MemberPickQuery q(db(), S("类型='储值卡'"), QLatin1Char(' ') + term + QLatin1Char(' '));
        QList<qint64> got;
        MemberPickQuery::Page page = q.firstPage(300);
        for (int guard = 0; guard < 100; ++guard) {
            for (const QVariantList &row : page.rows)
                got << row.last().toLongLong();
            if (!page.more)
                break;
            page = q.nextPage(page, 300);
        }
        QList<qint64> want;
        for (const Member &m : expected)
            want << m.id;
        EXPECT_EQ(got, want);
    }
}

VT_INSTANTIATE_DB_TEST(MemberPickDb);

} // namespace
