#pragma once
#include "app/WorkstationLock.h"
#include <QDialog>

class QLineEdit;
class QPushButton;
namespace vt { class TDM; }

// The workstation lock ("离开挂起"): a password chosen on the spot locks the window; while
// locked it cannot be closed, only unlocked with that password.
class TfrmSysHandup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSysHandup(vt::TDM &dm, QWidget *parent = nullptr);
    bool locked() const { return m_lock.locked(); }

signals:
    // Locked or unlocked: the owner hides its windows while locked.
    void lockedChanged(bool locked);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void lockOrUnlock();

    vt::WorkstationLock m_lock;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QPushButton *m_action;
    QPushButton *m_cancel;
};
