/*
 * Lists the operation log newest first, paged by the configured page size. Opening a row shows its
 * details.
 */
#include "TfrmLogInfoRec.h"
#include "TfrmLogInfo.h"
#include "app/TDM.h"

vt::ListConfig TfrmLogInfoRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("操作日志");
    c.order = QStringLiteral("操作时间 desc");
    c.todayColumn = QStringLiteral("操作时间");
    c.title = QStringLiteral("操作日志信息");
    return c;
}

TfrmLogInfoRec::TfrmLogInfoRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent)
{
    setObjectName(QStringLiteral("TfrmLogInfoRec"));
    setPageSize(dm.params.Pagesize);
}

void TfrmLogInfoRec::openRow(int row)
{
    const QVariant id = pages().model()->value(row, QStringLiteral("ID"));
    // Rows whose ID value is not valid open nothing.
    if (!id.isValid())
        return;
    // The detail dialog reads the entry by itself from the same database, by ID.
    TfrmLogInfo detail(m_db, id.toLongLong(), this);
    detail.exec();
}
