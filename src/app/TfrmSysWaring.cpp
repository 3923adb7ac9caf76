/*
 * Builds the warnings window. warningQueries picks the statements for today. Each statement is run
 * into a fully fetched, read-only model and shown as one tab. m_queries, m_models and m_views are
 * appended in step, so one tab index addresses all three. A red label above the tabs appears when
 * readBackupFailure reports a failure for the data folder. Export reruns the current tab's
 * statement through a row source instead of reading the model.
 */
#include "TfrmSysWaring.h"
#include "BackupKeeping.h"
#include "TDM.h"
#include "Workstations.h"
#include "framework/ExcelSource.h"
#include "framework/TfrmExcelItem.h"
#include "framework/widgets/GridFormat.h"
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
// Hidden in every tab and left out of member-tab exports; names are matched against field names
// case-insensitively.
const QStringList kHiddenMemberFields{QStringLiteral("ID"), QStringLiteral("照片"), QStringLiteral("IMAGE"), QStringLiteral("密码")};

using Kind = vt::WarningQuery::Kind;

// Gives the table name handed to formatGrid; Debt, Birthday, LowBalance and Expiring all fall to
// the member table.
QString tableOf(Kind k)
{
    switch (k) {
    case Kind::Stock: return QStringLiteral("商品档案");
    case Kind::Events: return QStringLiteral("会员事件提醒");
    case Kind::Tills: return QStringLiteral("收款机");
    default: return QStringLiteral("会员档案");
    }
}

// The columns a tab is about come first, so that the reason for the warning is in view
// without scrolling; the rest follow in the table's order.
QStringList leadingColumns(Kind k)
{
    const QStringList who{QStringLiteral("编号"), QStringLiteral("卡号"), QStringLiteral("姓名")};
    switch (k) {
    case Kind::Stock:
        return {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("库存数量"), QStringLiteral("库存下限")};
    case Kind::Debt:
    case Kind::LowBalance:
        return who + QStringList{QStringLiteral("卡内金额"), QStringLiteral("类型"), QStringLiteral("联系电话"), QStringLiteral("联系手机")};
    case Kind::Birthday:
        return who + QStringList{QStringLiteral("出生日期"), QStringLiteral("联系电话"), QStringLiteral("联系手机")};
    case Kind::Expiring:
        return who + QStringList{QStringLiteral("到期日期"), QStringLiteral("状态"), QStringLiteral("联系电话"), QStringLiteral("联系手机")};
    case Kind::Events:
    case Kind::Tills:
        break;
    }
    // Events and Tills keep the columns in the statement's own order.
    return {};
}

} // namespace

TfrmSysWaring::TfrmSysWaring(vt::TDM &dm, bool startUp, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("系统报警"));
    setObjectName(QStringLiteral("TfrmSysWaring"));
    m_tabs = new QTabWidget(this);
    const QDate today = QDate::currentDate();
    // TillNumbersShared decides whether the duplicate till number tab is added, whatever startUp
    // says.
    m_queries = vt::warningQueries(dm.dialect(), dm.params, today, startUp, vt::TillNumbersShared(dm.db(), today));
    for (const auto &wq : m_queries) {
        auto *model = new QSqlQueryModel(this);
        QSqlQuery q = dm.db().query();
        q.prepare(wq.sql);
        for (const QVariant &b : wq.binds)
            q.addBindValue(b);
        // A failed statement is reported, but its tab is still added, so tab indexes stay aligned
        // with m_queries.
        if (!q.exec())
            vt::ui::showError(this, q.lastError().text());
        model->setQuery(std::move(q));
        // Fetching every row up front makes rowCount() the full total rather than only the first
        // batch.
        while (model->canFetchMore())
            model->fetchMore();
        auto *view = new QTableView(this);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSortingEnabled(false);
        view->verticalHeader()->setDefaultSectionSize(22);
        const QSqlRecord rec = model->record();
        // The hidden columns are checked in every tab, not only in member tabs.
        for (int i = 0; i < rec.count(); ++i)
            if (kHiddenMemberFields.contains(rec.fieldName(i), Qt::CaseInsensitive))
                view->setColumnHidden(i, true);
        const QStringList lead = leadingColumns(wq.kind);
        // Each leading column goes to visual position "to", in list order. A missing column is
        // skipped, but "to" still advances. For Stock without 名称: 编号 goes to 0, 库存数量 to 2, 库存下限 to
        // 3.
        for (int to = 0; to < lead.size(); ++to) {
            const int logical = rec.indexOf(lead.at(to));
            if (logical >= 0)
                view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(logical), to);
        }
        vt::ui::formatGrid(view, tableOf(wq.kind));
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
    // The backup warning appears only when readBackupFailure yields a value.
    if (const auto failed = vt::readBackupFailure(dm.folder())) {
        auto *backup = new QLabel(vt::backupFailureWarning(*failed), this);
        backup->setObjectName(QStringLiteral("lblBackupFailed"));
        backup->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
        backup->setWordWrap(true);
        backup->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lay->addWidget(backup);
    }
    lay->addWidget(m_tabs);
    lay->addLayout(bottom);
    resize(1000, 540);
    connect(excel, &QPushButton::clicked, this, &TfrmSysWaring::exportCurrent);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

int TfrmSysWaring::rowCount(int tab) const
{
    // An index outside the tabs gives 0 rather than reading past m_models.
    return tab >= 0 && tab < m_models.size() ? m_models[tab]->rowCount() : 0;
}

bool TfrmSysWaring::exportCurrent()
{
    const int i = m_tabs->currentIndex();
    // currentIndex() is -1 when there are no tabs. An empty tab returns false without opening the
    // export.
    if (i < 0 || m_models[i]->rowCount() == 0)
        return false; // a tab without rows exports nothing
    const vt::WarningQuery &wq = m_queries[i];
    // The rows are read afresh with the same statement and binds, so the export reflects the
    // database at export time, not the rows on screen.
    vt::SqlRowSource source(m_dm.db(), wq.sql, wq.binds);
    TfrmExcelItem::ExportRequest req;
    req.title = wq.exportTitle;
    // Member tabs drop the hidden fields; other tabs drop only ID.
    req.excludedFields = wq.memberRows ? kHiddenMemberFields : QStringList{QStringLiteral("ID")};
    return TfrmExcelItem::runExport(this, source, req);
}
