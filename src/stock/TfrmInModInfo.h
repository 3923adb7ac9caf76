/*
 * Declares the correction dialog for one purchase or return line. The caller passes the row ID and
 * whether saving is allowed at all.
 */
#pragma once
#include "stock/StockDocuments.h"
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
namespace vt { class TDM; }

// "商品进货信息" / "商品退货信息": corrects quantity, price, supplier and date of one line.
class TfrmInModInfo : public QDialog {
    Q_OBJECT
public:
    TfrmInModInfo(vt::TDM &dm, vt::InOut kind, qint64 id, bool canSave, QWidget *parent = nullptr);
    void save();

private:
    void updateTotal();

    vt::TDM &m_dm;
    vt::InOut m_kind;
    qint64 m_id;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_total = nullptr;
    QComboBox *m_supplier = nullptr;
    QDateEdit *m_date = nullptr;
    QPushButton *m_ok = nullptr;
};
