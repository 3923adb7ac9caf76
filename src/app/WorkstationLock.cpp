/*
 * Holds the lock flag and password. lock stores the password only when it is non-blank and matches
 * the confirmation. unlock compares against it, then clears both. Failures name the field
 * concerned.
 */
#include "WorkstationLock.h"

namespace vt {

OpResult WorkstationLock::lock(const QString &password, const QString &confirm)
{
    // Locking again keeps the first password and still reports success.
    if (m_locked)
        return OpResult::success(kMsgLocked);
    if (password.trimmed().isEmpty())
        return OpResult::fail(kMsgLockPasswordEmpty, QStringLiteral("password"));
    if (password != confirm)
        return OpResult::fail(kMsgLockPasswordsDiffer, QStringLiteral("confirmPassword"));
    m_password = password;
    m_locked = true;
    return OpResult::success(kMsgLocked);
}

OpResult WorkstationLock::unlock(const QString &password)
{
    // When not locked, unlock succeeds whatever is typed.
    if (m_locked && password != m_password)
        return OpResult::fail(kMsgUnlockWrong, QStringLiteral("password"));
    m_locked = false;
    m_password.clear();
    return OpResult::success();
}

} // namespace vt
