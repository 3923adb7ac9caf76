#pragma once
#include "framework/TfrmListBase.h"
#include "stock/TfrmSpRec.h"
#include <QDialog>

class QDateEdit;
namespace vt { class TDM; }

// "商品库存盘点": the counts with their gain and loss sums, the count entry, the correction
// of a count and the goods not counted in a period.
class TfrmPDRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmPDRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

    void addCounts();
    void modifyCurrent();
    // Corrects the current count to the answer of the input box (empty: nothing happens).
    void correctCurrent(const QString &answer);
    void showNotCounted();

protected:
    void openRow(int row) override;
    void afterLoad() override;

private:
    vt::TDM &m_dm;
    QAction *m_add = nullptr;
    QAction *m_modify = nullptr;
};

// "盘点期段": asks the period of the goods not counted.
class TfrmPDTimes : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPDTimes(QWidget *parent = nullptr);
    QDate start() const;
    QDate end() const;
    void confirm();

private:
    QDateEdit *m_start = nullptr;
    QDateEdit *m_end = nullptr;
};

// "未盘点商品信息": the goods list restricted to goods not counted in a period and
// registered by its end; browsing only.
class TfrmNoPDDBCInfo : public TfrmSpRec {
    Q_OBJECT
public:
    explicit TfrmNoPDDBCInfo(vt::TDM &dm, QWidget *parent = nullptr);
    void setPeriod(const QDate &start, const QDate &end);

private:
    vt::TDM &m_dm2;
};
