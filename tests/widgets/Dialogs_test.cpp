// Dialogs no menu command opens by itself: Qt's own (file, print, calendar, the text
// fields' menu, message box buttons) and the program's inner dialogs (query, Excel, member
// editor). They speak Chinese whatever the system locale, fit a 1366×768 screen, and give
// each Alt key to one control.
#include "WindowChecks.h"
#include "app/widgets/AppLook.h"
#include "framework/ExcelSource.h"
#include "framework/QueryCondition.h"
#include "framework/TfrmExcelItem.h"
#include "framework/TfrmFind_Multi.h"
#include "framework/TfrmFind_Single.h"
#include "framework/widgets/Messages.h"
#include "app/TfrmConf.h"
#include "app/TfrmDatabaseTool.h"
#include "app/TfrmLogin.h"
#include "app/TfrmSysExit.h"
#include "app/TfrmSysHandup.h"
#include "app/TfrmUserSn.h"
#include "devices/TfrmPrinterList.h"
#include "framework/ReportLayout.h"
#include "framework/report/TfrmReportDesign.h"
#include "framework/report/TfrmReportPreview.h"
#include "members/TfrmMemInfo.h"
#include "stock/TfrmInfoSel.h"
#include "stock/TfrmLabelDesign.h"
#include "stock/TfrmLabelPreview.h"
#include "stock/TfrmSpInfo.h"
#include "members/TfrmMemList.h"
#include "members/TfrmMemSn.h"
#include "members/TfrmShopList.h"
#include "support/TestDb.h"
#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace vt;

