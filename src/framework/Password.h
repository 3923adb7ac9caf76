#pragma once
#include <QString>

namespace vt {

// Operator and member passwords are kept as salted argon2id hashes (libsodium
// crypto_pwhash_str). Passwords are compared exactly as typed: no trimming.

// A fresh salted hash of the password (UTF-8). Throws std::runtime_error when the
// library cannot allocate its working memory.
QString HashPassword(const QString &plain);

// True for a stored value made by HashPassword.
bool IsPasswordHash(const QString &stored);

// Whether `typed` is the password kept in `stored`. NULL or empty stored means the empty
// password. A stored value that is not a hash (older or imported data) is compared as plain
// text; the caller then replaces it by its hash.
bool VerifyPassword(const QString &stored, const QString &typed);

} // namespace vt
