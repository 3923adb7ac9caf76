/*
 * Hashes and checks passwords with libsodium. ensureSodium must run before any library call;
 * HashPassword makes an argon2 string, and VerifyPassword accepts empty, plain or hashed stored
 * values, using the library check only for ones starting with "$argon2".
 */
#include "Password.h"
#include <sodium.h>
#include <stdexcept>

namespace vt {

namespace {

void ensureSodium()
{
    // The static runs sodium_init once; a failed result stays cached, so every later call throws
    // again.
    static const int rc = sodium_init(); // thread-safe once; 1 = already initialised
    if (rc < 0)
        throw std::runtime_error("libsodium initialisation failed");
}

} // namespace

QString HashPassword(const QString &plain)
{
    ensureSodium();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    // The library writes a NUL-ended ASCII string, which Latin-1 keeps unchanged.
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool VerifyPassword(const QString &stored, const QString &typed)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    // A stored value without the prefix is compared as plain text.
    if (!IsPasswordHash(stored))
        return stored == typed;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

} // namespace vt
