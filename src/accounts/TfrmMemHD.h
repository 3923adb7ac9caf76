#pragma once
#include "members/Members.h"
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员充次": sells uses on a count card, with its receipt and the cash drawer.
class TfrmMemHD : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMemHD(vt::TDM &dm, QWidget *parent = nullptr);

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *leftEdit() const { return m_left; }
    QLineEdit *countsEdit() const { return m_counts; }
    QLineEdit *giftEdit() const { return m_gift; }
    QLineEdit *creditedEdit() const { return m_credited; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *okButton() const { return m_ok; }

    // The 充次(&O) button.
    void post();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void refuse(const QString &message);
    void reset();
    void setEditable(bool editable);
    void updateTotal();

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QLineEdit *m_left = nullptr;
    QLineEdit *m_counts = nullptr;
    QLineEdit *m_gift = nullptr;
    QLineEdit *m_credited = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_remark = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_posted = nullptr;
};
