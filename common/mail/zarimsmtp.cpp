/*
 * Sends one plain-text mail through an SMTP server, driven by the signals of a socket and two
 * timers. sendMail() composes the message and starts the connection; connected() starts the wait
 * for the greeting, readyRead() gathers lines into whole replies, and reply() checks each code
 * against m_state, sends the next command and moves the state on. Once a connection has been
 * started, success and failure both finish in end(), which raises m_ended; the slots test that
 * flag first and do nothing after it.
 */
#include "common/mail/zarimsmtp.h"

#include "platform/log/tracelog.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kMaxPort = 65535;
constexpr int kCodeLength = 3;
constexpr char kContinuation = '-';
constexpr char kGreetingCode[] = "220";
constexpr char kOkCode[] = "250";
constexpr char kChallengeCode[] = "334";
constexpr char kAuthenticatedCode[] = "235";
constexpr char kStartDataCode[] = "354";
constexpr char kEhlo[] = "EHLO there";
// Sent after the message text; sendCommand() adds the closing CR LF, so the dot stands alone on
// its line.
constexpr char kDataEnd[] = "\r\n.";

// The reply line as text: its bytes up to a NUL.
QByteArray lineText(const QByteArray &line)
{
    const qsizetype nul = line.indexOf('\0');
    return nul >= 0 ? line.left(nul) : line;
}

} // namespace

ZarimSmtp::ZarimSmtp(const QString &host, int port, const QString &from, const QString &to, const QString &user,
                     const QString &password, bool useSsl, int authMode, QObject *parent,
                     const ZarimSmtpTiming &timing)
    : QObject(parent),
      m_socket(useSsl ? new QSslSocket(this) : new QTcpSocket(this)),
      m_connectTimer(new QTimer(this)),
      m_replyTimer(new QTimer(this)),
      m_host(host),
      m_from(from),
      m_to(to),
      m_user(user),
      m_password(password),
      m_useSsl(useSsl),
      m_port(port),
      m_authMode(authMode),
      m_timing(timing)
{
    connect(m_socket, &QTcpSocket::readyRead, this, &ZarimSmtp::readyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ZarimSmtp::socketError);
    connect(m_socket, &QAbstractSocket::disconnected, this, &ZarimSmtp::disconnected);
    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket)) {
        // The dialogue starts once the server's certificate has been verified.
        connect(ssl, &QSslSocket::encrypted, this, &ZarimSmtp::connected);
        // The errors are only logged here. Nothing calls ignoreSslErrors(), so Qt ends a handshake
        // that has them and the failure arrives in socketError().
        connect(ssl, &QSslSocket::sslErrors, this, [](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                KY_WARN << "smtp TLS:" << error.errorString();
        });
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &ZarimSmtp::connected);
    }
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, &ZarimSmtp::connectTimedOut);
    m_replyTimer->setSingleShot(true);
    connect(m_replyTimer, &QTimer::timeout, this, &ZarimSmtp::replyTimedOut);
}

ZarimSmtp::~ZarimSmtp()
{
    // The socket is a child and outlives this body, and abort() can emit disconnected(); cutting
    // the connections first keeps slots from running on a sender that is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

QByteArray ZarimSmtp::composeMessage(const QString &from, const QString &to, const QString &subject,
                                     const QString &body)
{
    const QString text = QStringLiteral("From: ") + from + QStringLiteral("\nTo: ") + to +
                         QStringLiteral("\nSubject: ") + subject +
                         QStringLiteral("\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                                        "Content-Transfer-Encoding: 8bit\n\n") +
                         body + QLatin1Char('\n');
    // Scanning the UTF-8 bytes works because every byte of a multi-byte character is 0x80 or
    // higher, so none can pass for CR, LF or a dot.
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16 + 16);
    bool lineStart = true;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            // CR LF, a lone CR and a lone LF each end one line: the server
            // sees only CR LF, never a bare CR or LF.
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        // Transparency: a line that begins with a dot gets a second one,
        // which the server removes again.
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

// Nothing resets m_state or m_ended, so one sender carries one mail. A false return comes before
// the timer or the socket is started, so no signal will reach end() and delete the sender.
bool ZarimSmtp::sendMail(const QString &subject, const QString &body)
{
    m_message = composeMessage(m_from, m_to, subject, body);
    if (m_host.isEmpty() || m_port <= 0 || m_port > kMaxPort) {
        KY_WARN << "smtp disconnected: no server address" << m_host << m_port;
        return false;
    }
    if (!m_useSsl)
        KY_WARN << "smtp: plain connection to" << m_host << m_port << "- the login goes over it in the clear";
    // Started before the connect call because readyRead() and socketError() take a running connect
    // timer to mean that the connection does not stand yet.
    m_connectTimer->start(m_timing.connectWaitMs);
    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket))
        ssl->connectToHostEncrypted(m_host, quint16(m_port));
    else
        m_socket->connectToHost(m_host, quint16(m_port));
    KY_LOG << "smtp connecting to" << m_host << m_port << (m_useSsl ? "TLS" : "plain");
    return true;
}

