#pragma once
#include "framework/Database.h"
#include "SettingsStore.h"
#include "DataFolder.h"
#include <QStringList>

namespace vt {

// The items of the settings store as read at start-up.
struct StoredConnection {
    QString databaseClass, serverIp, serverUser, serverPassword, accessMode, databaseName;
    QString databasePath, databaseFileName, databasePassword, netAttribute, backupTitle, backupPath;
    QStringList missingItems;   // each reported as "找不到对应的项目"
    bool integratedSecurity() const { return accessMode.trimmed() == QLatin1String("1"); }
};

enum class ConnectionOutcome { Ok, NetworkPathMissing };

struct ConnectionPlan {
    ConnectionOutcome outcome = ConnectionOutcome::Ok;
    ConnectionSettings settings;
    QString message;                 // the text to show when outcome is not Ok
    bool pathWrittenBack = false;    // the local fall-back file was remembered
};

StoredConnection readStoredConnection(const SettingsStore &store);
// Builds the connection of the main database; for the embedded file it applies the
// local fall-back Database/<name> and writes the found path back to the store.
ConnectionPlan planConnection(const StoredConnection &stored, const DataFolder &folder, SettingsStore &store);
// "host", "host:port"
void splitHostPort(const QString &text, QString *host, int *port);

inline const QString kMsgItemMissing = QStringLiteral("找不到对应的项目");
inline const QString kMsgOpenFailed = QStringLiteral(
    "您的数据设置为误，或是没有先运行服务器，请先配制一下本系统的相关运行环境信息,配制完成后再运行本系统");
inline const QString kMsgParamsBroken = QStringLiteral("系统参数有误,没法正常运行");
QString networkPathMessage(const QString &path);

} // namespace vt
