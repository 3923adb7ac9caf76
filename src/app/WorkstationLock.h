#pragma once
#include "framework/OpResult.h"
#include <QString>

namespace vt {

inline const QString kMsgLockPasswordEmpty = QStringLiteral("离开挂起的密码不能为空，请您重新输入");
inline const QString kMsgLockPasswordsDiffer = QStringLiteral("您的密码输入前后不一致，请您重新输入");
inline const QString kMsgLocked = QStringLiteral("已经完成加锁挂起，您可以放心离开了");
inline const QString kMsgUnlockWrong = QStringLiteral("您输入的解锁密码不对，请您重新输入");

// The temporary lock of the workstation ("离开挂起"). The lock password is chosen on the
// spot and is not the login password; it lives only in memory for the lock's duration.
class WorkstationLock {
public:
    // Blank password (after trimming) or differing entries refuse; otherwise locks and
    // returns success with kMsgLocked.
    OpResult lock(const QString &password, const QString &confirm);
    // Exact comparison with the lock password; success unlocks.
    OpResult unlock(const QString &password);
    bool locked() const { return m_locked; }

private:
    bool m_locked = false;
    QString m_password;
};

} // namespace vt
