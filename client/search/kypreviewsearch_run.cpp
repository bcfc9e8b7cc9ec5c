// The search run of the preview search: login, thumbnail connection,
// pictures into the grid, and the wait that ends a stalled run.

#include "client/search/kypreviewsearch.h"

#include "client/search/kypreviewer.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/search/kyrawconnect.h"
#include "common/search/kysearchtimes.h"
#include "common/search/kythumbnailrequest.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"

#include "ui_kypreviewsearch.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

// Step and count of the request at each level (the day level counts days).
constexpr int kLevelStep[] = {86400, 3600, 600, 60, 1};
// Steps needed to cover kLevelSpan with both ends included: 172800 / 3600 + 1 = 49 at the hour
// level, 120 / 1 + 1 = 121 at the second level. Change the two tables together. The day entry is
// not used.
constexpr int kLevelCount[] = {0, 49, 13, 21, 121};
// Missing steps logged one by one; beyond, one line tells how many more.
constexpr int kImageLossLines = 100;

} // namespace

// Falls back to ten minutes when no level is set, so the result is above zero and can be divided
// by and stepped with.
int KYPreviewSearch::stepSeconds() const
{
    const int lvl = level();
    return lvl >= LevelDay && lvl <= LevelSecond ? kLevelStep[lvl] : kLevelStep[LevelTenMinutes];
}

// Leaves at most one request in the list. An empty list is a valid result here and is reported to
// the operator by slotReqThumbnail.
void KYPreviewSearch::prepareCgiCommand()
{
    cgiCommands.clear();
    const QDateTime start = editorStart();
    const QDateTime end = editorEnd();
    const int lvl = level();
    switch (lvl) {
    case LevelDay: {
        // Both end days count: from the 1st to the 5th is 4 days apart and asks for 5 pictures. An
        // end date before the start date prepares nothing.
        const qint64 days = start.date().daysTo(end.date());
        if (days >= 0)
            setCgiCommand(start, end, kLevelStep[lvl], int(days + 1));
        break;
    }
    case LevelTenMinutes:
        if (end < start)
            break;
        setCgiCommand(start, end, kLevelStep[lvl], kLevelCount[lvl]);
        break;
    case LevelHour:
    case LevelMinute:
    case LevelSecond:
        setCgiCommand(start, end, kLevelStep[lvl], kLevelCount[lvl]);
        break;
    default:
        break;
    }
}

// Adds no request when the wanted span misses the recorded one entirely; touching at one moment is
// enough to pass. If either recorded bound is zero, the check is skipped and the request is added.
void KYPreviewSearch::setCgiCommand(const QDateTime &start, const QDateTime &end, int interval, int count)
{
    if (site.recStart && site.recEnd) {
        const QDateTime rs = unitDateTime(site.recStart), re = unitDateTime(site.recEnd);
        if (start > re || end < rs) {
            KY_LOG << "Miss command. Rec start:" << rs << "Rec end:" << re << "Cmd start:" << start
                   << "Cmd end:" << end;
            return;
        }
    }
    cgiCommands.append(thumbnailRequestText(ui->comboBoxCh->currentIndex() + 1, start,
                                            ui->checkBoxDST->isChecked(), end, interval, count,
                                            siteTextBytes(site.ip), site.port));
}

// loginState stays 0 until a login is granted, which is how slotHttpFinished recognises an awaited
// reply and closeByTimer picks its message.
void KYPreviewSearch::sendLogin()
{
    loginState = 0;
    sid.clear();
    cgiClient->setHost(siteText(site.ip), site.port, site.ssl == KY_SSL_WEB_ONLY);
    cgiClient->get(cgiLoginPath(siteTextBytes(site.id), siteTextBytes(site.pw)));
    // The path is written out a second time for the log, so that name and password enter it
    // through maskedSecret.
    KY_LOG << "CGI Login cmd:" << QStringLiteral("/login.cgi?username=%1&password=%2")
                                      .arg(maskedSecret(siteTextBytes(site.id).toBase64()),
                                           maskedSecret(siteTextBytes(site.pw).toBase64()));
    // No separate host step: the wait covers the login's reply.
    slotSetWaitTimer(kWaitSeconds);
}

