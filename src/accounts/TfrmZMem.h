#pragma once
#include "members/widgets/MemberActionWindow.h"

// "会员注销" / "会员注销恢复": cancels a member paying back deposit and balance, or undoes
// a cancellation taking them again. Opening it in the other mode switches the labels.
class TfrmZMem : public MemberActionWindow {
    Q_OBJECT
public:
    enum class Mode { Cancel, Recover };
    TfrmZMem(vt::TDM &dm, Mode mode, QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    QLineEdit *dateEdit() const { return m_date; }
    QLineEdit *depositEdit() const { return m_first; }
    QLineEdit *balanceEdit() const { return m_second; }
    QPushButton *actionButton() const { return m_action; }

    // The 注销(&O) / 恢复(&O) button.
    void act() override;

protected:
    void memberFound(const vt::MemberRow &row) override;
    // The amounts can always be typed; the action button is the default while a member is taken.
    void setEditable(bool editable) override;

private:
    Mode m_mode;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_firstLabel = nullptr;
    QLabel *m_secondLabel = nullptr;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
};
