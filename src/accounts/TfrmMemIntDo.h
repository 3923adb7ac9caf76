#pragma once
#include "accounts/PointsGift.h"
#include "members/Members.h"
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员积分送礼": deducts a member's points, optionally for one gift article.
class TfrmMemIntDo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMemIntDo(vt::TDM &dm, QWidget *parent = nullptr);

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *pointsBeforeEdit() const { return m_before; }
    QLineEdit *pointsEdit() const { return m_points; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QLineEdit *giftEdit() const { return m_giftEntry; }
    QLineEdit *giftNameEdit() const { return m_name; }
    QPushButton *okButton() const { return m_ok; }

    // Enter in the gift entry.
    void lookUpGift();
    // The 确定(&O) button.
    void post();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void release();
    void setEditable(bool editable);
    void takeGift(const QString &number);
    void clearGift();
    void pickGift();

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_before = nullptr;
    QLineEdit *m_points = nullptr;
    QLineEdit *m_remark = nullptr;
    QLineEdit *m_giftEntry = nullptr;
    QToolButton *m_giftPick = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_aux = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    vt::GiftArticle m_gift;   // the chosen article; empty number for none
};