void KYPreviewSearch::slotHttpFinished(int, bool error, const QByteArray &body)
{
    // The signal is connected to this dialog's own slot and runs it directly, so the wait has
    // ended before a message box opens. Otherwise the timer could fire inside the box's event
    // loop.
    emit sigSetWaitTimer(0);
    if (error) {
        QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), tr("Connection failed.\nRetry searching."),
                             QMessageBox::Ok);
        KY_WARN << "@ Error: the unit's web interface did not answer the login";
        return;
    }
    const QByteArray text = cgiReplyText(body);
    if (text.isEmpty()) {
        KY_WARN << "Empty read string";
        return;
    }
    const bool granted = cgiIsGranted(text);
    const QByteArray token = granted ? cgiSessionToken(text) : QByteArray();
    KY_LOG << "Read string:" << (granted ? QString::fromLatin1(KY_CGI_GRANT) + maskedSecret(token) : QString::fromLatin1(text));
    // A reply that comes when no login is pending must not start another connection.
    if (loginState != 0)
        return;
    if (!granted) {
        QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), tr("Login failed.\nRetry preview creation."),
                             QMessageBox::Ok);
        close();
        return;
    }
    sid = token;
    loginState = 2;
    KY_LOG << "state:" << loginState << "sid:" << maskedSecret(sid);
    cgiClient->abort();
    // The connection is created from the event loop, after the web client's signal has returned.
    QTimer::singleShot(0, this, &KYPreviewSearch::slotSetPreviewSearchCmd);
}

void KYPreviewSearch::slotSetPreviewSearchCmd()
{
    setRawConnect(true);
}

// Keeps at most one connection: an existing one is stopped and deleted first, whether or not a new
// one follows. The order matters, since a QThread must not be destroyed while it runs.
void KYPreviewSearch::setRawConnect(bool create)
{
    if (rawConnect) {
        rawConnect->stopOperating();
        rawConnect->disconnect(this);
        delete rawConnect;
        rawConnect = nullptr;
    }
    if (!create)
        return;
    rawConnect = new KYRawConnect(kThumbnailBufferBytes);
    // Reports of a connection destroyed meanwhile, or of a run the operator
    // replaced by a new one, may still be queued or still come: they are
    // told apart by their serials and dropped (pictures included).
    const quint64 serial = ++m_connectionSerial;
    // The run serial covers the time in which a new search is still logging in: resetRun has
    // raised it, say from 3 to 4, but the old connection with its 3 is still alive and sending.
    const quint64 run = m_runSerial;
    auto current = [this, serial, run] { return serial == m_connectionSerial && run == m_runSerial && rawConnect; };
    connect(rawConnect, &QThread::started, this, [this, current] {
        if (current())
            slotReqThumbnail();
    });
    connect(rawConnect, &KYRawConnect::sigError, this, [this, current](int code) {
        if (current())
            slotCgiControlError(code);
    });
    connect(rawConnect, &KYRawConnect::sigGetJpeg, this,
            [this, current](const QByteArray &jpeg, const QDateTime &time, bool dst) {
                if (current())
                    slotGetJpeg(jpeg, time, dst);
                else
                    KY_LOG << "A picture of an earlier search dropped:" << time;
            });
    connect(rawConnect, &KYRawConnect::sigSetWaitTimer, this, [this, current](int seconds) {
        if (current())
            slotSetWaitTimer(seconds);
    });
    connect(rawConnect, &KYRawConnect::sigChangeStatePreview, this, [this, current](int state) {
        if (current())
            slotChangeStatePreview(state);
    });
    connect(rawConnect, &KYRawConnect::sigPeerClosed, this, [this, current] {
        if (current())
            closeByTimer();
    });
    // These settings have to be in place before startOperating lets the thread run.
    rawConnect->parseMultipart = true;
    rawConnect->ip = siteText(site.ip);
    rawConnect->port = site.port;
    rawConnect->timeout = kConnectTimeoutMs;
    rawConnect->startOperating(QThread::HighPriority);
}

// Runs once the connection's thread has started, and sends the next prepared request with the
// token of the latest login.
void KYPreviewSearch::slotReqThumbnail()
{
    if (cgiCommands.isEmpty()) {
        KY_LOG << "Not found CGI command in list.";
        setRawConnect(false);
        QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), tr("Please, check time and recording."),
                             QMessageBox::Ok);
        return;
    }
    const QByteArray prepared = cgiCommands.takeFirst();
    const QByteArray request = thumbnailRequestWithToken(prepared, sid);
    KY_LOG << "send command:" << thumbnailRequestWithToken(prepared, maskedSecret(sid).toLatin1());
    // The thumbnail connection is plain TCP, as units serve it, also after
    // an HTTPS login: the token travels in the clear there.
    rawConnect->setPictureLimit(thumbnailRequestCount(prepared));
    // Picture limit and state are set before the request is handed over, so that the reply finds
    // them ready.
    rawConnect->setPreviewState(KY_PREVIEW_STATE_HEADER);
    if (rawConnect->isRunning())
        rawConnect->setTxData(request.constData(), request.size());
    else
        KY_WARN << "Can't write data. Thread is not running.";
    slotSetWaitTimer(kWaitSeconds);
}

