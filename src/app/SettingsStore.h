#pragma once
#include <QMap>
#include <QString>
#include <optional>

namespace vt {

// The settings store vtsystem.vt: a small SQLite file with table System(Item, Value),
// readable only by its owner (0600) since it holds the server password.
class SettingsStore {
public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    bool open(const QString &file, QString *error = nullptr);   // an existing store
    bool create(const QString &file, QString *error = nullptr); // a new (or existing) store
    void close();
    bool isOpen() const;
    QString file() const { return m_file; }

    // nullopt when the item has no row ("找不到对应的项目"); a NULL value reads as "".
    std::optional<QString> read(const QString &item) const;
    // Creates the item when it is missing.
    bool write(const QString &item, const QString &value);
    QMap<QString, QString> all() const;

    static const QStringList &knownItems();

    // Whether a store file is there and readable; `detail` gets the Chinese reason of a
    // damaged one.
    enum class State { Missing, Ok, Damaged };
    static State inspect(const QString &file, QString *detail = nullptr);
    // Moves a damaged store aside (kept as "<file>.损坏(yyyyMMddhhmmss)", named in
    // `keptCopy`) so that create() can start a new one. Nothing is deleted.
    static bool setDamagedAside(const QString &file, QString *keptCopy, QString *error = nullptr);

private:
    QString m_conn;
    QString m_file;
};

} // namespace vt
