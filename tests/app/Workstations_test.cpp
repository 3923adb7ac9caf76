#include "app/Initializer.h"
#include "app/Warnings.h"
#include "app/Workstations.h"
#include "app/Parameters.h"
#include "framework/IniFile.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

class WorkstationsDb : public test::DbTest {};

// Two workstations of one shop start with the till number a blank setting gives: the
// second is offered a free number, and while both keep one number the warnings say so.
TEST_P(WorkstationsDb, ASecondWorkstationIsOfferedAFreeNumber)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.ini")), second = dir.filePath(QStringLiteral("second.ini"));
    ASSERT_TRUE(writeDefaultParamIni(first, nullptr));
    ASSERT_TRUE(writeDefaultParamIni(second, nullptr));
    const QDateTime now(QDate(2024, 3, 6), QTime(9, 0));
    auto startAs = [&](const QString &ini) {
        dm().ini().setPath(ini);
        dm().TillNo = QStringLiteral("001");
        const QString kept = dm().ini().readString(QStringLiteral("收银台"), QStringLiteral("编号")).trimmed();
        if (!kept.isEmpty() && kept != QStringLiteral("NULL"))
            dm().TillNo = kept;
        return RegisterWorkstation(dm(), now);
    };

    const TillRegistration a = startAs(first);
    EXPECT_TRUE(a.firstStart);
    EXPECT_FALSE(a.shared);
    EXPECT_FALSE(TillNumbersShared(db(), now.date()));

    const TillRegistration b = startAs(second);
    EXPECT_TRUE(b.firstStart);
    EXPECT_TRUE(b.shared);
    EXPECT_EQ(b.freeNumber, QStringLiteral("002"));
    EXPECT_TRUE(TillNumbersShared(db(), now.date()));
    const QList<WarningQuery> tabs = warningQueries(db().dialect(), Parameters{}, now.date(), true, true);
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs.first().kind, WarningQuery::Kind::Tills);
    QSqlQuery q = db().run(tabs.first().sql, tabs.first().binds);
    int rows = 0;
    while (q.next())
        rows += q.value(QStringLiteral("编号")).toString() == QStringLiteral("001");
    EXPECT_EQ(rows, 2);

    // Taking the offer: the file and the register change, the warning goes.
    ChangeTillNumber(dm(), b.freeNumber, now);
    EXPECT_EQ(dm().ini().readString(QStringLiteral("收银台"), QStringLiteral("编号")), QStringLiteral("002"));
    EXPECT_FALSE(TillNumbersShared(db(), now.date()));

    // Starting again is no first start; the identity stays with the file.
    const TillRegistration again = startAs(second);
    EXPECT_FALSE(again.firstStart);
    EXPECT_FALSE(again.shared);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 收款机")).toInt(), 2);

    // A workstation not started for a month no longer holds its number.
    const TillRegistration later = startAs(first);
    EXPECT_FALSE(later.shared);
    dm().TillNo = QStringLiteral("002");
    dm().ini().setPath(first);
    EXPECT_FALSE(RegisterWorkstation(dm(), now.addDays(kTillSeenDays + 1)).shared);
}

VT_INSTANTIATE_DB_TEST(WorkstationsDb);
