#pragma once
#include "members/widgets/MemberActionWindow.h"

// "会员换卡": gives the member a new card number. No card is written here; that is the
// member editor's.
class TfrmMemReCard : public MemberActionWindow {
    Q_OBJECT
public:
    explicit TfrmMemReCard(vt::TDM &dm, QWidget *parent = nullptr);

    QLineEdit *dateEdit() const { return m_date; }
    QLineEdit *newCardEdit() const { return m_newCard; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *actionButton() const { return m_action; }

    // The 换卡(&O) button.
    void act() override;

protected:
    void memberFound(const vt::MemberRow &row) override;
    void setEditable(bool editable) override;

private:
    QLineEdit *m_newCard = nullptr;
    QLineEdit *m_remark = nullptr;
};
