/*
 * Seals secrets with libsodium's secretbox under a random key kept in a file of the data folder.
 * keyFor creates that key exactly once; seal stores a fresh nonce, the MAC and the ciphertext as
 * base64 behind a mark; unseal reverses this. Values without the mark pass through as plain text.
 * The settings-store helpers use the store file's own folder as the key folder.
 */
#include "Secrets.h"
#include "SettingsStore.h"
#include <QFileInfo>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace vt::secrets {

namespace {

// The prefix that separates sealed values from older plain ones.
const QString kMark = QStringLiteral("vtenc1:");

QString keyPath(const QString &folder)
{
    return QDir(folder).filePath(kKeyFileName);
}

std::optional<QByteArray> readKey(const QString &folder)
{
    QFile f(keyPath(folder));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads one byte past the key size, so a longer file is rejected instead of being silently
    // truncated.
    const QByteArray key = f.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

// Made once, exclusively: two programs starting together end up with the same key.
std::optional<QByteArray> keyFor(const QString &folder, QString *error)
{
    if (sodium_init() < 0) {
        if (error)
            *error = QStringLiteral("加密库无法初始化");
        return std::nullopt;
    }
    if (auto k = readKey(folder))
        return k;
    const QByteArray path = QFile::encodeName(keyPath(folder));
    // O_EXCL lets only one process create the file; any other fails the open and reads the
    // winner's key in the second readKey below. A failed write removes the file so that a later
    // call can try again.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
        randombytes_buf(key.data(), size_t(key.size()));
        const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (!written)
            ::unlink(path.constData());
    }
    if (auto k = readKey(folder))
        return k;
    if (error)
        *error = QStringLiteral("无法读取或建立密钥文件：%1").arg(keyPath(folder));
    return std::nullopt;
}

} // namespace

bool isSealed(const QString &stored)
{
    return stored.startsWith(kMark);
}

QString seal(const QString &folder, const QString &plain, QString *error)
{
    if (plain.isEmpty())
        return {};
    const auto key = keyFor(folder, error);
    if (!key)
        return {};
    const QByteArray message = plain.toUtf8();
    // Layout is nonce, then MAC, then ciphertext. A 5-byte message takes 24 + 16 + 5 = 45 bytes,
    // which is 60 base64 characters.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A new random nonce on every call, so sealing the same text twice gives different results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                          size_t(message.size()), nonce, reinterpret_cast<const unsigned char *>(key->constData()));
    return kMark + QString::fromLatin1(out.toBase64());
}

std::optional<QString> unseal(const QString &folder, const QString &stored)
{
    if (!isSealed(stored))
        return stored;
    if (sodium_init() < 0)
        return std::nullopt;
    // Unsealing only reads the key and never creates one; a missing key yields nullopt.
    const auto key = readKey(folder);
    const QByteArray box = QByteArray::fromBase64(stored.mid(kMark.size()).toLatin1());
    // Anything shorter than a nonce plus a MAC cannot be a sealed box.
    if (!key || box.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const qsizetype cipherSize = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // Fails when the MAC does not verify, for example under another folder's key or after any byte
    // changed.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(cipherSize), nonce, reinterpret_cast<const unsigned char *>(key->constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

std::optional<QString> readItem(const SettingsStore &store, const QString &item)
{
    const auto v = store.read(item);
    if (!v)
        return v;
    return unseal(QFileInfo(store.file()).absolutePath(), *v);
}

bool writeItem(SettingsStore &store, const QString &item, const QString &value, QString *error)
{
    const QString sealed = seal(QFileInfo(store.file()).absolutePath(), value, error);
    // An empty value seals to empty and is stored as empty. An empty result for a non-empty value
    // means keyFor failed and has already set the error.
    if (sealed.isEmpty() && !value.isEmpty())
        return false;
    if (!store.write(item, sealed)) {
        if (error)
            *error = QStringLiteral("无法写入设置文件：%1").arg(store.file());
        return false;
    }
    return true;
}

} // namespace vt::secrets
