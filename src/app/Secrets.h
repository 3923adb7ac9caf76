#pragma once
#include <QString>
#include <optional>

namespace vt {
class SettingsStore;
}

namespace vt::secrets {

// Secrets the program must read back (the PostgreSQL password in vtsystem.vt, the mail
// password in 邮箱设置) are stored sealed with a key kept in the data folder, in the file
// vtsecret.key (32 random bytes, mode 0600), never in the database or the settings store:
// a copied backup or settings file alone does not reveal them.
inline const QString kKeyFileName = QStringLiteral("vtsecret.key");

// The sealed text ("vtenc1:" + base64 of nonce and box) of `plain` under the key of the data
// folder `folder`, made there when it is missing. Empty stays empty. Empty with `error` set
// when the key cannot be read or made.
QString seal(const QString &folder, const QString &plain, QString *error = nullptr);

// The plain text of a stored value. A value without the mark is an older plain one and comes
// back as it is; nullopt when the key of `folder` does not open it (sealed on another
// workstation, or damaged).
std::optional<QString> unseal(const QString &folder, const QString &stored);

bool isSealed(const QString &stored);

// A secret item of the settings store (the server password), sealed with the key of the
// store's folder. An older plain value reads as it is; nullopt when the item is missing or
// the key does not open it.
std::optional<QString> readItem(const SettingsStore &store, const QString &item);
bool writeItem(SettingsStore &store, const QString &item, const QString &value, QString *error = nullptr);

} // namespace vt::secrets
