#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// The states of a sender's dialogue; each waits for the reply named.
enum {
    SMTP_STATE_MAIL_FROM_SENT = 0, // "250" to MAIL FROM
    SMTP_STATE_HELO_SENT = 1,      // "250" to EHLO
    SMTP_STATE_AUTH_LOGIN_SENT = 2,// "334" to AUTH LOGIN
    SMTP_STATE_USER_SENT = 3,      // "334" to the user name
    SMTP_STATE_AUTH_SENT = 4,      // "235" to the credentials
    SMTP_STATE_RCPT_TO_SENT = 5,   // "250" to RCPT TO
    SMTP_STATE_GREETING = 6,       // the server's "220"
    SMTP_STATE_DATA_SENT = 7,      // "354" to DATA
    SMTP_STATE_MESSAGE_SENT = 8,   // "250" to the message
    SMTP_STATE_QUIT_SENT = 9,      // any reply to QUIT
};

// The options' authentication choice, in the order the options dialog lists them.
enum { SMTP_AUTH_PLAIN = 0, SMTP_AUTH_LOGIN = 1 };

// How long a sender waits. The connection wait is the connect's (TLS
// handshake included); the reply wait applies to every reply, the greeting
// first: a server that falls silent ends the sender instead of holding it.
struct ZarimSmtpTiming
{
    int connectWaitMs = 30000;
    int replyWaitMs = 300000; // five minutes, the shortest server wait RFC 5321 asks clients to allow
};

// One mail through an SMTP server: composes the message, connects (TLS from
// the first byte, or plain TCP), then runs the dialogue reply by reply on the
// socket's signals until the server has accepted the message and answered
// QUIT. Everything runs on the thread the sender lives on (the GUI thread)
// without blocking it.
//
// A sender whose sendMail returned true deletes itself when its dialogue
// ends: after QUIT's reply, after an unexpected reply (no QUIT then), or when
// the connection fails, drops, or a reply does not come in time. Each end
// but the normal one is logged with its reason.
class ZarimSmtp : public QObject
{
    Q_OBJECT

public:
    // Bytes a reply may take, all its lines together; a server that sends
    // more without ending its reply is cut off.
    static constexpr int kMaxReplyBytes = 64 * 1024;

    ZarimSmtp(const QString &host, int port, const QString &from, const QString &to, const QString &user,
              const QString &password, bool useSsl, int authMode, QObject *parent = nullptr,
              const ZarimSmtpTiming &timing = ZarimSmtpTiming());
    ~ZarimSmtp() override;

    // Composes the message and starts connecting. True when the connection is
    // under way (the sender then ends by itself); false when it cannot be
    // opened at all (no host, no valid port): the caller deletes the sender.
    bool sendMail(const QString &subject, const QString &body);

    // The message as it goes out after DATA: the header lines, an empty line,
    // the body and a line end; every line ended by CR LF (a CR, a LF or CR LF
    // in the text each count as one line end) and every line that begins with
    // "." given one more.
    static QByteArray composeMessage(const QString &from, const QString &to, const QString &subject,
                                     const QString &body);

    int state() const { return m_state; }

private slots:
    void readyRead();

private:
    void connected();
    void socketError();
    void disconnected();
    void connectTimedOut();
    void replyTimedOut();
    // One complete reply (all its lines) with the code of its last line.
    void reply(const QByteArray &code, const QByteArray &response);
    // Writes a command and its CR LF; `logged` is what the trace shows of it.
    void sendCommand(const QByteArray &command, const QString &logged);
    // Ends the dialogue: the socket is dropped and the sender deleted later.
    void end();
    // The reply as the trace shows it: the credentials' Base64 masked.
    QByteArray loggableReply(const QByteArray &response) const;
    static const char *stateName(int state);

    QByteArray m_message;
    QTcpSocket *m_socket;
    QTimer *m_connectTimer;
    QTimer *m_replyTimer;
    QString m_host;
    QString m_from;
    QString m_to;
    QString m_user;
    QString m_password;
    bool m_useSsl;
    int m_state = SMTP_STATE_GREETING;
    int m_port;
    int m_authMode;
    ZarimSmtpTiming m_timing;
    QByteArray m_response; // the lines of the reply being read
    bool m_ended = false;
};
