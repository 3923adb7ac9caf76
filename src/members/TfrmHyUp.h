#pragma once
#include "members/Members.h"
#include <QWidget>

class QPushButton;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员挂失" / "会员挂失恢复": reports a card lost or lifts the report. One window serves
// both; opening it in the other mode switches captions and keeps the member shown.
class TfrmHyUp : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Loss, Lift };
    TfrmHyUp(vt::TDM &dm, Mode mode, QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    vt::MemberFrame *memberFrame() const { return m_frame; }
    QPushButton *actionButton() const { return m_action; }

    // The 挂失(&U) / 恢复(&B) button.
    void act();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void refuse(const QString &message);
    void release();

    vt::TDM &m_dm;
    Mode m_mode;
    vt::MemberFrame *m_frame = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_cancel = nullptr;
};
