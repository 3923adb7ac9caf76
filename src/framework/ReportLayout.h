#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace vt {

class Database;

// How one column of a printed list looks.
struct ReportColumn {
    enum class Format { Text, Number, Money, Date, DateTime, Boolean };
    QString field;                 // result column name
    QString title;                 // heading
    int width = 20;                // relative width (characters)
    Qt::Alignment align = Qt::AlignLeft;
    Format format = Format::Text;
    bool visible = true;
    bool total = false;            // summed on the last page
};

// A stored report layout: one per report name, kept as JSON in Param/reports/.
struct ReportLayout {
    QString name;                  // file name stem, e.g. "操作日志信息"
    QString title;
    QString header = QStringLiteral("打印日期：[DATE]");
    QString footer = QStringLiteral("第[PAGE#]页");
    bool landscape = false;
    int fontSize = 9;
    QList<ReportColumn> columns;

    QList<ReportColumn> visibleColumns() const;
    QByteArray toJson() const;
    static bool fromJson(const QByteArray &json, ReportLayout *out, QString *error);

    // A layout for the given result columns: money by name or schema type, dates, flags.
    static ReportLayout defaultFor(const QString &name, const QString &title, const QString &table,
                                   const QStringList &fields);
};

// Replaces [DATE], [PAGE#] and [PAGES] in header and footer texts.
QString expandReportText(const QString &text, const QDate &date, int page, int pages = 0);
// Formats one value for printing in the column's format.
QString formatReportValue(const QVariant &v, ReportColumn::Format f);

// Layouts live in <paramDir>/reports/<name>.json; a missing file gives the default.
class ReportStore {
public:
    explicit ReportStore(QString paramDir);
    QString fileFor(const QString &name) const;
    ReportLayout load(const ReportLayout &fallback) const;
    bool save(const ReportLayout &layout, QString *error) const;
    bool remove(const QString &name) const;
private:
    QString m_dir;
};

// Rows to print, pulled one at a time so a long list never sits in memory whole.
struct ReportRowSource {
    QStringList fields;
    std::function<bool(QVariantList &row)> next;
    // All rows of a statement, streamed forward-only.
    static ReportRowSource fromSql(const Database &db, const QString &sql, const QVariantList &binds = {});
    static ReportRowSource fromRows(const QStringList &fields, const QList<QVariantList> &rows);
};

} // namespace vt
