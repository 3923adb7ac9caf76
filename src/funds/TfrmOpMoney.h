#pragma once
#include <QDate>
#include <QWidget>

class QLineEdit;
class QTabWidget;
class QTableWidget;
namespace vt { class TDM; }

// "操作员资金汇总": the funds totals of this shop per operator, one row each.
class TfrmOpMoney : public QWidget {
    Q_OBJECT
public:
    explicit TfrmOpMoney(vt::TDM &dm, QWidget *parent = nullptr);
    void setMode(const QString &mode, const QDate &today = QDate::currentDate());
    bool refresh();
    QTabWidget *tabs() const { return m_tabs; }
    QTableWidget *page(int i) const;

private:
    vt::TDM &m_dm;
    QLineEdit *m_d1 = nullptr;
    QLineEdit *m_d2 = nullptr;
    QTabWidget *m_tabs = nullptr;
};
