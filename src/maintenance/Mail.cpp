/*
 * Sends the shop's exported data by e-mail over SMTP through libcurl, and reads, checks and stores
 * the mail settings and the recipient list. Settings come from the 邮箱设置 table, except the
 * certificate authority file, which is kept in the workstation ini file; the password is stored
 * sealed by secrets and unsealed on reading. SendMail refuses unsafe transports through
 * checkTransport, then works through the recipients in groups of five, opening one session per
 * group with openSession and uploading a message built by ComposeMail for each address.
 * TestMailConnection opens the same kind of session and sends only a NOOP. The two save functions
 * check the right and the input first, then write and log inside one transaction.
 */
#include "Mail.h"
#include "app/RightCheck.h"
#include "app/Secrets.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/IniFile.h"
#include "framework/TextHelpers.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <curl/curl.h>
#include <memory>

namespace vt {

namespace {

void ensureCurl()
{
    // A function-local static is initialised once even with concurrent callers, so
    // curl_global_init runs once per process; a failed init is not retried.
    static const bool once = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)once;
}

// RFC 2047 words of at most 75 characters, split on character boundaries.
QByteArray encodeWords(const QString &text)
{
    // Only printable ASCII (32 to 126) goes out as is; any other character, including a tab, sends
    // the whole text down the encoded path.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    QList<QByteArray> words;
    QByteArray chunk;
    // A surrogate pair is taken as one character so its UTF-8 bytes never split across two words.
    // Chunks stop at 45 bytes, whose base64 is 60 characters; with the 12 characters of
    // "=?UTF-8?B?" and "?=" a word is 72, within 75.
    for (int i = 0; i < text.size(); ++i) {
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        i += len - 1;
        if (chunk.size() + bytes.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray &w : words) {
        // Words after the first are folded onto continuation lines, CRLF plus a space, so they
        // stay one header.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

// Base64 in lines of 76 characters, each ended by CRLF; 100 input bytes give 136 characters, so
// one line of 76 and one of 60.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// The state of one upload: the whole message and the offset of the next byte curl has not yet
// read.
struct Upload {
    QByteArray data;
    qsizetype pos = 0;
};

// curl read callback: copies at most size*n bytes from pos and advances it; once everything is
// sent it returns 0, which tells curl the message has ended.
size_t readUpload(char *buffer, size_t size, size_t n, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const size_t room = size * n;
    const size_t left = size_t(u->data.size() - u->pos);
    const size_t take = std::min(room, left);
    memcpy(buffer, u->data.constData() + u->pos, take);
    u->pos += qsizetype(take);
    return take;
}

// curl_easy_cleanup runs when a CurlHandle goes out of scope or is reset.
struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// A stored mode wins; with none, port 465 means TLS from the first byte and any other port means
// STARTTLS.
QString securityOf(const MailSettings &s, int port)
{
    if (!s.security.trimmed().isEmpty())
        return s.security.trimmed();
    return port == 465 ? kMailImplicitTls : kMailStartTls;
}

void splitServer(const MailSettings &s, QString *host, int *port)
{
    const QString server = s.server.trimmed();
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // A port is taken only from text after the last colon, when that colon is not first and the
    // text does not end in ']', which is a bracketed address with no port. "smtp.host:587" gives
    // port 587. Once the suffix parses as a number the host is cut even if the port is out of
    // range, so "smtp.host:70000" gives host "smtp.host" and the default port. The default is 465
    // for implicit TLS and 25 otherwise.
    const int p = colon > 0 && !server.endsWith(QLatin1Char(']')) ? server.mid(colon + 1).toInt(&ok) : 0;
    *host = ok ? server.left(colon) : server;
    *port = ok && p > 0 && p < 65536 ? p : (s.security.trimmed() == kMailImplicitTls ? 465 : 25);
}

// True for localhost, ::1 (brackets allowed) or four dotted numbers from 0 to 255 that start with
// 127.
bool isThisMachine(QString host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8, written as four numbers.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 0 || n > 255)
            return false;
    }
    return true;
}

// Refusals before any connection: no password goes out unprotected.
OpResult checkTransport(const MailSettings &s)
{
    QString host;
    int port = 0;
    splitServer(s, &host, &port);
    const QString security = securityOf(s, port);
    // Refuses a mode outside MailSecurityModes, the plain mode for any host but this machine, and
    // a login whose stored password could not be unsealed, since the password would then be empty.
    if (!MailSecurityModes().contains(security))
        return OpResult::fail(QStringLiteral("[加密方式]有误，请您重新选择"), QStringLiteral("security"));
    if (security == kMailPlainLocal && !isThisMachine(host))
        return OpResult::fail(kMsgMailPlainNotLocal, QStringLiteral("security"));
    if (s.passwordUnreadable && !s.account.trimmed().isEmpty())
        return OpResult::fail(kMsgMailPasswordElsewhere, QStringLiteral("password"));
    return OpResult::success();
}

// A session with the server: host, optional port, TLS (STARTTLS or from the first byte)
// with the server's certificate checked, login when the server asks for it. Only a server
// on this machine may be spoken to without TLS, and only when the shop chose so.
CurlHandle openSession(const MailSettings &s, char *errorBuffer)
{
    ensureCurl();
    // When curl cannot create a handle, an empty one is returned.
    CurlHandle c(curl_easy_init());
    if (!c)
        return c;
    QString host;
    int port = 0;
    splitServer(s, &host, &port);
    const QString security = securityOf(s, port);
    const bool implicit = security == kMailImplicitTls;
    const QByteArray url = (implicit ? "smtps://" : "smtp://") + host.toUtf8() + ':' + QByteArray::number(port);
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    // errorBuffer belongs to the caller and must outlive every perform on this handle.
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c.get(), CURLOPT_USE_SSL, long(security == kMailPlainLocal ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    // A configured file replaces curl's default certificate bundle; peer and host checks stay on
    // in every mode.
    if (!s.caFile.trimmed().isEmpty()) {
        // libcurl copies string options, so these temporary byte arrays may go out of scope.
        const QByteArray ca = QFile::encodeName(s.caFile.trimmed());
        curl_easy_setopt(c.get(), CURLOPT_CAINFO, ca.constData());
    }
    // 15 s to connect and 300 s per whole transfer; NOSIGNAL keeps these timeouts from relying on
    // signals, as libcurl requires in threaded programs.
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    // Without an account no credentials are set, and curl does not log in.
    if (!s.account.trimmed().isEmpty()) {
        const QByteArray user = s.account.trimmed().toUtf8();
        const QByteArray pass = s.password.toUtf8();
        curl_easy_setopt(c.get(), CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c.get(), CURLOPT_PASSWORD, pass.constData());
    }
    return c;
}

bool isTlsError(CURLcode code)
{
    return code == CURLE_USE_SSL_FAILED || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
           code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM;
}

// Login, URL, odd replies and TLS errors count as well, since each means the session failed, not
// the one recipient.
bool isConnectionError(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_OPERATION_TIMEDOUT ||
           code == CURLE_LOGIN_DENIED || code == CURLE_URL_MALFORMAT || code == CURLE_WEIRD_SERVER_REPLY || isTlsError(code);
}

QString curlText(CURLcode code, const char *buffer)
{
    // curl's own buffer is preferred over the generic text for the code.
    const QString b = QString::fromUtf8(buffer).trimmed();
    const QString detail = b.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : b;
    if (code == CURLE_USE_SSL_FAILED)
        return kMsgMailNeedsTls;
    if (isTlsError(code))
        return kMsgMailBadCertificate + QStringLiteral("：") + detail;
    return detail;
}

} // namespace

// The only modes checkTransport accepts.
const QStringList &MailSecurityModes()
{
    static const QStringList modes{kMailStartTls, kMailImplicitTls, kMailPlainLocal};
    return modes;
}

MailSettings ReadMailSettings(TDM &dm)
{
    MailSettings s;
    try {
        const QString ca = dm.ini().readString(QStringLiteral("邮件"), QStringLiteral("CA证书文件"));
        // The ini text "NULL" is treated as no file.
        s.caFile = ca == QLatin1String("NULL") ? QString() : ca;
    } catch (const IniError &) {
        // no workstation settings file: the system's authorities alone
    }
    try {
        QSqlQuery q = dm.db().run(QStringLiteral("SELECT 发件电子邮箱, 邮箱帐户名称, 邮箱登录密码, 邮件中采用的名称, SMTP服务器, 文本内容, 加密方式 "
                                                 "FROM 邮箱设置"));
        // Only the first row is read. A database error leaves the settings read so far and is not
        // reported.
        if (q.next()) {
            s.sender = q.value(0).toString();
            s.account = q.value(1).toString();
            const QString stored = q.value(2).toString();
            s.senderName = q.value(3).toString();
            s.server = q.value(4).toString();
            s.text = q.value(5).toString();
            s.security = q.value(6).toString();
            // When unsealing fails, the password stays empty and passwordUnreadable is set, which
            // checkTransport then refuses.
            if (const auto plain = secrets::unseal(dm.folder().root(), stored))
                s.password = *plain;
            else
                s.passwordUnreadable = true;
            // A password still stored in plain text from before is sealed now.
            if (!stored.isEmpty() && !secrets::isSealed(stored)) {
                const QString sealed = secrets::seal(dm.folder().root(), stored);
                if (!sealed.isEmpty())
                    dm.db().tryExec(QStringLiteral("UPDATE 邮箱设置 SET 邮箱登录密码=? WHERE 邮箱登录密码=?"), {sealed, stored});
            }
        }
    } catch (const DbError &) {
    }
    return s;
}

OpResult CheckMailSettings(const MailSettings &s)
{
    const QString sender = s.sender.trimmed();
    if (sender.isEmpty())
        return OpResult::fail(QStringLiteral("[发件电子邮箱]不能为空，请您重新输入"), QStringLiteral("sender"));
    // Needs an '@' that is neither first nor last: "a@b" passes, "@b" and "a@" fail.
    if (!sender.contains(QLatin1Char('@')) || sender.startsWith(QLatin1Char('@')) || sender.endsWith(QLatin1Char('@')))
        return OpResult::fail(QStringLiteral("[发件电子邮箱]格式有误，请您重新输入"), QStringLiteral("sender"));
    if (s.account.trimmed().isEmpty())
        return OpResult::fail(QStringLiteral("[邮箱帐户名称]不能为空，请您重新输入"), QStringLiteral("account"));
    return checkTransport(s);
}

OpResult SaveMailSettings(TDM &dm, const MailSettings &s)
{
    if (OpResult r = RequireRight(dm, kMaintainRight); !r)
        return r;
    if (const OpResult bad = CheckMailSettings(s); !bad)
        return bad;
    // Sealed, the password must still fit the column.
    constexpr int kMaxPassword = 128;
    // Counted in UTF-16 units of the plain text, before sealing.
    if (s.password.size() > kMaxPassword)
        return OpResult::fail(QStringLiteral("[邮箱登录密码]太长，最多只能输入%1个字符").arg(kMaxPassword), QStringLiteral("password"));
    QString err;
    const QString sealed = secrets::seal(dm.folder().root(), s.password, &err);
    // An empty sealed value is an error only when there was a password to seal.
    if (sealed.isEmpty() && !s.password.isEmpty())
        return OpResult::fail(err);
    // The certificate authority file is a path on this workstation; kept first, so that a
    // failure leaves the shop's settings as they were.
    try {
        dm.ini().writeString(QStringLiteral("邮件"), QStringLiteral("CA证书文件"), s.caFile.trimmed());
    } catch (const IniError &e) {
        return OpResult::fail(e.message());
    }
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // Read inside the transaction, only to tell whether the password changed; this read may
        // itself seal an old plain password.
        const MailSettings before = ReadMailSettings(dm);
        const QVariantList v{s.sender.trimmed(), s.account.trimmed(), sealed, s.senderName.trimmed(), s.server.trimmed(), s.text,
                             s.security.trimmed()};
        // Inserts when the table is empty; otherwise the UPDATE has no WHERE and rewrites every
        // row.
        if (db.scalar(QStringLiteral("SELECT count(*) FROM 邮箱设置")).toInt() == 0)
            db.run(QStringLiteral("INSERT INTO 邮箱设置 (发件电子邮箱, 邮箱帐户名称, 邮箱登录密码, 邮件中采用的名称, SMTP服务器, 文本内容, 加密方式) "
                                  "VALUES (?,?,?,?,?,?,?)"), v);
        else
            db.run(QStringLiteral("UPDATE 邮箱设置 SET 发件电子邮箱=?, 邮箱帐户名称=?, 邮箱登录密码=?, 邮件中采用的名称=?, "
                                  "SMTP服务器=?, 文本内容=?, 加密方式=?"), v);
        // Where the shop's exports go and with which account is worth a trace; the
        // password itself never goes into the log.
        QString event = QStringLiteral("修改[邮箱设置],发件电子邮箱：%1;邮箱帐户名称：%2;SMTP服务器：%3;加密方式：%4")
                            .arg(s.sender.trimmed(), s.account.trimmed(), s.server.trimmed(), s.security.trimmed());
        // A password that could not be read before is logged as changed, since no comparison was
        // possible.
        if (before.password != s.password || before.passwordUnreadable)
            event += QStringLiteral(";邮箱登录密码：已修改");
        // The log entry is written in the same transaction as the change.
        dm.WriteOperationLog(event);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success(kMsgMailSaved);
}

QList<Recipient> ReadRecipients(TDM &dm)
{
    QList<Recipient> out;
    try {
        // Ordered by ID. Addresses are trimmed, names are not, and a database error returns what
        // was read so far.
        for (QSqlQuery q = dm.db().run(QStringLiteral("SELECT 邮箱名称, 邮箱地址 FROM 收件邮箱 ORDER BY ID")); q.next();)
            out << Recipient{q.value(0).toString(), q.value(1).toString().trimmed()};
    } catch (const DbError &) {
    }
    return out;
}

OpResult CheckRecipientAddress(const QString &address)
{
    if (address.trimmed().isEmpty())
        return OpResult::fail(kMsgRecipientEmpty);
    if (!IsEmailText(address.trimmed()))
        return OpResult::fail(kMsgRecipientBad);
    return OpResult::success();
}

OpResult SaveRecipients(TDM &dm, const QList<Recipient> &recipients)
{
    if (OpResult r = RequireRight(dm, kMaintainRight); !r)
        return r;
    // Every address is checked before anything is written; the first bad one fails and is named in
    // the message.
    for (const Recipient &r : recipients)
        if (const OpResult bad = CheckRecipientAddress(r.address); !bad)
            return OpResult::fail(bad.message + QStringLiteral("：") + r.address);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        QStringList before, after;
        for (const Recipient &r : ReadRecipients(dm))
            before << r.address;
        // The whole list is replaced: all rows deleted, then the given list inserted in order.
        db.run(QStringLiteral("DELETE FROM 收件邮箱"));
        for (const Recipient &r : recipients) {
            db.run(QStringLiteral("INSERT INTO 收件邮箱 (邮箱名称, 邮箱地址) VALUES (?,?)"), {r.name.trimmed(), r.address.trimmed()});
            after << r.address.trimmed();
        }
        // Who receives the shop's exported data is worth a trace.
        if (before != after)
            dm.WriteOperationLog(QStringLiteral("修改[收件邮箱],原收件邮箱：%1;现收件邮箱：%2")
                                     .arg(before.join(QLatin1Char(',')), after.join(QLatin1Char(','))));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

QString MailRun::summary() const
{
    QStringList lines;
    // One line per outcome, with a blank line between them.
    for (const MailOutcome &o : outcomes)
        lines << (o.sent ? QStringLiteral("发送成功　") : QStringLiteral("发送失败　")) + o.address;
    return lines.join(QStringLiteral("\n\n"));
}

QString ExchangeMailSubject(const QString &shop, const QString &from, const QString &to)
{
    return QStringLiteral("店号:%1　日期:%2 - %3").arg(shop, from, to);
}

QByteArray ComposeMail(const MailSettings &s, const QString &to, const QString &subject, const QString &attachment,
                       QString *error)
{
    // With no display name, the account name is shown.
    const QString name = s.senderName.trimmed().isEmpty() ? s.account.trimmed() : s.senderName.trimmed();
    // The boundary starts with "vt-"; the base64 alphabet has no '-', so no base64 body line can
    // contain it.
    const QByteArray boundary = "vt-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray m;
    m += "From: " + encodeWords(name) + " <" + s.sender.trimmed().toUtf8() + ">\r\n";
    m += "To: <" + to.toUtf8() + ">\r\n";
    m += "Subject: " + encodeWords(subject) + "\r\n";
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + "@vtmember>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(s.text.toUtf8());
    // The attachment is read again for each recipient. If it cannot be opened, an empty message
    // comes back, which SendMail records as that recipient's failure.
    if (!attachment.isEmpty()) {
        QFile f(attachment);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("无法读取附件：%1").arg(attachment);
            return {};
        }
        const QString fileName = QFileInfo(attachment).fileName();
        m += "--" + boundary + "\r\n";
        // RFC 2231 for current readers, the encoded word for older ones.
        m += "Content-Type: application/octet-stream; name=\"" + encodeWords(fileName) + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        // filename* carries the name as percent-encoded UTF-8.
        m += "Content-Disposition: attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(fileName) + "\r\n\r\n";
        m += base64Lines(f.readAll());
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

MailRun SendMail(const MailSettings &settings, const QList<Recipient> &recipients, const MailJob &job)
{
    MailRun run;
    // Nothing is sent without recipients, and the transport is checked once for the whole run.
    if (recipients.isEmpty()) {
        run.status = OpResult::fail(kMsgMailNoRecipients);
        return run;
    }
    if (const OpResult bad = checkTransport(settings); !bad) {
        run.status = bad;
        return run;
    }
    constexpr int kGroup = 5;
    // Rounds up: 12 recipients give 3 groups of 5, 5 and 2.
    const int groups = int((recipients.size() + kGroup - 1) / kGroup);
    int connectionFailures = 0, attempts = 0;
    QString lastConnectionError;
    const QByteArray from = "<" + settings.sender.trimmed().toUtf8() + ">";
    for (int g = 0; g < groups; ++g) {
        // Each group gets a fresh buffer; it is cleared before each perform so every failure
        // reports its own text.
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        // One connection per group: curl keeps it open between the messages of one handle.
        CurlHandle c = openSession(settings, errorBuffer);
        for (int i = g * kGroup; i < std::min<int>(recipients.size(), (g + 1) * kGroup); ++i) {
            MailOutcome o;
            o.address = recipients.at(i).address;
            // Bad addresses and messages that could not be composed are recorded without touching
            // the server and do not count as attempts.
            if (!IsEmailText(o.address)) {
                o.error = kMsgRecipientBad;
                run.outcomes << o;
                continue;
            }
            Upload upload;
            QString composeError;
            upload.data = ComposeMail(settings, o.address, job.subject, job.attachment, &composeError);
            if (upload.data.isEmpty()) {
                o.error = composeError;
                run.outcomes << o;
                continue;
            }
            errorBuffer[0] = 0;
            const QByteArray to = "<" + o.address.toUtf8() + ">";
            curl_slist *rcpt = curl_slist_append(nullptr, to.constData());
            curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, from.constData());
            curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcpt);
            curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, readUpload);
            curl_easy_setopt(c.get(), CURLOPT_READDATA, &upload);
            curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(c.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
            const CURLcode code = curl_easy_perform(c.get());
            // The recipient option is cleared before the list is freed, so the reused handle never
            // points at freed memory.
            curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, nullptr);
            curl_slist_free_all(rcpt);
            ++attempts;
            o.sent = code == CURLE_OK;
            if (!o.sent) {
                o.error = curlText(code, errorBuffer);
                if (isConnectionError(code)) {
                    ++connectionFailures;
                    lastConnectionError = o.error;
                }
            }
            run.outcomes << o;
        }
        // The connection is closed before the pause, so no idle session is held while sleeping.
        c.reset();
        // progress gets groups done and groups in all, after every group; the pause comes only
        // between groups.
        if (job.progress)
            job.progress(g + 1, groups);
        if (g + 1 < groups && job.pauseMs > 0)
            QThread::msleep(ulong(job.pauseMs));
    }
    // The run fails as a whole only when every attempted message hit a connection-class error,
    // e.g. 4 of 4; with 3 of 4 the status is left as it was and the outcomes say which failed.
    if (attempts > 0 && connectionFailures == attempts)
        run.status = OpResult::fail(kMsgMailNoConnection + QStringLiteral("\n") + lastConnectionError);
    return run;
}

OpResult TestMailConnection(const MailSettings &settings)
{
    // Unlike SendMail, this checks the full settings, sender and account included.
    if (const OpResult bad = CheckMailSettings(settings); !bad)
        return bad;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CurlHandle c = openSession(settings, errorBuffer);
    if (!c)
        return OpResult::fail(kMsgMailTestFailed);
    // A NOOP after greeting, TLS and login: the whole session but no message.
    curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
    const CURLcode code = curl_easy_perform(c.get());
    if (code != CURLE_OK)
        return OpResult::fail(kMsgMailTestFailed + QStringLiteral("\n") + curlText(code, errorBuffer));
    return OpResult::success(kMsgMailTestOk);
}

} // namespace vt
