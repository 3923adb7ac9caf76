/*
 * Tests the Excel export choice dialog and the Excel import dialog by driving their widgets and
 * checking what the user would see. The export tests use a shared three-column sample. A test-side
 * function replaces each modal step: the choice dialog, the save-file picker and the open-file
 * picker are set through static hooks. A Hooks guard clears those hooks when the test ends.
 * MessageRecorder captures each message box and answers queued questions, so dialogs never wait
 * for a user. The import test runs once per database kind: it exports a file first, then imports
 * it through the dialog into 供应商档案.
 */
#include "framework/ExcelImport.h"
#include "framework/ExcelReader.h"
#include "framework/TfrmExcelItem.h"
#include "framework/TfrmExcelToDataDialog.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// The Chinese names are written as narrow UTF-8 literals, so each must go through fromUtf8 to
// compare equal to the dialog's texts.
QString S(const char *s) { return QString::fromUtf8(s); }

ListRowSource sample()
{
    // The second column has a caption, 商品名称, that differs from its field name 名称. The export list
    // shows the caption while chosenFields returns field names. The third column is Money, with
    // one double and one integer value.
    return ListRowSource({{S("编号"), {}, ExcelKind::Text}, {S("名称"), S("商品名称"), ExcelKind::Text},
                          {S("零售价"), {}, ExcelKind::Money}},
                         {{QStringLiteral("1"), S("茶"), QVariant(2.5)}, {QStringLiteral("2"), S("咖啡"), QVariant(3)}});
}

// The hooks are static, so one left set would leak into later tests. The destructor resets all
// three to empty functions even when an ASSERT leaves the test early.
struct Hooks {
    ~Hooks()
    {
        TfrmExcelItem::setChoiceHook({});
        TfrmExcelItem::setSaveFileHook({});
        TfrmExcelToDataDialog::setOpenFileHook({});
    }
};

} // namespace

TEST(TfrmExcelItem, FieldChoiceButtonsOrderAndEmptyChoice)
{
    ListRowSource src = sample();
    TfrmExcelItem dlg(src.columns());
    EXPECT_EQ(dlg.windowTitle(), S("Excel - 导出模式及项目选择"));
    EXPECT_EQ(dlg.itemList()->item(1)->text(), S("商品名称"));
    EXPECT_EQ(dlg.chosenFields(), (QStringList{S("编号"), S("名称"), S("零售价")}));
    EXPECT_TRUE(dlg.newFileButton()->isChecked());

    // "None" unchecks every item. OK then gives exactly one critical kNothingChosen message and
    // leaves the dialog unaccepted, with result 0.
    QTest::mouseClick(dlg.noneButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.chosenFields().isEmpty());
    ui::MessageRecorder rec;
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.lastText(), excelmsg::kNothingChosen);
    EXPECT_EQ(rec.entries().back().icon, QMessageBox::Critical);
    EXPECT_EQ(dlg.result(), 0);

    // With only item 0 checked, invert unchecks 编号 and checks the other two, giving 名称 and 零售价.
    dlg.itemList()->item(0)->setCheckState(Qt::Checked);
    QTest::mouseClick(dlg.invertButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.chosenFields(), (QStringList{S("名称"), S("零售价")}));
    // Moving row 2 up puts 零售价 before 名称. chosenFields follows the list's current order, not the
    // column order of the source.
    dlg.itemList()->setCurrentRow(2);
    QTest::mouseClick(dlg.upButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.chosenFields(), (QStringList{S("零售价"), S("名称")}));
    // "All" checks every item but keeps the reordered list, so 编号 comes first and the moved pair
    // stays swapped.
    QTest::mouseClick(dlg.allButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.chosenFields(), (QStringList{S("编号"), S("零售价"), S("名称")}));
    dlg.existingFileButton()->setChecked(true);
    EXPECT_TRUE(dlg.appendToExisting());
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
}

