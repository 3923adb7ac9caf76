/*
 * Exercises the multi-condition query dialog and the QueryDialog entry point through their named
 * child widgets. The database is SQLite with four member rows. The fixture lists the fields of
 * 会员档案 without ID. Helpers add a field by double-clicking the FItem list, type Chinese as
 * input-method commits and click buttons by object name. Every condition a dialog returns is run
 * back through members(), which checks the member numbers it actually selects. The last test
 * scripts a chain of modal dialogs with single-shot timers, because QueryDialog blocks until its
 * dialog closes.
 */
#include "framework/TfrmFind_Multi.h"
#include "framework/TfrmFind_Single.h"
#include "framework/TfrmQueryDialog.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class FindMultiWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = std::make_unique<test::TestModule>(DbKind::Sqlite);
        Database &db = m_module->db();
        // The rows are chosen so conditions split them. 张 starts 张三 and 张四 and ends 李张, and 王五
        // lacks it. 1002 is the only 打折卡. 1001 and 1002 share the birthday 05-20, while 1004's
        // 05-21 is a near miss.
        const char *rows[][4] = {
            {"1001", "张三", "储值卡", "1990-05-20"}, {"1002", "张四", "打折卡", "1985-05-20"},
            {"1003", "李张", "储值卡", "1990-06-20"}, {"1004", "王五", "储值卡", "1991-05-21"},
        };
        for (const auto &r : rows)
            db.run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,出生日期,状态) VALUES (?,?,?,?,'生效中')"),
                   {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), QString::fromUtf8(r[3])});
        m_options.source = QStringLiteral("会员档案");
        m_options.excludedFields = QStringList{QStringLiteral("ID")};
        m_fields = queryFields(db, m_options.source, false, m_options.excludedFields);
    }

    Database &db() { return m_module->db(); }
    // The condition is appended after a fixed AND, so it must be a complete boolean expression.
    // Results come back sorted by 编号 so lists compare directly.
    QStringList members(const QString &condition)
    {
        QStringList out;
        QSqlQuery q = db().run(QStringLiteral("SELECT 编号 FROM 会员档案 WHERE 编号 LIKE '10%' AND ") + condition +
                               QStringLiteral(" ORDER BY 编号"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    static void addByDoubleClick(QDialog &d, const QString &field)
    {
        // Lookups go by object name, so the helper fails if the dialog renames FItem.
        auto *list = d.findChild<QListWidget *>(QStringLiteral("FItem"));
        ASSERT_NE(list, nullptr);
        const auto items = list->findItems(field, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << field.toStdString();
        // visualItemRect only gives a clickable point for an item in view, hence the scroll first.
        list->scrollToItem(items[0]);
        const QPoint at = list->visualItemRect(items[0]).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Chinese arrives as an input method's commit, as from fcitx or ibus.
    static void typeChinese(QWidget *w, const QString &text)
    {
        // Chinese cannot be produced by key clicks. An event carrying only a commit string inserts
        // its text as a finished composition would.
        ASSERT_NE(w, nullptr);
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(w, &e);
    }
    static void click(QDialog &d, const char *name)
    {
        // Looking up QAbstractButton lets the same helper click push buttons and tool buttons
        // alike.
        auto *b = d.findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::unique_ptr<test::TestModule> m_module;
    QueryDialogOptions m_options;
    QList<QueryField> m_fields;
};

} // namespace

TEST_F(FindMultiWindow, TwoRowsWithBracketsThroughTheWidgets)
{
    ui::MessageRecorder messages;
    TfrmFind_Multi d(db(), m_options, m_fields);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("多项查询"));

    // The first row becomes 姓名 包含 张. The value box edits whichever row was added last.
    addByDoubleClick(d, QStringLiteral("姓名"));
    auto *op = d.findChild<QComboBox *>(QStringLiteral("cbOperator1"));
    ASSERT_NE(op, nullptr);
    op->setCurrentText(QStringLiteral("包含"));
    auto *value = d.findChild<QLineEdit *>(QStringLiteral("edValue"));
    typeChinese(value, QStringLiteral("张"));

    // The second row is joined by the default connector 并且, shown in the expression as [1] <并且>
    // [2].
    addByDoubleClick(d, QStringLiteral("类型"));
    typeChinese(value, QStringLiteral("储值卡"));

    auto *expr = d.findChild<QLineEdit *>(QStringLiteral("edExpression"));
    EXPECT_EQ(expr->text(), QStringLiteral("[1] <并且> [2]"));
    // an unbalanced expression keeps the dialog open with the message
    expr->setCursorPosition(0);
    click(d, "btnOpen");
    click(d, "btnOk");
    ASSERT_EQ(messages.count(), 1u);
    EXPECT_EQ(messages.lastText(), queryMessages::Parentheses);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(expr->hasFocus());

    // end(false) moves the cursor to the end without selecting, so btnClose appends the closing
    // bracket.
    expr->end(false);
    click(d, "btnClose");
    EXPECT_EQ(expr->text(), QStringLiteral("([1] <并且> [2])"));
    click(d, "btnOk");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(messages.count(), 1u);
    // 包含 becomes LIKE '%张%' and 并且 becomes AND. This picks 1001 and 1003: 1002 is a 打折卡 and 1004's
    // name has no 张.
    EXPECT_EQ(d.queryResult().condition, QStringLiteral("(姓名 LIKE '%张%' AND 类型='储值卡')"));
    EXPECT_EQ(members(d.queryResult().condition), (QStringList{"1001", "1003"}));
}

TEST_F(FindMultiWindow, ConnectorDeleteAndDateFormat)
{
    // The base condition is joined after the user's bracketed expression as ") And (...)".
    m_options.baseCondition = QStringLiteral("状态='生效中'");
    TfrmFind_Multi d(db(), m_options, m_fields);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));

    addByDoubleClick(d, QStringLiteral("类型"));
    addByDoubleClick(d, QStringLiteral("出生日期"));
    addByDoubleClick(d, QStringLiteral("姓名"));
    auto *expr = d.findChild<QLineEdit *>(QStringLiteral("edExpression"));
    auto *conn3 = d.findChild<QComboBox *>(QStringLiteral("cbConnector3"));
    ASSERT_NE(conn3, nullptr);
    // cbConnector3 is the connector in front of row 3. Setting it to 或者 changes only the second
    // join.
    conn3->setCurrentText(connectors::Or);
    EXPECT_EQ(expr->text(), QStringLiteral("[1] <并且> [2] <或者> [3]"));

    // Delete on the first row: the others move up, the expression follows
    auto *grid = d.findChild<QTableWidget *>(QStringLiteral("grid"));
    // Delete on row 0 removes that row. 出生日期 moves up, loses its connector, and the placeholders
    // renumber to [1] <或者> [2].
    grid->setCurrentCell(0, 4);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_EQ(d.rows().size(), 2);
    EXPECT_EQ(d.rows()[0].field, QStringLiteral("出生日期"));
    EXPECT_TRUE(d.rows()[0].connector.isEmpty());
    EXPECT_EQ(expr->text(), QStringLiteral("[1] <或者> [2]"));

    // 出生日期 by month and day through the 格式 menu
    grid->setCurrentCell(0, 4);
    auto *format = d.findChild<QToolButton *>(QStringLiteral("btnFormat"));
    QAction *monthDay = nullptr;
    for (QAction *a : format->menu()->actions()) {
        if (a->text() == QStringLiteral("月日"))
            monthDay = a;
    }
    ASSERT_NE(monthDay, nullptr);
    monthDay->trigger();
    d.findChild<QDateEdit *>(QStringLiteral("dtValue"))->setDate(QDate(2020, 5, 20));
    EXPECT_EQ(grid->item(0, 4)->text(), QStringLiteral("05-20"));
    EXPECT_EQ(d.rows()[0].dateFormat, QStringLiteral("MM-dd"));

    // row 2 (姓名) with no value: NULL or empty names
    d.findChild<QCheckBox *>(QStringLiteral("chkFurther"))->setChecked(true);
    click(d, "btnOk");
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const QString cond = d.queryResult().condition;
    EXPECT_TRUE(cond.startsWith(QLatin1Char('('))) << cond.toStdString();
    EXPECT_TRUE(cond.endsWith(QStringLiteral(") And (状态='生效中')"))) << cond.toStdString();
    EXPECT_EQ(members(cond), (QStringList{"1001", "1002"}));
}

// The entry point: switch from the single dialog to the multi one and back, then a
// condition from the single dialog.
TEST_F(FindMultiWindow, QueryDialogSwitchesAndReturns)
{
    ui::MessageRecorder messages;
    m_options.single = true;
    QStringList seen;
    int step = 0;
    // The active modal dialog is polled every 10 ms because it exists only once QueryDialog's exec
    // is running. Each step records the title it saw.
    std::function<void()> act = [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(10, act);
            return;
        }
        seen << d->windowTitle();
        switch (step++) {
        case 0: // single → multi
        case 1: // multi → single
            // lblSwitch swaps between the single and multi dialogs. Two clicks return to the
            // single one, as the recorded titles show.
            QTest::mouseClick(d->findChild<QLabel *>(QStringLiteral("lblSwitch")), Qt::LeftButton);
            break;
        case 2: {
            auto *field = d->findChild<QComboBox *>(QStringLiteral("cbField"));
            // An unknown field on OK gives one UnknownField message and the dialog stays open. The
            // second OK, with 姓名 and 张, then succeeds.
            field->setCurrentText(QStringLiteral("不存在"));
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
            field->setCurrentText(QStringLiteral("姓名"));
            typeChinese(d->findChild<QLineEdit *>(QStringLiteral("edText")), QStringLiteral("张"));
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
            // Returning here without rescheduling ends the script once the dialog has been
            // accepted.
            return;
        }
        }
        QTimer::singleShot(10, act);
    };
    QTimer::singleShot(10, act);
    // single=true makes the entry point open the single dialog first.
    const auto r = QueryDialog(nullptr, db(), m_options);
    EXPECT_EQ(seen, (QStringList{"单项查询", "多项查询", "单项查询"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->condition, QStringLiteral("姓名 LIKE '%张%'"));
    EXPECT_FALSE(r->furtherFilter);
    ASSERT_EQ(messages.count(), 1u);
    EXPECT_EQ(messages.lastText(), queryMessages::UnknownField);

    // cancelled: nothing
    QTimer::singleShot(10, [] {
        // Cancel makes QueryDialog return an empty optional.
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    EXPECT_FALSE(QueryDialog(nullptr, db(), m_options).has_value());
}
