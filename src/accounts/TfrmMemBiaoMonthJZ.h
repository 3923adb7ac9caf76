#pragma once
#include "framework/Money.h"
#include <QDialog>

class QLineEdit;
class QPushButton;

// "包月结算": takes the fee of a package in cash and from the card and shows the change.
class TfrmMemBiaoMonthJZ : public QDialog {
    Q_OBJECT
public:
    TfrmMemBiaoMonthJZ(vt::Money due, vt::Money balance, bool debtsAllowed, QWidget *parent = nullptr);

    QLineEdit *cashEdit() const { return m_cash; }
    QLineEdit *cardEdit() const { return m_card; }
    QLineEdit *changeEdit() const { return m_change; }
    QPushButton *okButton() const { return m_ok; }

    // The accepted amounts, "0.00" each; the cash text is empty when cancelled.
    QString cash() const { return m_result[0]; }
    QString card() const { return m_result[1]; }
    QString change() const { return m_result[2]; }

    void confirm();

private:
    void updateChange();

    vt::Money m_due, m_balance;
    bool m_debtsAllowed = false;
    QLineEdit *m_cash = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_change = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_result[3];
};
