#pragma once
#include "funds/FundsTotals.h"
#include <QMap>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace vt { class TDM; }

// "资金信息汇总": the funds totals of a period for one shop or all shops, printed on the
// system printer or the receipt printer and exported to Excel.
class TfrmMoney : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMoney(vt::TDM &dm, QWidget *parent = nullptr);
    // "TODAY", "WEEK", "MONTH", "LISU": caption and dates, then the totals at once.
    void setMode(const QString &mode, const QDate &today = QDate::currentDate());
    bool refresh();
    void printReport();
    void printReceipt();
    bool exportExcel(const QString &fileName = {});

    const vt::FundsTotals &totals() const { return m_totals; }
    QString valueText(const QString &column) const;  // the shown value of one total
    QLineEdit *firstDate() const { return m_d1; }
    QLineEdit *lastDate() const { return m_d2; }
    QComboBox *shopBox() const { return m_shop; }

protected:
    enum class Kind { Funds, Shift };
    TfrmMoney(vt::TDM &dm, Kind kind, QWidget *parent);
    QLineEdit *operatorField() const { return m_operator; }

private:
    void build();
    vt::FundsRequest request() const;
    QString periodText() const;

    vt::TDM &m_dm;
    Kind m_kind;
    QLineEdit *m_d1 = nullptr;
    QLineEdit *m_d2 = nullptr;
    QComboBox *m_shop = nullptr;
    QLineEdit *m_operator = nullptr;
    QMap<QString, QLabel *> m_values;
    vt::FundsTotals m_totals;
};