void ZarimSmtp::connected()
{
    if (m_ended)
        return;
    m_connectTimer->stop();
    KY_LOG << "smtp connected";
    m_replyTimer->start(m_timing.replyWaitMs);
    // Bytes that arrived with the handshake are read now.
    if (m_socket->bytesAvailable() > 0)
        readyRead();
}

void ZarimSmtp::readyRead()
{
    // Bytes that arrive before connected() has run stay in the socket's buffer; connected() stops
    // the connect timer first and then calls back here to fetch them.
    if (m_ended || m_connectTimer->isActive())
        return;
    // m_ended is tested each time round because reply() may have ended the dialogue and aborted
    // the socket while further lines were waiting.
    while (!m_ended && m_socket->canReadLine()) {
        const QByteArray line = m_socket->readLine(kMaxReplyBytes);
        if (!line.endsWith('\n') || m_response.size() + line.size() > kMaxReplyBytes) {
            KY_WARN << "smtp: reply longer than" << kMaxReplyBytes << "bytes in state" << stateName(m_state);
            end();
            return;
        }
        m_response += line;
        // Every line of a multi-line reply but the last has a hyphen after its code.
        const QByteArray text = lineText(line);
        // "250-SIZE" has the hyphen at index 3, so more lines follow; "250 OK" and a bare "250"
        // with its CR LF complete the reply.
        if (text.size() > kCodeLength && text.at(kCodeLength) == kContinuation)
            continue;
        const QByteArray response = m_response;
        m_response.clear();
        reply(text.left(kCodeLength), response);
    }
    // Counts a line still without its end as well: 60000 bytes gathered and 6000 waiting make
    // 66000, over the limit of 65536, and the dialogue ends.
    if (!m_ended && m_response.size() + m_socket->bytesAvailable() > kMaxReplyBytes) {
        KY_WARN << "smtp: reply longer than" << kMaxReplyBytes << "bytes in state" << stateName(m_state);
        end();
    }
}

void ZarimSmtp::reply(const QByteArray &code, const QByteArray &response)
{
    // Stopped only when a reply is complete, and not restarted by its single lines, so a
    // multi-line reply must arrive whole within one wait.
    m_replyTimer->stop();
    const auto unexpected = [&] {
        KY_WARN << "Unexpected reply from SMTP server" << QString::fromLatin1(loggableReply(response)) << "in state"
                << stateName(m_state);
        end();
    };
    // The state values do not follow the order of the dialogue (the greeting is 6, MAIL FROM sent
    // is 0), so progress cannot be told by comparing them.
    switch (m_state) {
    case SMTP_STATE_GREETING:
        if (code != kGreetingCode)
            return unexpected();
        // EHLO: servers offer AUTH only to a client that greeted with it.
        sendCommand(kEhlo, QLatin1String(kEhlo));
        m_state = SMTP_STATE_HELO_SENT;
        break;
    case SMTP_STATE_HELO_SENT:
        if (code != kOkCode)
            return unexpected();
        if (m_authMode == SMTP_AUTH_PLAIN) {
            // PLAIN sends everything in one line: NUL, user, NUL, password, then Base64. User "a"
            // and password "b" give the bytes 00 61 00 62 and so "AGEAYg==".
            const QByteArray credentials = '\0' + m_user.toLatin1() + '\0' + m_password.toLatin1();
            sendCommand("AUTH PLAIN " + credentials.toBase64(), QStringLiteral("AUTH PLAIN ") +
                                                                    maskedSecret(credentials.toBase64()));
            m_state = SMTP_STATE_AUTH_SENT;
        } else {
            // Any value but SMTP_AUTH_PLAIN leads here. The challenge texts are not read: the
            // first 334 is answered with the user name, the second with the password.
            sendCommand("AUTH LOGIN", QStringLiteral("AUTH LOGIN"));
            m_state = SMTP_STATE_AUTH_LOGIN_SENT;
        }
        break;
    case SMTP_STATE_AUTH_LOGIN_SENT:
        if (code != kChallengeCode)
            return unexpected();
        sendCommand(m_user.toLatin1().toBase64(), maskedSecret(m_user.toLatin1().toBase64()));
        m_state = SMTP_STATE_USER_SENT;
        break;
    case SMTP_STATE_USER_SENT:
        if (code != kChallengeCode)
            return unexpected();
        sendCommand(m_password.toLatin1().toBase64(), maskedSecret(m_password.toLatin1().toBase64()));
        m_state = SMTP_STATE_AUTH_SENT;
        break;
    case SMTP_STATE_AUTH_SENT:
        if (code != kAuthenticatedCode)
            return unexpected();
        sendCommand("MAIL FROM: <" + m_from.toUtf8() + '>', QStringLiteral("MAIL FROM: <%1>").arg(m_from));
        m_state = SMTP_STATE_MAIL_FROM_SENT;
        break;
    case SMTP_STATE_MAIL_FROM_SENT:
        if (code != kOkCode)
            return unexpected();
        sendCommand("RCPT TO: <" + m_to.toUtf8() + '>', QStringLiteral("RCPT TO: <%1>").arg(m_to));
        m_state = SMTP_STATE_RCPT_TO_SENT;
        break;
    case SMTP_STATE_RCPT_TO_SENT:
        if (code != kOkCode)
            return unexpected();
        sendCommand("DATA", QStringLiteral("DATA"));
        m_state = SMTP_STATE_DATA_SENT;
        break;
    case SMTP_STATE_DATA_SENT:
        if (code != kStartDataCode)
            return unexpected();
        sendCommand(m_message + kDataEnd, QStringLiteral("(message of %1 bytes)").arg(m_message.size()));
        m_state = SMTP_STATE_MESSAGE_SENT;
        break;
    case SMTP_STATE_MESSAGE_SENT:
        if (code != kOkCode)
            return unexpected();
        KY_LOG << "smtp: message accepted";
        sendCommand("QUIT", QStringLiteral("QUIT"));
        m_state = SMTP_STATE_QUIT_SENT;
        break;
    case SMTP_STATE_QUIT_SENT:
        // Any reply ends the dialogue; nothing is logged for it.
        m_socket->disconnectFromHost();
        // disconnectFromHost() may already have emitted disconnected(), whose slot calls end();
        // this call then returns at once.
        end();
        break;
    default:
        unexpected();
    }
}

