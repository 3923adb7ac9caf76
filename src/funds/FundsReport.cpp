/*
 * Formats FundsTotals for three outputs: a text receipt of fixed width, rows and a layout for the
 * printed report, and a row source for the Excel export. The report rows and the export both come
 * from fundsItems through fundsRows, so they share its captions and order, while the receipt picks
 * its own items and labels. FundsRowSource keeps a copy of the rows made when it is constructed
 * and walks it with a cursor that start resets.
 */
#include "FundsReport.h"
#include "devices/GbkText.h"

namespace vt {

namespace {

// The label is a UTF-8 literal; label and value are joined with no separator, so the colon sits
// inside the label.
QString item(const char *label, const QString &value) { return QString::fromUtf8(label) + value; }

} // namespace

ReceiptBody fundsReceiptBody(const FundsHeading &h, const FundsTotals &t, int width)
{
    ReceiptBody b;
    // Two items share a line, the second from the middle of the paper, when both fit.
    const int column = width / 2;
    // An empty second item prints the first alone on its line; otherwise both go to b.pair with
    // the column and paper width.
    const auto pairLine = [&](const QString &a, const QString &c = {}) {
        if (c.isEmpty())
            b.line(a);
        else
            b.pair(a, column, c, width);
    };
    const QString title = QStringLiteral(">> ") + h.caption + QStringLiteral(" <<");
    // GbkLength gives the printed width; the title is counted as at most the paper width, so an
    // overlong title gets pad 0 and a full-width underline. Example: width 32, title width 20
    // gives pad (32-20)/2 = 6.
    const int titleWidth = qMin(width, GbkLength(title));
    const int pad = qMax(0, (width - titleWidth) / 2);
    b.line(QString(pad, QLatin1Char(' ')) + title);
    b.line(QString(pad, QLatin1Char(' ')) + QString(titleWidth, QLatin1Char('-')));
    b.line(h.periodTitle);
    // Each heading pair is label then value with nothing between, such as "开始日期:" followed by the
    // date.
    for (const auto &l : h.lines)
        b.line(l.first + l.second);
    b.line(QStringLiteral(">>销售资金汇总:"));
    b.line(QStringLiteral("1、销售信息:"));
    pairLine(item("销售总数:", countText(t.销售总数)), item("销售总额:", t.销售总额.toString()));
    pairLine(item("现金支付:", t.现金支付金额.toString()), item("卡内支付:", t.卡内支付金额.toString()));
    pairLine(item("扣计次数:", countText(t.扣计次次数)));
    b.line(QStringLiteral("2、退货信息:"));
    pairLine(item("退货总数:", countText(t.退货总数)), item("退货总额:", t.退货总额.toString()));
    pairLine(item("现金退还:", t.现金退还金额.toString()), item("卡内退还:", t.卡内退还金额.toString()));
    b.line(QStringLiteral("3、汇总信息:"));
    pairLine(item("实售总数:", countText(t.实售总数())), item("实售总额:", t.实售总额().toString()));
    pairLine(item("现金实付:", t.现金实付金额().toString()), item("卡内实付:", t.卡内实付金额().toString()));
    pairLine(item("扣计次数:", countText(t.扣计次总次数())), item("利润总额:", t.利润总额().toString()));
    b.line(QStringLiteral(">>其它信息汇总:"));
    b.line(QStringLiteral("1、进货信息:"));
    pairLine(item("进货总数:", countText(t.进货总数)), item("进货总额:", t.进货总额.toString()));
    pairLine(item("退货总数:", countText(t.进货退货总数)), item("退货总额:", t.进货退货总额.toString()));
    b.line(QStringLiteral("2、会员信息:"));
    pairLine(item("办卡数量:", QString::number(t.办卡数量)), item("办卡押金:", t.办卡押金总额.toString()));
    pairLine(item("销卡数量:", QString::number(t.销卡数量)), item("销卡退还:", t.销卡退还总额.toString()));
    pairLine(item("复卡数量:", QString::number(t.复卡数量)), item("复卡收取:", t.复卡收取总额.toString()));
    pairLine(item("充值总额:", t.充值总额.toString()), item("充次总额:", t.充次总额.toString()));
    b.line(QStringLiteral("3、日常收支:"));
    pairLine(item("汇总金额:", t.汇总金额.toString()), item("日常收入:", t.日常收入.toString()));
    pairLine(item("日常支出:", t.日常支出().toString()));
    b.line(QStringLiteral("4、盘点信息:"));
    pairLine(item("盘盈总数:", countText(t.盘盈总数)), item("盘盈总额:", t.盘盈总额.toString()));
    pairLine(item("盘亏总数:", countText(t.盘亏总数)), item("盘亏总额:", t.盘亏总额.toString()));
    b.line(QStringLiteral("5、报损信息:"));
    pairLine(item("报损总数:", countText(t.损失总数)), item("报损总额:", t.损失总额.toString()));
    // A dashed rule the full paper width sets the grand totals apart from the groups above.
    b.line(QString(width, QLatin1Char('-')));
    b.line(item("合计金额:", t.合计金额().toString()));
    pairLine(item("现金合计:", t.合计现金总额().toString()), item("卡付合计:", t.合计卡付总额().toString()));
    return b;
}

// These names match the three layout columns and the three values of each row built by fundsRows.
QStringList fundsRowFields() { return {QStringLiteral("分组"), QStringLiteral("项目"), QStringLiteral("数值")}; }

QList<QVariantList> fundsRows(const FundsTotals &t)
{
    QList<QVariantList> rows;
    for (const FundsItem &i : fundsItems(t))
        rows.append({i.group.isEmpty() ? QStringLiteral("信息总汇") : i.group, i.name, i.text});
    return rows;
}

ReportLayout fundsReportLayout(const QString &title, const QString &subtitle)
{
    ReportLayout l;
    l.name = QStringLiteral("资金信息汇总");
    l.title = title;
    // A full-width space separates the subtitle from the print date, which stays as the [DATE]
    // token in the text.
    l.header = subtitle + QStringLiteral("　打印日期：[DATE]");
    l.columns = {{QStringLiteral("分组"), QStringLiteral("分组"), 16},
                 {QStringLiteral("项目"), QStringLiteral("项目"), 20},
                 {QStringLiteral("数值"), QStringLiteral("数值"), 16, Qt::AlignRight}};
    return l;
}

QList<ExcelColumn> FundsRowSource::columns()
{
    // Only the third column is typed Number, matching the conversion in value().
    return {{QStringLiteral("分组"), {}, ExcelKind::Text},
            {QStringLiteral("项目"), {}, ExcelKind::Text},
            {QStringLiteral("数值"), {}, ExcelKind::Number}};
}

QVariant FundsRowSource::value(int column) const
{
    // QList::value returns an empty row for a cursor before start or past the end, so value() then
    // gives an invalid QVariant instead of reading out of range.
    const QVariant v = m_rows.value(m_at).value(column);
    // The value text becomes a double for the Number column, "12.50" giving 12.5; text that does
    // not parse gives 0.
    return column == 2 ? QVariant(v.toString().toDouble()) : v;
}

} // namespace vt
