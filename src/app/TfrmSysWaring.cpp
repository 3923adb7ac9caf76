#include "TfrmSysWaring.h"
#include "TDM.h"
#include "framework/ExcelSource.h"
#include "framework/TfrmExcelItem.h"
#include "framework/widgets/Messages.h"
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QStringList kHiddenMemberFields{QStringLiteral("ID"), QStringLiteral("照片"), QStringLiteral("IMAGE"), QStringLiteral("密码")};
}

TfrmSysWaring::TfrmSysWaring(vt::TDM &dm, bool startUp, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("系统报警"));
    setObjectName(QStringLiteral("TfrmSysWaring"));
    m_tabs = new QTabWidget(this);
    const QDate today = QDate::currentDate();
    m_queries = vt::warningQueries(dm.dialect(), dm.params, today, startUp);
    for (const auto &wq : m_queries) {
        auto *model = new QSqlQueryModel(this);
        QSqlQuery q = dm.db().query();
        q.prepare(wq.sql);
        for (const QVariant &b : wq.binds)
            q.addBindValue(b);
        if (!q.exec())
            vt::ui::showError(this, q.lastError().text());
        model->setQuery(std::move(q));
        while (model->canFetchMore())
            model->fetchMore();
        auto *view = new QTableView(this);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSortingEnabled(false);
        view->verticalHeader()->setDefaultSectionSize(22);
        const QSqlRecord rec = model->record();
        for (int i = 0; i < rec.count(); ++i)
            if (kHiddenMemberFields.contains(rec.fieldName(i), Qt::CaseInsensitive))
                view->setColumnHidden(i, true);
        m_tabs->addTab(view, wq.tabTitle);
        m_models << model;
        m_views << view;
    }
    auto *date = new QLabel(QStringLiteral("当前日期：") + today.toString(QStringLiteral("yyyy-MM-dd")), this);
    auto *excel = new QPushButton(QStringLiteral("导出Excel(&X)"), this);
    auto *close = new QPushButton(QStringLiteral("退 出 (&E)"), this);
    excel->setObjectName(QStringLiteral("btnExcel"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(date);
    bottom->addStretch();
    bottom->addWidget(excel);
    bottom->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_tabs);
    lay->addLayout(bottom);
    resize(860, 520);
    connect(excel, &QPushButton::clicked, this, &TfrmSysWaring::exportCurrent);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

int TfrmSysWaring::rowCount(int tab) const
{
    return tab >= 0 && tab < m_models.size() ? m_models[tab]->rowCount() : 0;
}

bool TfrmSysWaring::exportCurrent()
{
    const int i = m_tabs->currentIndex();
    if (i < 0 || m_models[i]->rowCount() == 0)
        return false; // a tab without rows exports nothing
    const vt::WarningQuery &wq = m_queries[i];
    vt::SqlRowSource source(m_dm.db(), wq.sql, wq.binds);
    TfrmExcelItem::ExportRequest req;
    req.title = wq.exportTitle;
    req.excludedFields = wq.memberRows ? kHiddenMemberFields : QStringList{QStringLiteral("ID")};
    return TfrmExcelItem::runExport(this, source, req);
}
