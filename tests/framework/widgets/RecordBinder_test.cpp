/*
 * Tests RecordBinder, which ties column names to form widgets. load() fills the widgets from a
 * QVariantMap row, collect() reads them back as typed values, and setReadOnly() switches editing
 * for all bound widgets at once. Form builds one widget of each supported kind and binds each to a
 * column. The load tests feed rows shaped as SQLite and PostgreSQL return them and expect
 * identical display and collected values. The remaining tests cover NullableDateEdit: clearing it
 * with Delete, stepping from an empty value, and passing over it with Tab, Shift+Tab and Enter
 * once EnterToNextControl is installed.
 */
#include "framework/widgets/RecordBinder.h"
#include "framework/widgets/FormHelpers.h"
#include <QApplication>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vt::ui;

namespace {

// The widgets are children of w, which deletes them. The pointer fields do not own anything.
// Because b is declared after w, it is destroyed before the widgets it refers to.
struct Form {
    Form()
    {
        name = new QLineEdit(&w);
        money = new QLineEdit(&w);
        shown = new QLineEdit(&w);
        type = new QComboBox(&w);
        type->addItems({QStringLiteral("储值卡"), QStringLiteral("计次卡")});
        sex = new QComboBox(&w);
        // The editable combo has no items, so a loaded value must be kept as typed text and not
        // picked from a list.
        sex->setEditable(true);
        date = new NullableDateEdit(&w);
        flag = new QCheckBox(&w);
        memo = new QPlainTextEdit(&w);
        b.bind(QStringLiteral("姓名"), name);
        // Money fields display two decimals: 12.5 or the text "12.50" both show as "12.50".
        b.bindMoney(QStringLiteral("办卡押金"), money);
        // With these options the field stays read-only throughout and is left out of collect().
        b.bind(QStringLiteral("积分"), shown, {true, false});
        b.bind(QStringLiteral("类型"), type);
        b.bind(QStringLiteral("性别"), sex);
        b.bind(QStringLiteral("到期日期"), date);
        b.bind(QStringLiteral("是否有期限限制"), flag);
        b.bind(QStringLiteral("备注"), memo);
    }
    QWidget w;
    RecordBinder b;
    QLineEdit *name, *money, *shown;
    QComboBox *type, *sex;
    NullableDateEdit *date;
    QCheckBox *flag;
    QPlainTextEdit *memo;
};

} // namespace

// Rows arrive as SQLite gives them (text dates, 0/1 flags, doubles) or as PostgreSQL does
// (QDate, bool, decimal text); both must show and come back the same way.
TEST(RecordBinder, LoadsBothDatabasesRowsAndCollectsTypedValues)
{
    struct Case {
        const char *db;
        QVariantMap row;
    };
    const Case cases[] = {
        {"sqlite", {{QStringLiteral("姓名"), QStringLiteral("张三")}, {QStringLiteral("办卡押金"), 12.5},
                    {QStringLiteral("积分"), 7}, {QStringLiteral("类型"), QStringLiteral("计次卡")},
                    {QStringLiteral("性别"), QStringLiteral("女")}, {QStringLiteral("到期日期"), QStringLiteral("2024-02-03")},
                    {QStringLiteral("是否有期限限制"), 1}, {QStringLiteral("备注"), QStringLiteral("a\nb")}}},
        {"postgres", {{QStringLiteral("姓名"), QStringLiteral("张三")}, {QStringLiteral("办卡押金"), QStringLiteral("12.50")},
                      {QStringLiteral("积分"), 7.0}, {QStringLiteral("类型"), QStringLiteral("计次卡")},
                      {QStringLiteral("性别"), QStringLiteral("女")}, {QStringLiteral("到期日期"), QDate(2024, 2, 3)},
                      {QStringLiteral("是否有期限限制"), true}, {QStringLiteral("备注"), QStringLiteral("a\nb")}}},
    };
    for (const Case &c : cases) {
        Form f;
        f.b.load(c.row);
        // The double 12.5 and the decimal text "12.50" both show as "12.50", and the integer 7 and
        // the double 7.0 both show as "7".
        EXPECT_EQ(f.money->text(), QStringLiteral("12.50")) << c.db;
        EXPECT_EQ(f.shown->text(), QStringLiteral("7")) << c.db;
        const QVariantMap out = f.b.collect();
        EXPECT_FALSE(out.contains(QStringLiteral("积分"))) << c.db;
        EXPECT_EQ(out.value(QStringLiteral("姓名")).toString(), QStringLiteral("张三")) << c.db;
        EXPECT_EQ(out.value(QStringLiteral("类型")).toString(), QStringLiteral("计次卡")) << c.db;
        EXPECT_EQ(out.value(QStringLiteral("性别")).toString(), QStringLiteral("女")) << c.db;
        EXPECT_EQ(out.value(QStringLiteral("到期日期")).toDate(), QDate(2024, 2, 3)) << c.db;
        // A flag stored as 1 or as true comes back as the bool true.
        EXPECT_EQ(out.value(QStringLiteral("是否有期限限制")), QVariant(true)) << c.db;
        EXPECT_EQ(out.value(QStringLiteral("备注")).toString(), QStringLiteral("a\nb")) << c.db;
    }
}

