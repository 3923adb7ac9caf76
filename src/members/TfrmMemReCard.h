#pragma once
#include "members/Members.h"
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员换卡": gives the member a new card number. No card is written here; that is the
// member editor's.
class TfrmMemReCard : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMemReCard(vt::TDM &dm, QWidget *parent = nullptr);

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *dateEdit() const { return m_date; }
    QLineEdit *newCardEdit() const { return m_newCard; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *actionButton() const { return m_action; }

    // The 换卡(&O) button.
    void act();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void refuse(const QString &message);
    void release();
    void setEditable(bool editable);

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_newCard = nullptr;
    QLineEdit *m_remark = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_cancel = nullptr;
};
