#pragma once
#include <QList>
#include <QSqlQuery>
#include <QVariant>

namespace vt {

// A page of a pick list: the rows read and whether more follow.
struct PickPage {
    QList<QVariantList> rows;
    bool more = false;
};

// Reads up to `limit` rows of `columns` values each into `page`;
// a row beyond them only sets `more` (the statement asks for limit + 1). Finishes the
// statement, so no read stays open.
inline void readPickPage(QSqlQuery &q, PickPage &page, int columns, qsizetype limit)
{
    while (q.next()) {
        if (page.rows.size() == limit) {
            page.more = true;
            break;
        }
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        page.rows << row;
    }
    q.finish();
}

} // namespace vt