TEST(RecordBinder, NullsMissingColumnsAndReadOnly)
{
    Form f;
    // 无卡会员 is not among the combo's items but is still shown as its text.
    f.b.load({{QStringLiteral("姓名"), QStringLiteral("x")}, {QStringLiteral("到期日期"), QDate(2024, 1, 1)},
              {QStringLiteral("类型"), QStringLiteral("无卡会员")}});
    // A stored value outside the offered choices still shows.
    EXPECT_EQ(f.type->currentText(), QStringLiteral("无卡会员"));
    // The second row has no 类型, so the combo is cleared to index -1 instead of keeping the earlier
    // value. The null date leaves the date field empty.
    f.b.load({{QStringLiteral("姓名"), QVariant()}, {QStringLiteral("到期日期"), QVariant()}});
    EXPECT_TRUE(f.name->text().isEmpty());
    EXPECT_TRUE(f.date->isNull());
    EXPECT_EQ(f.type->currentIndex(), -1);   // missing from the row: cleared
    const QVariantMap out = f.b.collect();
    // An empty date collects as a null value, while the unchecked box collects as false.
    EXPECT_TRUE(out.value(QStringLiteral("到期日期")).isNull());
    EXPECT_EQ(out.value(QStringLiteral("是否有期限限制")), QVariant(false));

    EXPECT_TRUE(f.shown->isReadOnly());
    // Text widgets become read-only, while the combo boxes and the check box are disabled instead.
    f.b.setReadOnly(true);
    EXPECT_TRUE(f.name->isReadOnly());
    EXPECT_TRUE(f.date->isReadOnly());
    EXPECT_FALSE(f.type->isEnabled());
    EXPECT_FALSE(f.flag->isEnabled());
    EXPECT_TRUE(f.memo->isReadOnly());
    f.b.setReadOnly(false);
    EXPECT_FALSE(f.name->isReadOnly());
    EXPECT_TRUE(f.flag->isEnabled());
    EXPECT_TRUE(f.shown->isReadOnly());   // always read-only stays so
}

TEST(RecordBinder, DateFieldEmptiesWithDeleteAndStartsFromToday)
{
    NullableDateEdit d;
    d.show();
    int changes = 0;
    QObject::connect(&d, &NullableDateEdit::valueChanged, [&] { ++changes; });
    // setDate and the Delete that empties the field each emit valueChanged once, giving two.
    d.setDate(QDate(2020, 5, 6));
    d.selectAll();
    QTest::keyClick(&d, Qt::Key_Delete);
    EXPECT_TRUE(d.isNull());
    EXPECT_FALSE(d.nullableDate().isValid());
    EXPECT_EQ(changes, 2);

    // Stepping an empty field starts from today instead of the placeholder year.
    QTest::keyClick(&d, Qt::Key_Up);
    EXPECT_EQ(d.nullableDate(), QDate::currentDate());
}

TEST(RecordBinder, EmptyDateFieldLetsTabAndEnterMoveOn)
{
    // A member without a birthday is entered from the keyboard: the empty field is passed
    // over and stays empty.
    QWidget form;
    auto *lay = new QVBoxLayout(&form);
    auto *before = new QLineEdit(&form);
    auto *date = new NullableDateEdit(&form);
    auto *after = new QLineEdit(&form);
    for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(date), static_cast<QWidget *>(after)})
        lay->addWidget(w);
    // This makes Return move focus on like Tab does.
    vt::ui::EnterToNextControl(&form);
    form.show();
    // The window must be active for setFocus to give real keyboard focus in the checks below.
    QApplication::setActiveWindow(&form);

    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QLineEdit *expected;
    } cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, after},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, before},
        {"Enter", Qt::Key_Return, Qt::NoModifier, after},
    };
    // Each case puts focus back on the empty date field first. It must stay empty after focus
    // leaves it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        date->setFocus();
        ASSERT_TRUE(date->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        EXPECT_TRUE(c.expected->hasFocus());
        EXPECT_TRUE(date->isNull());
    }
}
