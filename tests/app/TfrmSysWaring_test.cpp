/*
 * Checks, on every database kind the test is instantiated for, that the debt and low-balance tabs
 * of the warning window put the balance column in view. The column must sit inside the viewport,
 * show two decimals and be right-aligned. Two stored-value members are inserted below a 50.00
 * limit, one of them in debt.
 */
#include "app/Parameters.h"
#include "app/TfrmSysWaring.h"
#include "framework/widgets/GridFormat.h"
#include "support/TestDb.h"
#include <QCoreApplication>
#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

using namespace vt;

namespace {
class TfrmSysWaringDb : public test::DbTest {};
}

TEST_P(TfrmSysWaringDb, WarningTabsShowTheReasonInView)
{
    TDM &dm = this->dm();
    LoadParameters(dm);
    // 5000 cents is a 50.00 limit, so balances of 35 and -20 both count as low, and -20 is also a
    // debt.
    dm.params.余额提醒限值 = Money::fromCents(5000);
    dm.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态,卡内金额,积分,积分余数) "
                               "VALUES ('M1','K1','李四','储值卡','生效中',35,0,0), ('M2','K2','王五','储值卡','生效中',-20,0,0)"));
    TfrmSysWaring w(dm, false);
    w.show();
    // Lets queued work such as loading the models and laying out the tabs finish before the views
    // are inspected.
    QCoreApplication::processEvents();
    // Debt and low balance: the balance is in view beside the member, as money.
    for (const QString &tab : {QStringLiteral(">欠款会员信息<"), QStringLiteral(">储值卡余额不足<")}) {
        SCOPED_TRACE(tab.toStdString());
        int index = -1;
        for (int i = 0; i < w.tabs()->count(); ++i)
            if (w.tabs()->tabText(i) == tab)
                index = i;
        ASSERT_GE(index, 0);
        w.tabs()->setCurrentIndex(index);
        QCoreApplication::processEvents();
        auto *view = qobject_cast<QTableView *>(w.tabs()->currentWidget());
        ASSERT_NE(view, nullptr);
        ASSERT_GT(view->model()->rowCount(), 0);
        const int balance = static_cast<QSqlQueryModel *>(view->model())->record().indexOf(QStringLiteral("卡内金额"));
        ASSERT_GE(balance, 0);
        // The column's start must not be scrolled off to the left, and its end must fit inside the
        // viewport width.
        const int x = view->horizontalHeader()->sectionViewportPosition(balance);
        EXPECT_GE(x, 0);
        EXPECT_LE(x + view->columnWidth(balance), view->viewport()->width());
        const ui::CellLook look = ui::gridCell(view, 0, balance);
        // Row 0 may be either member, depending on the tab's ordering, so either formatted balance
        // is accepted.
        EXPECT_TRUE(look.text == QStringLiteral("35.00") || look.text == QStringLiteral("-20.00")) << look.text.toStdString();
        EXPECT_EQ(look.alignment, int(Qt::AlignRight | Qt::AlignVCenter));
    }
}

VT_INSTANTIATE_DB_TEST(TfrmSysWaringDb);
