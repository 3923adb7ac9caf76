#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

namespace vt {

class Database;
class TDM;

// The workstations that share one database, registered in 收款机 by an identity of their
// own (kept in param.ini beside the till number): a new workstation is offered a till
// number no other one uses, and while two use one number the warnings window says so.

// This workstation's identity (收银台/标识), made and written on first use. Without a
// workstation file (tests, tools) the till number stands for it.
QString WorkstationIdentity(TDM &dm);

struct TillRegistration {
    bool firstStart = false;     // this workstation was not registered before
    bool shared = false;         // another workstation seen lately uses the same number
    QString freeNumber;          // the lowest three-digit number no workstation uses
};

// Registers (or refreshes) this workstation under dm.TillNo and tells whether another
// workstation seen within the last kTillSeenDays days uses the same number. Throws DbError.
TillRegistration RegisterWorkstation(TDM &dm, const QDateTime &now = QDateTime::currentDateTime());

// Gives this workstation another till number: the workstation file and the register.
// Throws DbError or IniError.
void ChangeTillNumber(TDM &dm, const QString &till, const QDateTime &now = QDateTime::currentDateTime());

// Workstations that start no more for this many days no longer hold their number.
inline constexpr int kTillSeenDays = 30;

// Whether two workstations seen lately use one till number. Never throws (false on error).
bool TillNumbersShared(const Database &db, const QDate &today = QDate::currentDate());

// "本收银台的编号[<old>]已经被其它收银机使用，……是否改用未被使用的编号[<new>]？(Y/N)"
QString SharedTillQuestion(const QString &till, const QString &freeNumber);

} // namespace vt
