#pragma once
#include "Warnings.h"
#include <QList>
#include <QWidget>

class QTabWidget;
class QTableView;
class QSqlQueryModel;
namespace vt { class TDM; }

// The warnings window: stock, debts, birthdays, events, low balances and expiring cards.
class TfrmSysWaring : public QWidget {
    Q_OBJECT
public:
    // startUp: only the tabs whose start-up flag is on; otherwise all six.
    TfrmSysWaring(vt::TDM &dm, bool startUp, QWidget *parent = nullptr);
    QTabWidget *tabs() const { return m_tabs; }
    int rowCount(int tab) const;
    bool exportCurrent();

private:
    vt::TDM &m_dm;
    QTabWidget *m_tabs;
    QList<vt::WarningQuery> m_queries;
    QList<QSqlQueryModel *> m_models;
    QList<QTableView *> m_views;
};
