// Mail goes to a real local SMTP server (Debian's python3-aiosmtpd) that asks for a login,
// refuses one mailbox and records what arrived, decoded by Python's own mail parser.
#include "maintenance/Mail.h"
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

namespace {

const char *kServer = R"PY(
import asyncio, email, email.policy, json, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

log = open(sys.argv[1], 'a', encoding='utf-8')

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith('nobody@'):
            return '550 no such user'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        att = [p for p in msg.iter_attachments()]
        body = msg.get_body(('plain',))
        log.write(json.dumps({'to': envelope.rcpt_tos[0], 'from': envelope.mail_from, 'user': session.login_data.decode() if isinstance(session.login_data, bytes) else str(session.login_data),
                              'subject': str(msg['subject']), 'sender': str(msg['from']), 'text': body.get_content() if body else '',
                              'file': att[0].get_filename() if att else '', 'size': len(att[0].get_content()) if att else -1,
                              'peer': session.peer[1]}, ensure_ascii=False) + '\n')
        log.flush()
        return '250 Message accepted'

def auth(server, session, envelope, mechanism, data):
    ok = data.login == b'shop' and data.password == b'secret'
    return AuthResult(success=ok)

import socket
probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
c = Controller(Handler(), hostname='127.0.0.1', port=port, authenticator=auth, auth_require_tls=False, auth_required=True)
c.start()
print(port, flush=True)
try:
    sys.stdin.read()
finally:
    c.stop()
)PY";

class MailServer {
public:
    MailServer()
    {
        QFile script(m_dir.filePath(QStringLiteral("server.py")));
        script.open(QIODevice::WriteOnly);
        script.write(kServer);
        script.close();
        m_proc.start(QStringLiteral("/usr/bin/python3"), {script.fileName(), log()});
        if (m_proc.waitForReadyRead(15000))
            port = m_proc.readLine().trimmed().toInt();
    }
    ~MailServer()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    QString log() const { return m_dir.filePath(QStringLiteral("mail.log")); }
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> out;
        QFile f(log());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    int port = 0;

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
};

void ensureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "vt_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

MailSettings settingsFor(int port)
{
    MailSettings s;
    s.sender = QStringLiteral("shop@example.com");
    s.account = QStringLiteral("shop");
    s.password = QStringLiteral("secret");
    s.senderName = QStringLiteral("西街分店");
    s.server = QStringLiteral("127.0.0.1:%1").arg(port);
    s.text = QStringLiteral("本期数据见附件。");
    return s;
}

} // namespace

TEST(Mail, SendsToEachRecipientAndReportsTheBadOnes)
{
    ensureApp();
    MailServer server;
    ASSERT_GT(server.port, 0) << "python3-aiosmtpd server did not start";
    QTemporaryDir dir;
    const QString attachment = dir.filePath(QStringLiteral("20240402数据.xlsx"));
    QFile a(attachment);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(QByteArray(5000, 'x'));
    a.close();

    QList<Recipient> to;
    for (int i = 1; i <= 6; ++i)
        to << Recipient{QString(), QStringLiteral("shop%1@example.com").arg(i)};
    to.insert(2, Recipient{QString(), QStringLiteral("nobody@example.com")});   // refused by the server
    to.insert(4, Recipient{QString(), QStringLiteral("不是地址")});              // fails the form check
    const QString subject = ExchangeMailSubject(QStringLiteral("0002"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
    QList<int> groupsDone;
    MailJob job{subject, attachment, 0, [&](int done, int total) { groupsDone << done * 10 + total; }};
    const MailRun run = SendMail(settingsFor(server.port), to, job);
    ASSERT_TRUE(run.status) << run.status.message.toStdString();
    ASSERT_EQ(run.outcomes.size(), 8);
    for (const MailOutcome &o : run.outcomes) {
        const bool bad = o.address.startsWith(QStringLiteral("nobody")) || o.address == QStringLiteral("不是地址");
        EXPECT_EQ(o.sent, !bad) << o.address.toStdString() << " " << o.error.toStdString();
    }
    EXPECT_EQ(groupsDone, (QList<int>{12, 22}));
    EXPECT_TRUE(run.summary().startsWith(QStringLiteral("发送成功　shop1@example.com\n\n发送成功　shop2@example.com\n\n发送失败　nobody@example.com")));

    const QList<QJsonObject> got = server.received();
    ASSERT_EQ(got.size(), 6);
    QSet<int> ports;
    for (const QJsonObject &m : got) {
        EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("店号:0002　日期:2024-03-01 - 2024-03-31"));
        EXPECT_EQ(m.value(QStringLiteral("file")).toString(), QStringLiteral("20240402数据.xlsx"));
        EXPECT_EQ(m.value(QStringLiteral("size")).toInt(), 5000);
        EXPECT_EQ(m.value(QStringLiteral("text")).toString().trimmed(), QStringLiteral("本期数据见附件。"));
        EXPECT_TRUE(m.value(QStringLiteral("sender")).toString().contains(QStringLiteral("西街分店")));
        EXPECT_EQ(m.value(QStringLiteral("from")).toString(), QStringLiteral("shop@example.com"));
        ports << m.value(QStringLiteral("peer")).toInt();
    }
    // Recipients of a group share a connection; a refused recipient makes curl open a new one.
    EXPECT_LE(ports.size(), 3);
}

TEST(Mail, ConnectionTestAndUnreachableServer)
{
    ensureApp();
    MailServer server;
    ASSERT_GT(server.port, 0);
    MailSettings s = settingsFor(server.port);
    EXPECT_EQ(TestMailConnection(s).message, kMsgMailTestOk);
    s = settingsFor(1);   // nothing listens there
    EXPECT_TRUE(TestMailConnection(s).message.startsWith(kMsgMailTestFailed));
    const MailRun run = SendMail(s, {Recipient{QString(), QStringLiteral("a@example.com")}}, MailJob{QStringLiteral("x"), QString(), 0, {}});
    EXPECT_TRUE(run.status.message.startsWith(kMsgMailNoConnection)) << run.status.message.toStdString();
    EXPECT_EQ(SendMail(s, {}, MailJob{}).status.message, kMsgMailNoRecipients);

    struct Case {
        const char *sender, *account, *expected;
    };
    for (const Case &c : {Case{"", "a", "[发件电子邮箱]不能为空，请您重新输入"}, Case{"@b.com", "a", "[发件电子邮箱]格式有误，请您重新输入"},
                          Case{"ab.com", "a", "[发件电子邮箱]格式有误，请您重新输入"}, Case{"a@b.com", " ", "[邮箱帐户名称]不能为空，请您重新输入"}}) {
        MailSettings m;
        m.sender = QString::fromUtf8(c.sender);
        m.account = QString::fromUtf8(c.account);
        EXPECT_EQ(CheckMailSettings(m).message, QString::fromUtf8(c.expected)) << c.sender;
    }
}
