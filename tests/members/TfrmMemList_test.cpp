#include "framework/Database.h"
#include "members/MemberPick.h"
#include "members/TfrmMemList.h"
#include "support/TestDb.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class TfrmMemListDb : public test::DbTest {
protected:
    void member(const QString &no, const QVariant &card, const QString &name, const QString &type = QStringLiteral("储值卡"))
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态,卡内金额) VALUES (?,?,?,?,'生效中',12.5)"),
                 {no, card, name, type});
    }
    static QStringList numbers(const TfrmMemList &w)
    {
        auto *grid = w.findChild<QTableView *>(QStringLiteral("grid"));
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString();
        return out;
    }
    // Searches run in the background; this waits for the one of the latest text.
    static void settle(TfrmMemList &w) { EXPECT_TRUE(QTest::qWaitFor([&] { return !w.searching(); }, 30000)); }
    static void type(TfrmMemList &w, const QString &text, bool wait = true)
    {
        // Chinese cannot be sent as key clicks; setText changes the text as typing does.
        w.findChild<QLineEdit *>(QStringLiteral("filter"))->setText(text);
        if (wait)
            settle(w);
    }
};

} // namespace

// Typed text is data: LIKE wildcards and quotes match themselves, letters in any case.
TEST_P(TfrmMemListDb, FilterIsBoundAndEscaped)
{
    member(QStringLiteral("A1"), QStringLiteral("K%1"), QStringLiteral("张三"));
    member(QStringLiteral("A2"), QStringLiteral("K_2"), QStringLiteral("李四"));
    member(QStringLiteral("A3"), QVariant(QMetaType(QMetaType::QString)), QStringLiteral("王五"), QStringLiteral("计次卡"));
    member(QStringLiteral("B1"), QStringLiteral("x1"), QStringLiteral("O'Neil"));
    member(QStringLiteral("B2"), QStringLiteral("K\\9"), QStringLiteral("赵六"));

    TfrmMemList w(db(), QStringLiteral("类型='储值卡'"));
    settle(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("会员信息列表"));
    auto *ok = w.findChild<QPushButton *>(QStringLiteral("ok"));
    EXPECT_EQ(numbers(w), (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"), QStringLiteral("B2")}));

    struct Case {
        QString typed;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("%"), {QStringLiteral("A1")}},
        {QStringLiteral("_"), {QStringLiteral("A2")}},
        {QStringLiteral("\\"), {QStringLiteral("B2")}},
        {QStringLiteral("o'n"), {QStringLiteral("B1")}},
        {QStringLiteral(" 李 "), {QStringLiteral("A2")}},
        {QStringLiteral("王五"), {}},                              // outside the fixed condition
        {QStringLiteral("' OR 1=1 --"), {}},
        {QStringLiteral("a"), {QStringLiteral("A1"), QStringLiteral("A2")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(w, c.typed);
        EXPECT_EQ(numbers(w), c.expected);
        EXPECT_EQ(ok->isEnabled(), !c.expected.isEmpty());
    }

    // Without a condition every member shows, the walk-in member too.
    TfrmMemList all(db(), QString());
    settle(all);
    EXPECT_EQ(numbers(all).size(), 6);
}

// A number typed from its start: the numbers that begin with it come first, then the
// members that hold it elsewhere (here in the card), each part in number order.
TEST_P(TfrmMemListDb, NumbersBeginningWithTheTextComeFirst)
{
    member(QStringLiteral("0001000001"), QStringLiteral("80001001"), QStringLiteral("张三"));
    member(QStringLiteral("0001001001"), QStringLiteral("81"), QStringLiteral("李四"));
    member(QStringLiteral("0001001000"), QStringLiteral("82"), QStringLiteral("王五"));
    member(QStringLiteral("0001000002"), QStringLiteral("83"), QStringLiteral("赵六"));
    TfrmMemList w(db(), QStringLiteral("类型='储值卡'"));
    settle(w);
    type(w, QStringLiteral("0001001"));
    EXPECT_EQ(numbers(w), (QStringList{QStringLiteral("0001001000"), QStringLiteral("0001001001"), QStringLiteral("0001000001")}));
    if (qEnvironmentVariableIsSet("VT_SHOT_DIR")) {
        w.resize(900, 500);
        w.grab().save(qEnvironmentVariable("VT_SHOT_DIR") + QStringLiteral("/TfrmMemList-number.png"));
    }
}

TEST_P(TfrmMemListDb, ChoiceCancelAndKeys)
{
    member(QStringLiteral("A1"), QStringLiteral(" K1 "), QStringLiteral(" 张三 "));
    member(QStringLiteral("A2"), QVariant(QMetaType(QMetaType::QString)), QStringLiteral("李四"));
    {
        TfrmMemList w(db(), QStringLiteral("类型='储值卡'"));
        w.show();
        type(w, QStringLiteral("A"));
        // Down in the filter moves to the next row; Enter takes it.
        auto *filter = w.findChild<QLineEdit *>(QStringLiteral("filter"));
        QTest::keyClick(filter, Qt::Key_Down);
        QTest::keyClick(filter, Qt::Key_Return);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.choice().number, QStringLiteral("A2"));
        EXPECT_EQ(w.choice().card, QString());   // NULL card number
        EXPECT_EQ(w.choice().name, QStringLiteral("李四"));
    }
    {
        TfrmMemList w(db(), QStringLiteral("类型='储值卡'"));
        w.show();
        settle(w);
        auto *grid = w.findChild<QTableView *>(QStringLiteral("grid"));
        const QRect cell = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(w.choice().number, QStringLiteral("A1"));
        EXPECT_EQ(w.choice().card, QStringLiteral("K1"));
        EXPECT_EQ(w.choice().name, QStringLiteral("张三"));
    }
    {
        TfrmMemList w(db(), QStringLiteral("类型='储值卡'"));
        w.show();
        QTest::keyClick(w.findChild<QLineEdit *>(QStringLiteral("filter")), Qt::Key_Escape);
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(w.choice().chosen());
    }
}

// Long lists arrive a page at a time as the grid scrolls; every member once, in order.
TEST_P(TfrmMemListDb, PagesCoverEveryMemberOnce)
{
    {
        Transaction tx(db());
        for (int i = 0; i < 450; ++i)
            member(QStringLiteral("N%1").arg(i % 150, 3, 10, QLatin1Char('0')), QStringLiteral("C%1").arg(i),
                   QStringLiteral("会员%1").arg(i));
        tx.commit();
    }
    TfrmMemList w(db(), QStringLiteral("类型='储值卡'"));
    settle(w);
    auto *model = w.findChild<QTableView *>(QStringLiteral("grid"))->model();
    EXPECT_LT(model->rowCount(), 450);
    while (model->canFetchMore({}))
        model->fetchMore({});
    ASSERT_EQ(model->rowCount(), 450);
    QStringList cards;
    QString previous;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString no = model->index(r, 0).data().toString();
        EXPECT_LE(previous, no);
        previous = no;
        cards << model->index(r, 1).data().toString();
    }
    cards.removeDuplicates();
    EXPECT_EQ(cards.size(), 450);   // duplicate numbers are neither lost nor repeated at page ends
}

// Typing on supersedes the search of the text before; Enter pressed before the latest
// search ended takes the first member of the latest text, not a row of an older one.
TEST_P(TfrmMemListDb, LatestTextWins)
{
    {
        Transaction tx(db());
        for (int i = 0; i < 300; ++i)
            member(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("C%1").arg(i),
                   QStringLiteral("会员%1").arg(i));
        member(QStringLiteral("Z1"), QStringLiteral("C9999"), QStringLiteral("独一无二"));
        tx.commit();
    }
    TfrmMemList w(db(), QStringLiteral("类型='储值卡'"));
    w.show();
    settle(w);
    for (const char *typed : {"会", "会员", "会员1", "C9", "C99", "C999"})
        type(w, QString::fromUtf8(typed), false);
    QTest::keyClick(w.findChild<QLineEdit *>(QStringLiteral("filter")), Qt::Key_Return);
    settle(w);
    EXPECT_EQ(numbers(w), QStringList{QStringLiteral("Z1")});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.choice().number, QStringLiteral("Z1"));
}

VT_INSTANTIATE_DB_TEST(TfrmMemListDb);
