#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vt {

class Database;

// The rows of the member pick list, a page at a time in 编号 order (key-range pages, so a
// later page costs what the first does). The fixed condition is program-given SQL; the
// typed filter is trimmed and bound as a LIKE pattern on 编号, 卡号 and 姓名, matching
// anywhere, with % and _ taken as plain characters and letters in any case.
class MemberPickQuery {
public:
    MemberPickQuery(const Database &db, QString fixedCondition, QString filter);

    // The columns shown: every column of 会员档案 but ID, 积分余数, 照片, IMAGE, 密码.
    static const QStringList &shownColumns();

    struct Page {
        QList<QVariantList> rows;   // values of shownColumns(), then ID
        bool more = false;          // rows beyond this page exist
    };
    // Throws DbError.
    Page firstPage(int limit) const;
    // The page after the last row of `previous`.
    Page nextPage(const Page &previous, int limit) const;

    QString statement(bool firstPage, int limit) const;
    // The filter text as a pattern matching it anywhere, with \, % and _ escaped by \.
    static QString containsPattern(const QString &text);

private:
    Page run(const QVariantList &after, int limit) const;
    const Database *m_db;
    QString m_condition;
    QString m_filter;
};

} // namespace vt
