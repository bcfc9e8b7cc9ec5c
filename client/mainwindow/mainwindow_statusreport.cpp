// Status reports by mail: the report timer's tick builds a report of the
// sites marked for it, and the finished report goes out through a mail sender.
#include "client/mainwindow/mainwindow.h"
#include "platform/log/tracelog.h"
#include "common/mail/zarimsmtp.h"
#include "common/sites/kysitemanager.h"
#include "common/web/zarimreport.h"

#include <limits>

namespace {

constexpr char kReportSubject[] = "Tessiv Pro Status Report";
constexpr QChar kAt = QLatin1Char('@');

} // namespace

bool MainWindow::isUsableMailAddress(const QString &address)
{
    if (address.isEmpty() || address.startsWith(kAt) || address.endsWith(kAt))
        return false;
    // The address goes into the dialogue as a command's argument: a line
    // end or another control character would start a command of its own.
    for (const QChar c : address) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void MainWindow::restartStatusReportTimer()
{
    if (statusReportTimerId) {
        killTimer(statusReportTimerId);
        statusReportTimerId = 0;
    }
    if (!optionCopy.reportUse || optionCopy.reportInterval <= 0)
        return;
    // In 64 bits: a hand-edited interval must not wrap into a short or
    // negative period; a timer holds at most an int of milliseconds.
    const qint64 period = qint64(optionCopy.reportInterval) * statusReportMinuteMs;
    statusReportTimerId = startTimer(int(std::min<qint64>(period, std::numeric_limits<int>::max())));
    KY_LOG << "status report every" << optionCopy.reportInterval << "min";
}

void MainWindow::statusReportTick()
{
    if (startStatusReport())
        return;
    // Until the options are applied again.
    killTimer(statusReportTimerId);
    statusReportTimerId = 0;
}

bool MainWindow::startStatusReport()
{
    const KYOptionVariables &o = optionCopy;
    if (!o.reportUse || o.smtpHost.isEmpty() || o.mailFrom.isEmpty() || o.mailTo.isEmpty()) {
        KY_WARN << "status report: the mail settings are incomplete";
        return false;
    }
    if (!isUsableMailAddress(o.mailFrom) || !isUsableMailAddress(o.mailTo)) {
        KY_WARN << "status report: the sender or recipient address is not usable" << o.mailFrom << o.mailTo;
        return false;
    }
    // The sites are copied here, on the window's thread; the worker reads the copy.
    auto *report = new ZarimReport(o.reportInfo, o.reportSystem, siteManager->sites(), certificatePins,
                                   statusReportTiming);
    // Emitted on this thread once the worker has ended.
    connect(report, qOverload<ZarimReport *>(&ZarimReport::setReport), this, &MainWindow::setReport);
    statusReports.append(report);
    KY_LOG << "status report started; running reports" << statusReports.size();
    report->start();
    return true;
}

void MainWindow::setReport(ZarimReport *report)
{
    if (!report || !statusReports.removeOne(report))
        return;
    report->disconnect(this);
    // The signal comes from the thread's last moments: let it end first.
    report->wait();
    const KYOptionVariables &o = optionCopy;
    // Parented to the window so one still talking at the program's end goes with it.
    auto *sender = new ZarimSmtp(o.smtpHost, o.smtpPort, o.mailFrom, o.mailTo, o.smtpId, o.smtpPw, o.smtpSsl,
                                 o.smtpAuth, this, mailTiming);
    if (!sender->sendMail(QLatin1String(kReportSubject), report->text()))
        delete sender;
    // Inside the report's own signal: deleted once it has returned.
    report->deleteLater();
}

void MainWindow::stopStatusReports()
{
    const QList<ZarimReport *> reports = statusReports;
    statusReports.clear();
    for (ZarimReport *report : reports) {
        report->disconnect(this);
        report->requestStop();
    }
    for (ZarimReport *report : reports) {
        report->wait();
        delete report;
    }
    if (!reports.isEmpty())
        KY_LOG << "status reports stopped:" << reports.size();
}