TEST(TfrmExcelItem, RunExportAsksBeforeOverwritingAndFallsBackToANewFile)
{
    Hooks hooks;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    QString proposed;
    // The hook records the name the dialog proposes and returns the temporary path, so nothing is
    // written outside the QTemporaryDir.
    TfrmExcelItem::setSaveFileHook([&](const QString &p) { proposed = p; return file; });
    // This runs instead of showing the dialog. It drops 编号 and asks to append to out.xlsx, which
    // does not exist yet. Returning true counts as the user pressing OK.
    TfrmExcelItem::setChoiceHook([](TfrmExcelItem &d) {
        d.itemList()->item(0)->setCheckState(Qt::Unchecked);
        d.existingFileButton()->setChecked(true);   // the file is not there yet
        return true;
    });
    ListRowSource src = sample();
    ui::MessageRecorder rec;
    // The proposed name is derived from the title 商品档案 through DefaultExcelFileName.
    ASSERT_TRUE(TfrmExcelItem::runExport(nullptr, src, {true, {}, S("商品档案")}));
    EXPECT_EQ(proposed, DefaultExcelFileName(S("商品档案")));
    // Appending to a missing file yields one kNoFileToAppend message, and the export still goes on
    // into a new file.
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.lastText(), excelmsg::kNoFileToAppend);
    auto wb = ExcelWorkbook::open(file);
    ASSERT_TRUE(wb);
    ASSERT_TRUE(wb->openSheet(0));
    ExcelRow row;
    ASSERT_TRUE(wb->nextRow(row));
    // Only two columns are written because 编号 was unchecked. The header cell carries the caption
    // 商品名称, not the field name.
    ASSERT_EQ(row.cells.size(), 2);
    EXPECT_EQ(row.cells.at(0).text, S("商品名称"));

    // New-file mode onto the existing file: "否" keeps it as it was.
    TfrmExcelItem::setChoiceHook([](TfrmExcelItem &) { return true; });
    // The file's bytes are captured so the refused overwrite can be shown to leave it
    // byte-for-byte unchanged.
    const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    rec.clear();
    // The queued No answers the overwrite question. runExport then returns false without touching
    // the file.
    rec.queue(ui::Answer::No);
    EXPECT_FALSE(TfrmExcelItem::runExport(nullptr, src, {true, {}, S("商品档案")}));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.lastText(), excelmsg::kOverwrite);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

class TfrmExcelToDataDialogDb : public test::DbTest {};

TEST_P(TfrmExcelToDataDialogDb, ImportsThroughTheDialog)
{
    Hooks hooks;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("in.xlsx"));
    // The supplier name contains both a double and a single quote, so the import must keep quoting
    // intact all the way into the table.
    ListRowSource src({{S("名称"), {}, ExcelKind::Text}, {S("地址"), {}, ExcelKind::Text}, {S("电话"), {}, ExcelKind::Text}},
                      {{S("华南\"供应'商"), S("广州"), QStringLiteral("020-1")}});
    ExcelExportOptions o;
    o.fileName = file;
    o.title = S("供应商");
    // The exported sheet is named after the title, which is why the sheet box later shows 供应商.
    ASSERT_TRUE(ExportToExcel(src, o).ok);

    ExcelImportSettings s;
    s.table = S("供应商档案");
    s.requiredFields = QStringList{S("名称")};
    s.excludedFields = QStringList{QStringLiteral("ID")};
    s.defaultKeyFields = QStringList{S("名称")};
    // Each import writes through this callback into the operation log; the last check counts
    // exactly one [Excel导入] entry.
    TfrmExcelToDataDialog dlg(db(), s, [this](const QString &text) { dm().WriteOperationLog(text); });
    EXPECT_EQ(dlg.windowTitle(), S("Excel导入"));

    ui::MessageRecorder rec;
    // OK before any file is chosen reports kNoSheet.
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(rec.lastText(), importmsg::kNoSheet);

    // A path that does not exist is reported as kUnreadable instead of filling the sheet box.
    TfrmExcelToDataDialog::setOpenFileHook([&] { return dir.filePath(QStringLiteral("missing.xlsx")); });
    QTest::mouseClick(dlg.browseButton(), Qt::LeftButton);
    EXPECT_EQ(rec.lastText(), importmsg::kUnreadable);

    TfrmExcelToDataDialog::setOpenFileHook([&] { return file; });
    QTest::mouseClick(dlg.browseButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.sheetBox()->currentText(), S("供应商"));
    // There is one mapping row per source column: 名称, 地址 and 电话.
    ASSERT_EQ(dlg.mappingTable()->rowCount(), 3);
    // 电话 has no column of that name: it is sent to 联系电话 by hand.
    auto *phone = qobject_cast<QComboBox *>(dlg.mappingTable()->cellWidget(2, 1));
    ASSERT_TRUE(phone);
    // Index 0 is where a source column with no target column of the same name starts.
    EXPECT_EQ(phone->currentIndex(), 0);
    phone->setCurrentIndex(phone->findData(S("联系电话")));

    // Mode button 1 needs key fields, so clearing every key makes OK stop with kChooseKeys.
    dlg.modeGroup()->button(1)->setChecked(true);
    for (int i = 0; i < dlg.keyList()->count(); ++i)
        dlg.keyList()->item(i)->setCheckState(Qt::Unchecked);
    rec.clear();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(rec.lastText(), importmsg::kChooseKeys);

    // With 名称 as the key, the import completes with a single kDone message. The phone number lands
    // in 联系电话 through the manual mapping.
    dlg.keyList()->findItems(S("名称"), Qt::MatchExactly).constFirst()->setCheckState(Qt::Checked);
    rec.clear();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.lastText(), importmsg::kDone);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(db().scalar(S("SELECT 联系电话 FROM 供应商档案 WHERE 名称=?"), {S("华南\"供应'商")}).toString(), QStringLiteral("020-1"));
    EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 操作日志 WHERE 事件 LIKE ?"), {S("[Excel导入]%")}).toInt(), 1);
}

VT_INSTANTIATE_DB_TEST(TfrmExcelToDataDialogDb);