// A new call replaces the running wait, and 0 just ends it. Qt stacks override cursors, so
// m_waitCursor sees to one restore per set.
void KYPreviewSearch::slotSetWaitTimer(int sec)
{
    if (waitTimerId) {
        killTimer(waitTimerId);
        waitTimerId = 0;
    }
    // Only the wait cursor this dialog set is taken back.
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    if (sec) {
        waitTimerId = startTimer(sec * m_waitSecondMs);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
}

void KYPreviewSearch::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == waitTimerId && waitTimerId != 0) {
        closeByTimer();
        return;
    }
    QDialog::timerEvent(event);
}

// The wait is ended first because startTimer repeats and would fire again while a message box is
// open. A connection already at a boundary or inside a picture ends without a message, as does a
// missing connection after a granted login.
void KYPreviewSearch::closeByTimer()
{
    slotSetWaitTimer(0);
    if (loginState != 0) {
        const int state = rawConnect ? rawConnect->previewState() : KY_PREVIEW_STATE_BOUNDARY;
        if (state != KY_PREVIEW_STATE_BOUNDARY && state != KY_PREVIEW_STATE_JPEG)
            QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), tr("No response from DVR.\nRetry searching."),
                                 QMessageBox::Ok);
    } else {
        QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME),
                             tr("No response from DVR(Login fail).\nRetry searching."), QMessageBox::Ok);
    }
    KY_LOG << "Close searching by timer.";
    setRawConnect(false);
}

// The finished connection is dropped, and a request still in the list starts over with a login and
// a connection of its own.
void KYPreviewSearch::slotChangeStatePreview(int state)
{
    if (state != KY_PREVIEW_STATE_DONE)
        return;
    setRawConnect(false);
    emit sigSetWaitTimer(0);
    if (!cgiCommands.isEmpty())
        sendLogin();
}

void KYPreviewSearch::slotCgiControlError(int code)
{
    KY_WARN << "@ Error State:" << code;
    // Codes below KY_RAW_ERROR_MEMORY are logged and the run goes on; from there upwards they end
    // it.
    if (code < KY_RAW_ERROR_MEMORY)
        return;
    setRawConnect(false);
    // The run is over: its wait (and wait cursor) go with it.
    slotSetWaitTimer(0);
    QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), tr("Connection failed.\nRetry searching."),
                         QMessageBox::Ok);
}

// The time expected after the last picture; lastImageTime must be valid. The day level adds a
// calendar day, which keeps the time of day.
QDateTime KYPreviewSearch::checkImageLoss() const
{
    return level() == LevelDay ? lastImageTime.addDays(1) : lastImageTime.addSecs(stepSeconds());
}

void KYPreviewSearch::slotGetJpeg(const QByteArray &jpeg, const QDateTime &time, bool dst)
{
    const QString text = time.toString(dateTimeFormat);
    // The DST mark is compared too, because in the hour the clock repeats two pictures can show
    // the same time. A match lets addItem choose the picture again after Up or Down.
    const bool selected = m_selectedTime.isValid() && time == m_selectedTime && dst == m_selectedDst;
    actUp->setEnabled(level() != LevelDay);
    actDown->setEnabled(level() != LevelSecond);

    // Both recorded bounds belong to the span. A picture dropped here does not move lastImageTime
    // on.
    if (site.recStart && site.recEnd) {
        const QDateTime rs = unitDateTime(site.recStart), re = unitDateTime(site.recEnd);
        // A picture without a readable time counts as outside the span.
        if (!time.isValid() || time < rs || time > re) {
            KY_LOG << "No Video jpeg img. Rec start:" << rs << "Rec end:" << re << "In time:" << time;
            return;
        }
    }
    if (lastImageTime.isValid() && time.isValid()) {
        int lines = 0;
        // Logs the gap and adds nothing to the grid. At ten-minute steps with 10:00 last and 10:30
        // received, 10:10 and 10:20 are reported and the loop stops at 10:30.
        for (QDateTime e = checkImageLoss(); e < time; e = checkImageLoss()) {
            if (lines++ < kImageLossLines) {
                KY_WARN << "Image loss. Expecting Time:" << e << "Rcv Time:" << time;
                lastImageTime = e;
                continue;
            }
            // Far apart: the rest of the missing steps in one line.
            const qint64 rest = level() == LevelDay ? e.daysTo(time) : e.secsTo(time) / stepSeconds();
            // For example, at one-second steps from 10:00:00 to 10:02:00, 100 lines reach
            // 10:01:40; e is then 10:01:41 and 19 steps remain.
            KY_WARN << "Image loss:" << rest << "more steps before" << time;
            break;
        }
    }
    previewer->addItem(jpeg, time, text, selected, menu, dst, false);
    // An invalid time, possible when the recorded span is unknown, is stored too and skips the
    // loss check for the next picture.
    lastImageTime = time;
}
