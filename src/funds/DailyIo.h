#pragma once
#include "app/Dictionary.h"
#include "framework/OpResult.h"
#include <QDate>

namespace vt {

class TDM;

inline const QString kDailyIoRight = QStringLiteral("日常收支管理_读写");

// The types of daily income and expenses (日常收支类型); a rename is carried into 收支类型.
const DictionaryKind &DailyIoTypeDictionary();

// One entry of 日常收支信息 as typed: income positive, expense negative, never 0.
struct DailyIoInput {
    qint64 id = 0;          // 0: a new entry
    QString date;           // 收支日期, "yyyy-MM-dd"
    QString type;
    QString amount;
    QString info;
    QString handler;        // 经手人
    QDate registered = QDate::currentDate();  // 登记日期 of a new entry
};

// Field names of the refusals.
inline const QString kIoFieldDate = QStringLiteral("收支日期");
inline const QString kIoFieldType = QStringLiteral("收支类型");
inline const QString kIoFieldAmount = QStringLiteral("收支金额");

// Adds or changes one entry with its log entry, in one transaction.
OpResult SaveDailyIo(TDM &dm, const DailyIoInput &in, qint64 *savedId = nullptr);
OpResult DeleteDailyIo(TDM &dm, qint64 id);

} // namespace vt
