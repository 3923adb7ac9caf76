#pragma once
#include "members/widgets/MemberActionWindow.h"

// "会员挂失" / "会员挂失恢复": reports a card lost or lifts the report. One window serves
// both; opening it in the other mode switches captions and keeps the member shown.
class TfrmHyUp : public MemberActionWindow {
    Q_OBJECT
public:
    enum class Mode { Loss, Lift };
    TfrmHyUp(vt::TDM &dm, Mode mode, QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    QPushButton *actionButton() const { return m_action; }

    // The 挂失(&U) / 恢复(&B) button.
    void act() override;

protected:
    void memberFound(const vt::MemberRow &row) override;
    // Nothing to type: the action button is the default while a member is taken.
    void setEditable(bool editable) override;

private:
    Mode m_mode;
};
