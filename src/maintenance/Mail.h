#pragma once
#include "framework/OpResult.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vt {

class TDM;

inline const QString kMsgMailNoRecipients = QStringLiteral("收件邮箱中的信息为空,不能进行邮件发送");
inline const QString kMsgMailNoConnection =
    QStringLiteral("跟邮箱系统没法连接上,可能是您的发送邮箱信息设置有误或是网络不通");
inline const QString kMsgMailSending = QStringLiteral("正在进行邮件发送．．．．．．");
inline const QString kMsgMailTestOk = QStringLiteral("测试连接成功");
inline const QString kMsgMailTestFailed = QStringLiteral("测试连接失败");
inline const QString kMsgMailSaved = QStringLiteral("邮箱设置保存完毕");
inline const QString kMsgRecipientEmpty = QStringLiteral("邮箱地址不能为空,请您重新输入");
inline const QString kMsgRecipientBad = QStringLiteral("邮箱地址形式不正确,请您重新输入");

// 加密方式: how the connection to the mail server is protected. The password never goes
// over a connection without TLS with a checked certificate, except to a server on this
// machine when the shop chose kMailPlainLocal.
inline const QString kMailStartTls = QStringLiteral("STARTTLS");
inline const QString kMailImplicitTls = QStringLiteral("SSL/TLS");
inline const QString kMailPlainLocal = QStringLiteral("不加密(仅限本机的邮件服务器)");
const QStringList &MailSecurityModes();
inline const QString kMsgMailNeedsTls = QStringLiteral(
    "邮件服务器不支持加密连接(STARTTLS)，为保护邮箱密码已停止发送。请改用支持加密的服务器或端口(465 为 SSL/TLS)；"
    "只有邮件服务器就在本机上时，才可以在[加密方式]中选择不加密");
inline const QString kMsgMailPlainNotLocal =
    QStringLiteral("[加密方式]不加密只能用于本机上的邮件服务器(localhost/127.0.0.1)，请您重新选择");
inline const QString kMsgMailBadCertificate = QStringLiteral("邮件服务器的证书无法验证，为保护邮箱密码已停止发送");
inline const QString kMsgMailPasswordElsewhere = QStringLiteral(
    "[邮箱登录密码]是在另一台电脑(另一个数据文件夹)上保存的，本机无法解开，请在[邮箱设置]中重新输入并保存");

// The row of 邮箱设置. `server` may carry a port ("host:587"); without one port 25 is used,
// 465 with kMailImplicitTls.
struct MailSettings {
    QString sender;       // 发件电子邮箱
    QString account;      // 邮箱帐户名称
    QString password;     // 邮箱登录密码 (stored sealed with the data folder's key)
    QString senderName;   // 邮件中采用的名称
    QString server;       // SMTP服务器
    QString text;         // 文本内容
    QString security;     // 加密方式; empty reads as kMailImplicitTls on port 465, else kMailStartTls
    // A certificate authority file trusted besides the system's (a shop's own server);
    // this workstation's setting, [邮件] CA证书文件 in Param/param.ini.
    QString caFile;
    bool passwordUnreadable = false;   // sealed under another data folder's key
};

MailSettings ReadMailSettings(TDM &dm);
// The checks of "保存(&S)" (and of "测试连接"), in order; failure names the field.
OpResult CheckMailSettings(const MailSettings &s);
OpResult SaveMailSettings(TDM &dm, const MailSettings &s);

struct Recipient {
    QString name, address;
};
QList<Recipient> ReadRecipients(TDM &dm);
// The check of one row of the recipients grid.
OpResult CheckRecipientAddress(const QString &address);
// Replaces the recipients in one transaction; the first bad row refuses all of them.
OpResult SaveRecipients(TDM &dm, const QList<Recipient> &recipients);

struct MailOutcome {
    QString address;
    bool sent = false;
    QString error;       // the server's or the transport's reason
};

struct MailRun {
    OpResult status;                 // refused or not connected at all
    QList<MailOutcome> outcomes;     // one per recipient, in order
    // "发送成功　<address>" / "发送失败　<address>" lines separated by blank lines.
    QString summary() const;
};

struct MailJob {
    QString subject;
    QString attachment;              // file path; empty: none
    int pauseMs = 1000;              // after each group of recipients
    // Called after each group with the groups done and their number.
    std::function<void(int done, int total)> progress;
};

// "店号:<shop>　日期:<D1> - <D2>"
QString ExchangeMailSubject(const QString &shop, const QString &from, const QString &to);

// One message per recipient, at most five recipients per connection. An address that fails
// the form check or that the server refuses is reported and the others go on.
MailRun SendMail(const MailSettings &settings, const QList<Recipient> &recipients, const MailJob &job);
// Connects, logs in when the server asks for it, and disconnects.
OpResult TestMailConnection(const MailSettings &settings);

// The whole message as sent: headers (Chinese encoded), text and the attachment.
QByteArray ComposeMail(const MailSettings &s, const QString &to, const QString &subject, const QString &attachment,
                       QString *error = nullptr);

} // namespace vt
