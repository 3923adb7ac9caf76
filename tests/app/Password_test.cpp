/*
 * Checks the password helpers: HashPassword gives a salted value that IsPasswordHash recognizes,
 * and VerifyPassword accepts only the exact text, whether the stored value is a hash or plain
 * text.
 */
#include "framework/Password.h"
#include <gtest/gtest.h>

using namespace vt;

TEST(Password, HashIsSaltedAndVerifiesOnlyTheExactText)
{
    // Non-ASCII characters, a leading blank and a quote check that the text is hashed exactly as
    // typed.
    const QString pw = QStringLiteral(" 店长 pass'1");
    const QString h1 = HashPassword(pw);
    const QString h2 = HashPassword(pw);
    EXPECT_TRUE(IsPasswordHash(h1));
    EXPECT_NE(h1, h2);                   // salted
    // The plain password must not appear anywhere inside its hash.
    EXPECT_FALSE(h1.contains(pw));
    EXPECT_TRUE(VerifyPassword(h1, pw));
    EXPECT_TRUE(VerifyPassword(h2, pw));
    EXPECT_FALSE(VerifyPassword(h1, pw.trimmed()));   // the leading blank counts
    EXPECT_FALSE(VerifyPassword(h1, pw + QLatin1Char(' ')));
    EXPECT_FALSE(VerifyPassword(h1, QString()));

    // An empty password still hashes, and that hash matches only empty text, not a single blank.
    const QString empty = HashPassword(QString());
    EXPECT_TRUE(VerifyPassword(empty, QString()));
    EXPECT_FALSE(VerifyPassword(empty, QStringLiteral(" ")));
}

TEST(Password, EmptyAndPlainStoredValues)
{
    // Each case gives a stored value, the typed text and whether VerifyPassword should accept it.
    struct Case {
        QString stored, typed;
        bool ok;
    } cases[] = {
        {QString(), QString(), true},
        {QString(), QStringLiteral(" "), false},
        {QStringLiteral("abc"), QStringLiteral("abc"), true},
        {QStringLiteral("abc"), QStringLiteral("ABC"), false},
        {QStringLiteral(" abc"), QStringLiteral("abc"), false},
        {QStringLiteral("abc "), QStringLiteral("abc"), false},
        {QStringLiteral("$argon2id$garbage"), QStringLiteral("$argon2id$garbage"), false},  // a broken hash never matches
    };
    for (const Case &c : cases)
        EXPECT_EQ(VerifyPassword(c.stored, c.typed), c.ok) << c.stored.toStdString() << " / " << c.typed.toStdString();
    // A bare name without the $-separated form is not taken for a hash.
    EXPECT_FALSE(IsPasswordHash(QStringLiteral("argon2")));
}