QByteArray ZarimSmtp::loggableReply(const QByteArray &response) const
{
    // A server may quote what it could not take: never the credentials.
    QByteArray text = lineText(response);
    // Encoded exactly as reply() sends them, Latin-1 first and Base64 after; with any difference
    // an echoed secret would not be found and masked.
    const QByteArray user = m_user.toLatin1(), password = m_password.toLatin1();
    for (const QByteArray &secret : {('\0' + user + '\0' + password).toBase64(), user.toBase64(),
                                     password.toBase64()}) {
        if (secret.size() > 0)
            text.replace(secret, maskedSecret(secret).toLatin1());
    }
    return text;
}

void ZarimSmtp::sendCommand(const QByteArray &command, const QString &logged)
{
    KY_LOG << "smtp >" << logged;
    m_socket->write(command + "\r\n");
    m_replyTimer->start(m_timing.replyWaitMs);
}

// Qt reports a close by the server here, as RemoteHostClosedError, before it emits disconnected().
// end() cuts the signals, so the same close is not logged twice.
void ZarimSmtp::socketError()
{
    if (m_ended)
        return;
    if (m_connectTimer->isActive()) {
        m_connectTimer->stop();
        KY_WARN << "smtp disconnected:" << m_socket->error() << m_socket->errorString();
    } else if (m_state == SMTP_STATE_QUIT_SENT && m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        // The server closed after QUIT without a reply: the mail was sent.
    } else {
        KY_WARN << "smtp: connection failed in state" << stateName(m_state) << m_socket->error()
                << m_socket->errorString();
    }
    end();
}

void ZarimSmtp::disconnected()
{
    if (m_ended)
        return;
    if (m_state != SMTP_STATE_QUIT_SENT)
        KY_WARN << "smtp: the server closed the connection in state" << stateName(m_state);
    end();
}

void ZarimSmtp::connectTimedOut()
{
    if (m_ended)
        return;
    KY_WARN << "smtp disconnected: no connection within" << m_timing.connectWaitMs << "ms";
    end();
}

void ZarimSmtp::replyTimedOut()
{
    if (m_ended)
        return;
    KY_WARN << "smtp: no reply within" << m_timing.replyWaitMs << "ms in state" << stateName(m_state);
    end();
}

void ZarimSmtp::end()
{
    if (m_ended)
        return;
    // Set before the socket is touched, and still read afterwards by callers up the stack such as
    // the loop in readyRead().
    m_ended = true;
    m_connectTimer->stop();
    m_replyTimer->stop();
    m_socket->disconnect(this);
    m_socket->abort();
    // Not a plain delete: end() runs inside slots called from the socket or a timer that this
    // object owns, and their code still has to return.
    deleteLater();
}

const char *ZarimSmtp::stateName(int state)
{
    switch (state) {
    case SMTP_STATE_GREETING:
        return "greeting";
    case SMTP_STATE_HELO_SENT:
        return "EHLO sent";
    case SMTP_STATE_AUTH_LOGIN_SENT:
        return "AUTH LOGIN sent";
    case SMTP_STATE_USER_SENT:
        return "user sent";
    case SMTP_STATE_AUTH_SENT:
        return "credentials sent";
    case SMTP_STATE_MAIL_FROM_SENT:
        return "MAIL FROM sent";
    case SMTP_STATE_RCPT_TO_SENT:
        return "RCPT TO sent";
    case SMTP_STATE_DATA_SENT:
        return "DATA sent";
    case SMTP_STATE_MESSAGE_SENT:
        return "message sent";
    case SMTP_STATE_QUIT_SENT:
        return "QUIT sent";
    }
    return "unknown";
}
