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

// The Python server script is written to a temporary file and started with the log path, the mode,
// and the certificate and key files. It refuses any RCPT starting with nobody@. It writes one JSON
// line per accepted message: first recipient, envelope sender, login, subject, From header, plain
// body, first attachment name and size (-1 when there is none), client port, and whether TLS was
// on. Each login attempt is logged separately under an auth key. A free port is found by binding
// to port 0, printed on stdout, and the server stops once stdin is closed.
const char *kServer = R"PY(
import asyncio, email, email.policy, json, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

import ssl
log = open(sys.argv[1], 'a', encoding='utf-8')
# argv[2]: "plain", "starttls" or "implicit"; argv[3], argv[4]: certificate and key for TLS.
mode = sys.argv[2] if len(sys.argv) > 2 else 'plain'
tls = None
if mode != 'plain':
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(sys.argv[3], sys.argv[4])

def is_tls(server):
    return server.transport.get_extra_info('ssl_object') is not None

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
                              'peer': session.peer[1], 'tls': is_tls(server)}, ensure_ascii=False) + '\n')
        log.flush()
        return '250 Message accepted'

def auth(server, session, envelope, mechanism, data):
    ok = data.login == b'shop' and data.password == b'secret'
    log.write(json.dumps({'auth': data.login.decode(), 'tls': is_tls(server)}) + '\n')
    log.flush()
    return AuthResult(success=ok)

import socket
probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
if mode == 'implicit':
    c = Controller(Handler(), hostname='127.0.0.1', port=port, authenticator=auth, auth_require_tls=False,
                   auth_required=True, ssl_context=tls)
else:
    c = Controller(Handler(), hostname='127.0.0.1', port=port, authenticator=auth, auth_require_tls=False,
                   auth_required=True, tls_context=tls)
c.start()
print(port, flush=True)
try:
    sys.stdin.read()
finally:
    c.stop()
)PY";

// Runs the script for the lifetime of the object and exposes its port and log. Each test builds
// its own instance, so the logs of separate servers never mix.
class MailServer {
public:
    // `mode`: "plain", "starttls" or "implicit" (TLS from the first byte, as on port 465).
    explicit MailServer(const QString &mode = QStringLiteral("plain"), const QString &cert = {}, const QString &key = {})
    {
        // The script lives in the temporary directory, which is deleted together with the server
        // object.
        QFile script(m_dir.filePath(QStringLiteral("server.py")));
        script.open(QIODevice::WriteOnly);
        script.write(kServer);
        script.close();
        m_proc.start(QStringLiteral("/usr/bin/python3"), {script.fileName(), log(), mode, cert, key});
        // The process is given up to 15 seconds to print its port. If it prints nothing, port
        // stays 0, and every test asserts on that before it sends.
        if (m_proc.waitForReadyRead(15000))
            port = m_proc.readLine().trimmed().toInt();
    }
    ~MailServer()
    {
        // Closing stdin ends the script's blocking read, so its finally block stops the
        // controller. The process is killed only if it has not exited within 5 seconds.
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    QString log() const { return m_dir.filePath(QStringLiteral("mail.log")); }
    // The messages that arrived (`all`: also the logins tried).
    QList<QJsonObject> received(bool all = false) const
    {
        QList<QJsonObject> out;
        QFile f(log());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.trimmed().isEmpty()) {
                    const QJsonObject o = QJsonDocument::fromJson(line).object();
                    if (all || !o.contains(QStringLiteral("auth")))
                        out << o;
                }
        return out;
    }
    // Stays 0 when the server did not report a port.
    int port = 0;

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
};

