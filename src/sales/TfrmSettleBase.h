#pragma once
#include "framework/OpResult.h"
#include <QDialog>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The frame the sale and the return settlement dialogs share: a column of large amount
// fields, the remark, "确定【F7】" and "取消【Esc】", F5/F6 to the cash and card fields and
// F7 to confirm. A subclass adds its fields, calls finishForm(), fills them and says in
// check() whether the amounts pass.
class TfrmSettleBase : public QDialog {
public:
    QLineEdit *dueEdit() const { return m_due; }
    QLineEdit *cashEdit() const { return m_cash; }
    QLineEdit *cardEdit() const { return m_card; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *okButton() const { return m_ok; }

    // Blank amounts count as 0.00; a refusal is shown and its field takes the focus.
    void confirm();

protected:
    explicit TfrmSettleBase(QWidget *parent);

    // One read-only or typed amount row: caption, edit and unit.
    QLineEdit *addField(const QString &caption, const QString &name, bool readOnly,
                        const QString &unit = QStringLiteral("元"));
    // Hides a row's caption and unit (the edit stays unless hidden too).
    void hideCaption(QLineEdit *edit);
    // The remark row, the buttons and the key and Enter wiring; after the fields.
    void finishForm();
    void focusField(QLineEdit *e);
    // The checks of the typed amounts; on success the subclass keeps what it needs.
    virtual vt::OpResult check() = 0;

    void keyPressEvent(QKeyEvent *event) override;

    QLineEdit *m_due = nullptr;
    QLineEdit *m_cash = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_remark = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;

private:
    QGridLayout *m_grid = nullptr;
    QFont m_big;
    int m_row = 0;
};
