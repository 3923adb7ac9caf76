#pragma once
#include "funds/Rankings.h"
#include <QWidget>

class QBarSeries;
class QChartView;
class QLineEdit;
class QPieSeries;
class QRadioButton;
class QTabWidget;
class QTableWidget;
namespace vt { class TDM; }

// The ranking windows: the detail table of every group and the bar and pie charts of the
// first ten, ranked by amount or by quantity.
class TfrmSortBase : public QWidget {
    Q_OBJECT
public:
    TfrmSortBase(vt::TDM &dm, vt::RankKind kind, QWidget *parent = nullptr);
    // "TODAY", "WEEK", "MONTH", "LISU": caption and dates, then the ranking at once.
    void setMode(const QString &mode, const QDate &today = QDate::currentDate());
    bool refresh();
    void setByAmount(bool byAmount);
    void print();
    bool exportExcel();

    QTableWidget *table() const { return m_table; }
    QBarSeries *bars() const { return m_bars; }
    QPieSeries *pie() const { return m_pie; }
    QTabWidget *tabs() const { return m_tabs; }
    const QList<vt::RankRow> &rows() const { return m_rows; }

private:
    vt::TDM &m_dm;
    vt::RankKind m_kind;
    QString m_title;
    QLineEdit *m_d1 = nullptr;
    QLineEdit *m_d2 = nullptr;
    QRadioButton *m_byAmount = nullptr;
    QRadioButton *m_byQuantity = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_table = nullptr;
    QChartView *m_barView = nullptr;
    QChartView *m_pieView = nullptr;
    QBarSeries *m_bars = nullptr;
    QPieSeries *m_pie = nullptr;
    QList<vt::RankRow> m_rows;
};

class TfrmSaleSort : public TfrmSortBase {
    Q_OBJECT
public:
    explicit TfrmSaleSort(vt::TDM &dm, QWidget *parent = nullptr);
};
class TfrmSaleClassSort : public TfrmSortBase {
    Q_OBJECT
public:
    explicit TfrmSaleClassSort(vt::TDM &dm, QWidget *parent = nullptr);
};
class TfrmMemSaleSort : public TfrmSortBase {
    Q_OBJECT
public:
    explicit TfrmMemSaleSort(vt::TDM &dm, QWidget *parent = nullptr);
};
class TfrmMemClassSaleSort : public TfrmSortBase {
    Q_OBJECT
public:
    explicit TfrmMemClassSaleSort(vt::TDM &dm, QWidget *parent = nullptr);
};
