/*
 * Sets up a read-only account list from TfrmListBase with a title, page size and Esc to close, and
 * enables Excel and print only when the list holds rows.
 */
#include "TfrmAccountRec.h"
#include "app/TDM.h"
#include <QAction>
#include <QShortcut>
#include <QToolBar>

namespace vt {

TfrmAccountRec::TfrmAccountRec(TDM &dm, const ListConfig &config, const QString &name, const QString &caption,
                               QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), config, parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    setPageSize(dm.params.Pagesize);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    // Called here once so the actions start in the right state before any later reload.
    afterLoad();
}

void TfrmAccountRec::afterLoad()
{
    const bool rows = pages().allCount() > 0;
    // Actions are looked up by object name; a toolbar without one of them is simply skipped.
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}

} // namespace vt
