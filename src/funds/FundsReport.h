#pragma once
#include "FundsTotals.h"
#include "devices/Receipt.h"
#include "framework/ExcelSource.h"
#include "framework/ReportLayout.h"

namespace vt {

// The period block of the funds printouts and exports: label/value pairs such as
// {"开始日期:", "2024-03-01"}, {"统计店面:", "所有店面"}.
struct FundsHeading {
    QString caption;                       // the window caption
    QString periodTitle;                   // ">>统计期段:" or ">>当班期段:"
    QList<QPair<QString, QString>> lines;
};

// The receipt of the funds window and the shift window, `width` columns wide (32 or 48);
// a pair of items that would overflow the paper takes two lines.
ReceiptBody fundsReceiptBody(const FundsHeading &h, const FundsTotals &t, int width = kReceiptWidth);

// Rows "分组 / 项目 / 数值" of all totals, for the printed report and the Excel export.
QStringList fundsRowFields();
QList<QVariantList> fundsRows(const FundsTotals &t);
ReportLayout fundsReportLayout(const QString &title, const QString &subtitle);

// The totals as worksheet rows (money as numbers with the money format).
class FundsRowSource : public ExcelRowSource {
public:
    explicit FundsRowSource(const FundsTotals &t) : m_rows(fundsRows(t)) {}
    QList<ExcelColumn> columns() override;
    bool start(QString *) override { m_at = -1; return true; }
    bool next() override { return ++m_at < m_rows.size(); }
    QVariant value(int column) const override;
    qint64 sizeHint() override { return m_rows.size(); }
private:
    QList<QVariantList> m_rows;
    int m_at = -1;
};

} // namespace vt
