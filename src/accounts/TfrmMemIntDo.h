#pragma once
#include "accounts/PointsGift.h"
#include "members/widgets/MemberActionWindow.h"

class QToolButton;

// "会员积分送礼": deducts a member's points, optionally for one gift article.
class TfrmMemIntDo : public MemberActionWindow {
    Q_OBJECT
public:
    explicit TfrmMemIntDo(vt::TDM &dm, QWidget *parent = nullptr);

    QLineEdit *pointsBeforeEdit() const { return m_before; }
    QLineEdit *pointsEdit() const { return m_points; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QLineEdit *giftEdit() const { return m_giftEntry; }
    QLineEdit *giftNameEdit() const { return m_name; }
    QPushButton *okButton() const { return m_action; }

    // Enter in the gift entry.
    void lookUpGift();
    // The 确定(&O) button.
    void post() { act(); }

protected:
    void memberFound(const vt::MemberRow &row) override;
    void act() override;
    // Closed, the fields start over for the next member.
    void setEditable(bool editable) override;

private:
    void takeGift(const QString &number);
    void clearGift();
    void pickGift();

    QLineEdit *m_before = nullptr;
    QLineEdit *m_points = nullptr;
    QLineEdit *m_remark = nullptr;
    QLineEdit *m_giftEntry = nullptr;
    QToolButton *m_giftPick = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_aux = nullptr;
    QLineEdit *m_name = nullptr;
    vt::GiftArticle m_gift;   // the chosen article; empty number for none
};
