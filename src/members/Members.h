#pragma once
#include "app/Operators.h"
#include "framework/OpResult.h"
#include "framework/Schema.h"
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace vt {

class Database;
class TDM;

// One row of 会员档案: column name -> value.
using MemberRow = QVariantMap;

// Card types and statuses.
inline const QString kCardStored = QStringLiteral("储值卡");
inline const QString kCardDiscount = QStringLiteral("打折卡");
inline const QString kCardCount = QStringLiteral("计次卡");
inline const QString kCardWalkIn = QStringLiteral("无卡会员");
inline const QString kStatusActive = QStringLiteral("生效中");
inline const QString kStatusExpired = QStringLiteral("已到期");
inline const QString kStatusLost = QStringLiteral("已挂失");
inline const QString kStatusCancelled = QStringLiteral("已注销");

// Messages of the member archive.
// Saving and deleting members needs this right whatever window asks.
inline const QString kMemberWriteRight = QStringLiteral("会员档案_读写");
inline const QString kMsgMemberNumberEmpty =
    QStringLiteral("会员编号不能为空，系统将自己为你重新分配一个，你也可以自己修改");
inline const QString kMsgMemberTypeEmpty = QStringLiteral("会员类型不能为空，请您重新输入");
inline const QString kMsgMemberLevelEmpty = QStringLiteral("会员级别不能为空，请您重新输入");
inline const QString kMsgMemberExpiryEmpty = QStringLiteral("会员卡到期日期不能为空，请您重新输入");
inline const QString kMsgMemberNumberExists = QStringLiteral("该会员编号已经存在，请输入新的编号");
inline const QString kMsgMemberCardExists = QStringLiteral("该会员卡号已经存在，请输入新的卡号");
inline const QString kMsgIntroducerLoop = QStringLiteral("介绍人出现循环错误,不能互为介绍人");
inline const QString kMsgWalkInNoDelete = QStringLiteral("无卡会员是用于处理零散顾客，信息不能被删除");
inline const QString kMsgWalkInNoEdit = QStringLiteral("无卡会员的信息不能被修改");
inline const QString kMsgMemberGone = QStringLiteral("该记录已经不存在，可能已被其他用户删除");
inline const QString kMsgMemberNotFound = QStringLiteral("您输入的卡号或编号有误,请您重新输入");
// "<column>" + this: a number field holds text that is not a number.
inline const QString kMsgNotANumberSuffix = QStringLiteral("必须是数字，请您重新输入");

// Trimmed text compared with 编号 or 卡号 (bound values). Of several matching rows the one
// with the lowest ID; an empty map when none matches or the trimmed text is empty (an
// empty text must not pick some member without a card). Throws DbError.
MemberRow FindMember(const Database &db, const QString &text);

// The row with this ID, or an empty map. Throws DbError.
MemberRow LoadMember(const Database &db, qint64 id);
// The row with this 编号 (compared as given), or an empty map. Throws DbError.
MemberRow LoadMemberByNumber(const Database &db, const QString &number);

// The type of a column of 会员档案; Text for a name the table does not have.
ColType MemberColumnType(const QString &column);

// Next 编号 for a new member: the shop's 店铺编号 + a 5-digit counter ("00001" first).
// Empty string when numbering fails.
QString NewMemberNumber(TDM &dm);
// The number issued when a member is saved with an empty 编号: the same counter without
// the shop prefix. Empty string when numbering fails.
QString NewMemberNumberWithoutPrefix(TDM &dm);

// The editor's expiry rule: statuses other than "生效中"/"已到期" come back unchanged;
// without a limit or without an expiry date "生效中"; else "已到期" once today is later
// than the expiry date (the expiry day itself is still "生效中").
QString MemberExpiryStatus(const QString &status, bool limited, const QDate &expiry, const QDate &today);

// Defaults of a new member row of the given type: 编号 (NewMemberNumber), 登记日期
// (today, "yyyy-MM-dd"), 操作员, zero balances and totals, 状态 "生效中", 店号,
// 是否根据积分自动升级 true, 是否有期限限制 false, empty 卡号 and introducer, 类型.
MemberRow NewMemberDefaults(TDM &dm, const QString &type);

struct MemberEdit {
    MemberRow values;          // the editor's values (column -> value), 密码 as typed/plain or unchanged
    qint64 id = 0;             // 0 = new row
    QString oldNumber, oldCard, oldName; // remembered when editing began (edited rows)
    bool passwordChanged = false;        // true when 密码 in values is a new plain password to hash
};

// Saves the member edited in TfrmMemInfo.
// Checks, in this order (OpResult::field = the column to focus):
//   编号 empty -> kMsgMemberNumberEmpty (the window then puts NewMemberNumberWithoutPrefix()
//   into the field); 类型 empty; 级别 empty; 是否有期限限制 on without 到期日期; number
//   fields that are not numbers; duplicate 编号, duplicate non-empty 卡号 (an edited row is
//   not its own duplicate); an introducer that names this member as its introducer, or is
//   this member (kMsgIntroducerLoop, field 介绍人编号). Rows of type "无卡会员" are refused.
// Then in one transaction: insert or update; for a new row with an introducer, the one-off
// introducer reward when the parameter is on; for an edited row whose 编号/卡号/姓名
// changed, the new identity is carried into every table naming the member (会员编号 and
// 介绍人编号 columns), in rows where both the old number and the old name match.
// The operation log entry is written after the commit. Sets dm.PostFlag to "P".
// An edited row keeps its balances, points and running totals as stored (those belong to
// the account operations); 状态 is only rewritten between "生效中" and "已到期", never over
// a lost or cancelled card; 密码 only when passwordChanged (stored as a hash); 照片 and
// IMAGE only when present in values.
// On success *newId receives the row's ID.
OpResult SaveMember(TDM &dm, const MemberEdit &edit, qint64 *newId = nullptr);

// Refuses "无卡会员" with kMsgWalkInNoDelete; deletes the row and logs. Records in other
// tables naming the member stay.
OpResult DeleteMember(TDM &dm, qint64 id);

// True when the member chosen as introducer already names `memberNumber` as its own
// introducer, or is that member itself. Both numbers trimmed; an empty introducer is no loop.
bool IntroducerLoop(const Database &db, const QString &introducerNumber, const QString &memberNumber);

// Member passwords are stored hashed; a NULL or blank stored value means "no password".
bool MemberHasPassword(const QVariant &stored);
// True when the member has no password, or `typed` (exactly as typed) is its password.
// A plain-text stored password (older or imported data) is accepted and, when `db` and
// `memberNumber` are given, replaced by its hash.
bool CheckMemberPassword(Database *db, const QString &memberNumber, const QVariant &stored, const QString &typed);
// What 密码 stores for a password: its hash, or "" for an empty/blank password.
QString StoredMemberPassword(const QString &plain);

// Stores a photo path the editor rebuilt for a stored row (ShowStoredPhoto).
OpResult SetMemberPhotoPath(TDM &dm, qint64 id, const QString &path);

} // namespace vt
