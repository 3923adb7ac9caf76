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

// "会员注销" / "会员注销恢复": cancels a member paying back deposit and balance, or undoes
// a cancellation taking them again. Opening it in the other mode switches the labels.
class TfrmZMem : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Cancel, Recover };
    TfrmZMem(vt::TDM &dm, Mode mode, QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *dateEdit() const { return m_date; }
    QLineEdit *depositEdit() const { return m_first; }
    QLineEdit *balanceEdit() const { return m_second; }
    QPushButton *actionButton() const { return m_action; }

    // The 注销(&O) / 恢复(&O) button.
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
    QLabel *m_dateLabel = nullptr;
    QLabel *m_firstLabel = nullptr;
    QLabel *m_secondLabel = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_cancel = nullptr;
};
