#include "stock/GoodsFixture.h"
#include "stock/TfrmLabelDesign.h"
#include "stock/TfrmLabelPreview.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include "widgets/OnModal.h"
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;
using namespace vt::test;

namespace {

class TfrmLabelPreviewDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addGoods(db(), {QStringLiteral("0010001"), QStringLiteral("可口可乐"), QStringLiteral("6901234567892")});
        addGoods(db(), {QStringLiteral("0010002"), QStringLiteral("进口糖果"), QStringLiteral("糖果A")});
        addGoods(db(), {QStringLiteral("0010003"), QStringLiteral("面包"), QString()});
    }
    QString paramDir() { return dm().folder().paramDir(); }
};

// The labels follow the numbers given (twice given, twice printed; unknown, none); a code
// Code 128 cannot carry is named once when the preview opens, and the rest still print.
TEST_P(TfrmLabelPreviewDb, LabelsOfTheGivenGoodsAndRefusedCodesNamed)
{
    ui::MessageRecorder messages;
    TfrmLabelPreview w(dm(), {QStringLiteral("0010002"), QStringLiteral("0010001"), QStringLiteral("NOSUCH"), QStringLiteral("0010001"),
                              QStringLiteral("0010003")});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品标签打印预览"));
    EXPECT_EQ(w.labelCount(), 4);
    w.show();
    QTRY_COMPARE(int(messages.count()), 1);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("商品0010002"))) << messages.lastText().toStdString();
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("Code 128无法表示"))) << messages.lastText().toStdString();

    QTemporaryDir dir;
    QString err;
    ASSERT_TRUE(w.savePdf(dir.filePath(QStringLiteral("l.pdf")), &err)) << err.toStdString();
    QFile f(dir.filePath(QStringLiteral("l.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

// The designer saves what the operator set, refuses a grid wider than the paper, and the
// preview picks the saved layout up.
TEST_P(TfrmLabelPreviewDb, DesignerSavesTheLayoutThePreviewUses)
{
    ui::MessageRecorder messages;
    {
        TfrmLabelDesign d(dm());
        d.findChild<QSpinBox *>(QStringLiteral("columns"))->setValue(4);   // 4 × 63.5 mm do not fit on A4
        EXPECT_FALSE(d.save());
        EXPECT_TRUE(messages.lastText().contains(QStringLiteral("超出了纸张的宽度"))) << messages.lastText().toStdString();
        EXPECT_FALSE(QFile::exists(labelLayoutFile(paramDir())));

        d.findChild<QDoubleSpinBox *>(QStringLiteral("labelWidth"))->setValue(48);
        d.findChild<QDoubleSpinBox *>(QStringLiteral("barcodeWidth"))->setValue(44);
        d.findChild<QDoubleSpinBox *>(QStringLiteral("gapX"))->setValue(1);
        EXPECT_TRUE(d.save()) << messages.lastText().toStdString();
    }
    const LabelLayout saved = loadLabelLayout(paramDir());
    EXPECT_EQ(saved.columns, 4);
    EXPECT_DOUBLE_EQ(saved.labelWidth, 48);

    TfrmLabelPreview w(dm(), {QStringLiteral("0010001")});
    EXPECT_EQ(w.layout().columns, 4);

    // The preview's own 设计标签 button opens the designer; cancelling it changes nothing.
    onModal<TfrmLabelDesign>([](TfrmLabelDesign *d) {
        d->findChild<QSpinBox *>(QStringLiteral("columns"))->setValue(2);
        d->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    w.findChild<QPushButton *>(QStringLiteral("btnDesign"))->click();
    EXPECT_EQ(loadLabelLayout(paramDir()).columns, 4);
    EXPECT_EQ(w.layout().columns, 4);
}

VT_INSTANTIATE_DB_TEST(TfrmLabelPreviewDb);

} // namespace
