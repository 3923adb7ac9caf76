#include "Mail.h"
#include "app/RightCheck.h"
#include "app/TDM.h"
#include "framework/Database.h"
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
    static const bool once = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)once;
}

// RFC 2047 words of at most 75 characters, split on character boundaries.
QByteArray encodeWords(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    QList<QByteArray> words;
    QByteArray chunk;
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
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

struct Upload {
    QByteArray data;
    qsizetype pos = 0;
};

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

struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// A session with the server: host, optional port (25 by default), TLS when the server
// offers it, login when the server asks for it.
CurlHandle openSession(const MailSettings &s, char *errorBuffer)
{
    ensureCurl();
    CurlHandle c(curl_easy_init());
    if (!c)
        return c;
    QString server = s.server.trimmed();
    if (!server.contains(QLatin1Char(':')))
        server += QStringLiteral(":25");
    const QByteArray url = "smtp://" + server.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c.get(), CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    if (!s.account.trimmed().isEmpty()) {
        const QByteArray user = s.account.trimmed().toUtf8();
        const QByteArray pass = s.password.toUtf8();
        curl_easy_setopt(c.get(), CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c.get(), CURLOPT_PASSWORD, pass.constData());
    }
    return c;
}

bool isConnectionError(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_OPERATION_TIMEDOUT ||
           code == CURLE_LOGIN_DENIED || code == CURLE_URL_MALFORMAT || code == CURLE_WEIRD_SERVER_REPLY;
}

QString curlText(CURLcode code, const char *buffer)
{
    const QString b = QString::fromUtf8(buffer).trimmed();
    return b.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : b;
}

} // namespace

MailSettings ReadMailSettings(TDM &dm)
{
    MailSettings s;
    try {
        QSqlQuery q = dm.db().run(QStringLiteral("SELECT 发件电子邮箱, 邮箱帐户名称, 邮箱登录密码, 邮件中采用的名称, SMTP服务器, 文本内容 FROM 邮箱设置"));
        if (q.next()) {
            s.sender = q.value(0).toString();
            s.account = q.value(1).toString();
            s.password = q.value(2).toString();
            s.senderName = q.value(3).toString();
            s.server = q.value(4).toString();
            s.text = q.value(5).toString();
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
    if (!sender.contains(QLatin1Char('@')) || sender.startsWith(QLatin1Char('@')) || sender.endsWith(QLatin1Char('@')))
        return OpResult::fail(QStringLiteral("[发件电子邮箱]格式有误，请您重新输入"), QStringLiteral("sender"));
    if (s.account.trimmed().isEmpty())
        return OpResult::fail(QStringLiteral("[邮箱帐户名称]不能为空，请您重新输入"), QStringLiteral("account"));
    return OpResult::success();
}

OpResult SaveMailSettings(TDM &dm, const MailSettings &s)
{
    if (OpResult r = RequireRight(dm, kMaintainRight); !r)
        return r;
    if (const OpResult bad = CheckMailSettings(s); !bad)
        return bad;
    Database &db = dm.db();
    try {
        Transaction tx(db);
        const QVariantList v{s.sender.trimmed(), s.account.trimmed(), s.password, s.senderName.trimmed(), s.server.trimmed(), s.text};
        if (db.scalar(QStringLiteral("SELECT count(*) FROM 邮箱设置")).toInt() == 0)
            db.run(QStringLiteral("INSERT INTO 邮箱设置 (发件电子邮箱, 邮箱帐户名称, 邮箱登录密码, 邮件中采用的名称, SMTP服务器, 文本内容) "
                                  "VALUES (?,?,?,?,?,?)"), v);
        else
            db.run(QStringLiteral("UPDATE 邮箱设置 SET 发件电子邮箱=?, 邮箱帐户名称=?, 邮箱登录密码=?, 邮件中采用的名称=?, "
                                  "SMTP服务器=?, 文本内容=?"), v);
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
    for (const Recipient &r : recipients)
        if (const OpResult bad = CheckRecipientAddress(r.address); !bad)
            return OpResult::fail(bad.message + QStringLiteral("：") + r.address);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        db.run(QStringLiteral("DELETE FROM 收件邮箱"));
        for (const Recipient &r : recipients)
            db.run(QStringLiteral("INSERT INTO 收件邮箱 (邮箱名称, 邮箱地址) VALUES (?,?)"), {r.name.trimmed(), r.address.trimmed()});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

QString MailRun::summary() const
{
    QStringList lines;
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
    const QString name = s.senderName.trimmed().isEmpty() ? s.account.trimmed() : s.senderName.trimmed();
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
        m += "Content-Disposition: attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(fileName) + "\r\n\r\n";
        m += base64Lines(f.readAll());
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

MailRun SendMail(const MailSettings &settings, const QList<Recipient> &recipients, const MailJob &job)
{
    MailRun run;
    if (recipients.isEmpty()) {
        run.status = OpResult::fail(kMsgMailNoRecipients);
        return run;
    }
    constexpr int kGroup = 5;
    const int groups = int((recipients.size() + kGroup - 1) / kGroup);
    int connectionFailures = 0, attempts = 0;
    QString lastConnectionError;
    const QByteArray from = "<" + settings.sender.trimmed().toUtf8() + ">";
    for (int g = 0; g < groups; ++g) {
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        // One connection per group: curl keeps it open between the messages of one handle.
        CurlHandle c = openSession(settings, errorBuffer);
        for (int i = g * kGroup; i < std::min<int>(recipients.size(), (g + 1) * kGroup); ++i) {
            MailOutcome o;
            o.address = recipients.at(i).address;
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
        c.reset();
        if (job.progress)
            job.progress(g + 1, groups);
        if (g + 1 < groups && job.pauseMs > 0)
            QThread::msleep(ulong(job.pauseMs));
    }
    if (attempts > 0 && connectionFailures == attempts)
        run.status = OpResult::fail(kMsgMailNoConnection + QStringLiteral("\n") + lastConnectionError);
    return run;
}

OpResult TestMailConnection(const MailSettings &settings)
{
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