// Creates an application object only when none exists, so repeated calls across tests are
// harmless. argc and argv are static because Qt requires them to stay valid for the whole lifetime
// of the object, which is never deleted.
void ensureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "vt_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// The account and password match the only login the script accepts. The server is given as
// host:port, pointing at the local test server.
MailSettings settingsFor(int port)
{
    MailSettings s;
    s.sender = QStringLiteral("shop@example.com");
    s.account = QStringLiteral("shop");
    s.password = QStringLiteral("secret");
    s.senderName = QStringLiteral("西街分店");
    s.server = QStringLiteral("127.0.0.1:%1").arg(port);
    s.text = QStringLiteral("本期数据见附件。");
    s.security = kMailPlainLocal;   // the test server is on this machine and speaks no TLS
    return s;
}

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made with
// openssl in `dir`.
bool makeCertificates(const QString &dir)
{
    // A step counts as done only if openssl exits normally with code 0 within 60 seconds.
    auto run = [&dir](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(dir + QStringLiteral("/san.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    // There are three steps: a self-signed CA, a server key and signing request, and the CA
    // signing that request with the extension file. The && chain stops at the first step that
    // fails.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=vt test CA")}) &&
           run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1")}) &&
           run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"), QStringLiteral("-CA"),
                QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                QStringLiteral("san.ext")});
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
    // The two inserts give this order: shop1, shop2, the refused address, shop3, the malformed
    // one, then shop4 to shop6. That is 8 recipients and 8 outcomes.
    for (int i = 1; i <= 6; ++i)
        to << Recipient{QString(), QStringLiteral("shop%1@example.com").arg(i)};
    to.insert(2, Recipient{QString(), QStringLiteral("nobody@example.com")});   // refused by the server
    to.insert(4, Recipient{QString(), QStringLiteral("不是地址")});              // fails the form check
    const QString subject = ExchangeMailSubject(QStringLiteral("0002"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
    QList<int> groupsDone;
    // The callback packs each report as done*10+total. The expected {12, 22} therefore means two
    // calls: group 1 of 2, then group 2 of 2.
    MailJob job{subject, attachment, 0, [&](int done, int total) { groupsDone << done * 10 + total; }};
    const MailRun run = SendMail(settingsFor(server.port), to, job);
    ASSERT_TRUE(run.status) << run.status.message.toStdString();
    ASSERT_EQ(run.outcomes.size(), 8);
    for (const MailOutcome &o : run.outcomes) {
        const bool bad = o.address.startsWith(QStringLiteral("nobody")) || o.address == QStringLiteral("不是地址");
        EXPECT_EQ(o.sent, !bad) << o.address.toStdString() << " " << o.error.toStdString();
    }
    EXPECT_EQ(groupsDone, (QList<int>{12, 22}));
    // Outcomes appear in recipient order, separated by blank lines, and each carries its success
    // or failure mark. Checking the first three proves that the refused address sits in its place
    // as a failure.
    EXPECT_TRUE(run.summary().startsWith(QStringLiteral("发送成功　shop1@example.com\n\n发送成功　shop2@example.com\n\n发送失败　nobody@example.com")));

    const QList<QJsonObject> got = server.received();
    // Only the six good addresses reached the server. The refused one was turned down at RCPT, and
    // the malformed one never left the client.
    ASSERT_EQ(got.size(), 6);
    QSet<int> ports;
    for (const QJsonObject &m : got) {
        EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("店号:0002　日期:2024-03-01 - 2024-03-31"));
        EXPECT_EQ(m.value(QStringLiteral("file")).toString(), QStringLiteral("20240402数据.xlsx"));
        EXPECT_EQ(m.value(QStringLiteral("size")).toInt(), 5000);
        EXPECT_EQ(m.value(QStringLiteral("text")).toString().trimmed(), QStringLiteral("本期数据见附件。"));
        EXPECT_TRUE(m.value(QStringLiteral("sender")).toString().contains(QStringLiteral("西街分店")));
        EXPECT_EQ(m.value(QStringLiteral("from")).toString(), QStringLiteral("shop@example.com"));
        // Every TCP connection uses its own client port, so the number of distinct ports bounds
        // the number of connections used.
        ports << m.value(QStringLiteral("peer")).toInt();
    }
    // Recipients of a group share a connection; a refused recipient makes curl open a new one.
    EXPECT_LE(ports.size(), 3);
}

// Covers the connection test against a live server, the same test against a port with no listener,
// sending with no connection, sending with an empty recipient list, and the form checks on sender
// and account.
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
    // The sender is checked before the account, and the account check trims. In the last case a
    // single space counts as empty.
    for (const Case &c : {Case{"", "a", "[发件电子邮箱]不能为空，请您重新输入"}, Case{"@b.com", "a", "[发件电子邮箱]格式有误，请您重新输入"},
                          Case{"ab.com", "a", "[发件电子邮箱]格式有误，请您重新输入"}, Case{"a@b.com", " ", "[邮箱帐户名称]不能为空，请您重新输入"}}) {
        MailSettings m;
        m.sender = QString::fromUtf8(c.sender);
        m.account = QString::fromUtf8(c.account);
        EXPECT_EQ(CheckMailSettings(m).message, QString::fromUtf8(c.expected)) << c.sender;
    }
}

namespace {

// Counts the logins the server saw, whether they were accepted or not.
int authAttempts(const QList<QJsonObject> &log)
{
    int n = 0;
    for (const QJsonObject &o : log)
        n += o.contains(QStringLiteral("auth")) ? 1 : 0;
    return n;
}

} // namespace

// The password only travels inside TLS with the server's certificate checked: STARTTLS on a
// submission port, TLS from the first byte on 465; a server without TLS, or with a certificate
// nobody vouches for, is refused before the login, and plain text is only for a server on this
// machine when the shop chose it.
TEST(Mail, LoginOnlyOverTlsWithACheckedCertificate)
{
    // For each case a fresh server is started in the given mode with the generated certificate.
    // The CA is either trusted through caFile or left out.
    ensureApp();
    QTemporaryDir certs;
    ASSERT_TRUE(makeCertificates(certs.path())) << "openssl";
    const QString cert = certs.filePath(QStringLiteral("server.pem")), key = certs.filePath(QStringLiteral("server.key"));
    const QList<Recipient> to{Recipient{QStringLiteral("总店"), QStringLiteral("head@example.com")}};
    const MailJob job{QStringLiteral("店号:0001"), QString(), 0, {}};

    struct Case {
        const char *name;
        const char *serverMode;
        QString security;
        bool trustCa;
        QString expected;   // empty: sent over TLS
    };
    const std::vector<Case> cases{
        {"STARTTLS", "starttls", kMailStartTls, true, {}},
        {"implicit TLS (465)", "implicit", kMailImplicitTls, true, {}},
        {"server without TLS", "plain", kMailStartTls, true, kMsgMailNeedsTls},
        {"certificate not trusted", "starttls", kMailStartTls, false, kMsgMailBadCertificate},
        {"implicit TLS, certificate not trusted", "implicit", kMailImplicitTls, false, kMsgMailBadCertificate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MailServer server(QString::fromLatin1(c.serverMode), cert, key);
        ASSERT_GT(server.port, 0) << "python3-aiosmtpd server did not start";
        MailSettings s = settingsFor(server.port);
        s.security = c.security;
        // An empty caFile leaves the client nothing that vouches for the test CA, so the handshake
        // must fail on the certificate.
        s.caFile = c.trustCa ? certs.filePath(QStringLiteral("ca.pem")) : QString();
        const MailRun run = SendMail(s, to, job);
        // Both the send and the connection test run before the log is read. The TLS and login
        // checks below therefore cover both of them.
        const OpResult test = TestMailConnection(s);
        const QList<QJsonObject> log = server.received(true);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(run.status.ok) << run.status.message.toStdString();
            ASSERT_EQ(run.outcomes.size(), 1);
            EXPECT_TRUE(run.outcomes.at(0).sent) << run.outcomes.at(0).error.toStdString();
            EXPECT_EQ(test.message, kMsgMailTestOk);
            for (const QJsonObject &o : log)
                EXPECT_TRUE(o.value(QStringLiteral("tls")).toBool()) << "everything went inside TLS";
            EXPECT_GE(authAttempts(log), 1);
        } else {
            EXPECT_FALSE(run.status.ok);
            EXPECT_TRUE(run.status.message.contains(c.expected)) << run.status.message.toStdString();
            EXPECT_TRUE(test.message.contains(c.expected)) << test.message.toStdString();
            // Zero login attempts show that the refusal came before authentication, in both the
            // send and the connection test.
            EXPECT_EQ(authAttempts(log), 0) << "the password never went out";
        }
    }

    // Plain text: only for a server on this machine, and only when chosen.
    MailSettings remote = settingsFor(25);
    // A remote host with the plain local setting is refused by the settings check, and SendMail
    // refuses it with the same message.
    remote.server = QStringLiteral("mail.example.com");
    EXPECT_EQ(CheckMailSettings(remote).message, kMsgMailPlainNotLocal);
    EXPECT_EQ(SendMail(remote, to, job).status.message, kMsgMailPlainNotLocal);
    MailServer plain;
    ASSERT_GT(plain.port, 0);
    EXPECT_TRUE(SendMail(settingsFor(plain.port), to, job).status.ok);
    // Exactly one login is expected, because only SendMail ran against this server.
    EXPECT_EQ(authAttempts(plain.received(true)), 1);
}