namespace {

// The texts holding English words, joined for the failure message.
std::string english(const QStringList &texts)
{
    // Collects the texts in which englishWords finds anything. An empty result means the check
    // passed, and a failure message shows the offending texts.
    QStringList out;
    for (const QString &t : texts)
        if (!test::englishWords(t).isEmpty())
            out << t;
    return out.join(QStringLiteral(" | ")).toStdString();
}

std::string joined(const QStringList &l)
{
    // Joins a check's findings for the failure message; an empty string means there were none.
    return l.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

TEST(QtDialogs, SpeakChinese)
{
    // Qt's built-in dialogs need the zh_CN catalogue to show Chinese, so the message names the
    // package when the catalogue is missing.
    EXPECT_TRUE(ui::chineseTranslationLoaded()) << "qt6-translations-l10n (qtbase_zh_CN) is missing";
    QTemporaryDir dir;

    // Open and save modes show different buttons and labels, so both modes are checked.
    for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        QFileDialog files(nullptr, QStringLiteral("EXCEL文件保存路径"), dir.path(), QStringLiteral("EXCEL文件(*.xls *.xlsx)"));
        files.setAcceptMode(mode);
        files.show();
        // processEvents lets the dialog finish building and laying out before its texts are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(english(test::visibleTexts(&files)), "") << "file dialog, mode " << int(mode);
    }

    QLineEdit edit;
    edit.setText(QStringLiteral("测试"));
    // createStandardContextMenu hands the menu to the caller, so a unique_ptr holds and deletes
    // it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    EXPECT_EQ(english(test::visibleTexts(menu.get())), "");

    // The calendar of every date field: month, year and day names.
    QCalendarWidget calendar;
    calendar.show();
    QStringList calendarTexts = test::visibleTexts(&calendar);
    // The month and year are shown on tool buttons, so their texts are read directly as well.
    for (QToolButton *b : calendar.findChildren<QToolButton *>())
        calendarTexts << b->text();
    // The day names are read from row 0 of the calendar's table model, one per column.
    if (auto *days = calendar.findChild<QTableView *>())
        for (int c = 0; c < days->model()->columnCount(); ++c)
            calendarTexts << days->model()->index(0, c).data().toString();
    EXPECT_EQ(english(calendarTexts), "");

    // Four standard buttons, so each button's translated caption is checked.
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("确定吗？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    box.show();
    EXPECT_EQ(english(test::visibleTexts(&box)), "");

    QPrinter printer;
    QPrintDialog print(&printer);
    print.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(english(test::visibleTexts(&print)), "");
}

TEST(InnerDialogs, FitSpeakChineseAndOwnTheirAltKeys)
{
    // The module is declared before the dialogs vector, so the vector is destroyed first. The
    // dialogs go while the database and data module they refer to still exist.
    test::TestModule module(DbKind::Sqlite);
    const Database &db = module.db();
    QueryDialogOptions options;
    options.source = QStringLiteral("会员档案");
    options.excludedFields = {QStringLiteral("ID"), QStringLiteral("IMAGE"), QStringLiteral("密码")};  // as the list offers them
    const QList<QueryField> fields = queryFields(db, options.source, false, options.excludedFields);

    // Its columns feed the Excel column dialog below.
    SqlRowSource rows(db, QStringLiteral("SELECT * FROM 会员档案"));
    // Each dialog lives until the end of the test. They are shown one after another and not closed
    // in between.
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.emplace_back(new TfrmFind_Single(db, options, fields));
    dialogs.emplace_back(new TfrmFind_Multi(db, options, fields));
    dialogs.emplace_back(new TfrmExcelItem(rows.columns()));
    dialogs.emplace_back(new TfrmMemInfo(*module.dm));
    dialogs.emplace_back(new TfrmMemList(db, QString()));
    dialogs.emplace_back(new TfrmShopList(db));
    dialogs.emplace_back(new TfrmMemSn);
    dialogs.emplace_back(new TfrmLogin(*module.dm));
    dialogs.emplace_back(new TfrmSysExit(*module.dm));
    dialogs.emplace_back(new TfrmSysHandup(*module.dm));
    dialogs.emplace_back(new TfrmConf(*module.dm));
    dialogs.emplace_back(new TfrmUserSn(*module.dm));
    dialogs.emplace_back(new TfrmDatabaseTool(module.dm->folder().root()));
    dialogs.emplace_back(new TfrmPrinterList({QStringLiteral("前台打印机")}));
    dialogs.emplace_back(new TfrmSpInfo(*module.dm));
    dialogs.emplace_back(new TfrmInfoSel(*module.dm, GoodsQuery(), TfrmInfoSel::Selection::Multiple));
    dialogs.emplace_back(new TfrmLabelDesign(*module.dm));
    dialogs.emplace_back(new TfrmLabelPreview(*module.dm, {}));
    const ReportLayout layout = ReportLayout::defaultFor(QStringLiteral("会员信息"), QStringLiteral("会员信息"),
                                                        QStringLiteral("会员档案"), {QStringLiteral("编号"), QStringLiteral("卡内金额")});
    dialogs.emplace_back(new TfrmReportDesign(layout));
    // The lambda captures db by reference, which holds because the module outlives every dialog.
    dialogs.emplace_back(new TfrmReportPreview(module.dm->folder().paramDir(), layout, [&db] {
        return ReportRowSource::fromSql(db, QStringLiteral("SELECT 编号,卡内金额 FROM 会员档案"));
    }));
    for (const auto &d : dialogs) {
        // Each failure is labelled with the title of the dialog being checked.
        SCOPED_TRACE(d->windowTitle().toStdString());
        d->show();
        QCoreApplication::processEvents();
        // Frame geometry includes the title bar, so the whole window must fit a 1366×768 screen.
        EXPECT_LE(d->frameGeometry().width(), 1366);
        EXPECT_LE(d->frameGeometry().height(), 768);
        EXPECT_EQ(joined(test::clippedButtons(d.get())), "");
        EXPECT_EQ(joined(test::duplicateMnemonics(d.get())), "");
        EXPECT_EQ(english(test::visibleTexts(d.get())), "");
    }
}

TEST(MessageBoxes, ShowTheirWholeCaption)
{
    const QString caption = QStringLiteral("会员卡到期日期不能为空，请您重新输入");
    const auto box = ui::makeMessageBox(nullptr, QMessageBox::Critical, caption, QStringLiteral("否"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    box->show();
    QCoreApplication::processEvents();
    // The caption and the title bar's icon and buttons.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(caption) + 100);
    EXPECT_EQ(english(test::visibleTexts(box.get())), "");
}
