/*
 * Runs every request in two steps, since each needs a new login. The request first stores its
 * purpose in nextCommand and logs in through the session; the granted login then leads to
 * reqNextCommand, which either queries the status or opens a set-up page in the browser. A status
 * reply is kept in status and the table is rebuilt from it. The table's current row carries the
 * user's choice across the login, so it must be set before the login starts.
 */
#include "client/maintenance/kynvrchannel.h"

#include "client/clientglobals.h"
#include "client/maintenance/buttoncolumndelegate.h"
#include "client/maintenance/kynvrunittable.h"
#include "client/maintenance/kynvrwebsession.h"
#include "platform/log/tracelog.h"
#include "common/sites/siteinfo.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>

namespace {

// Starting height to which fitDialog adds the rows: ten rows of 30 pixels ask for 100 + 300 = 400.
constexpr int kTableBaseHeight = 100;

} // namespace

KYNvrChannel::KYNvrChannel(siteInfo *record, QWidget *parent, KYCertificatePins *pins)
    : QDialog(parent), site(record)
{
    initClientResources();
    setupUi(this);
    setWindowTitle(tr("NVR Setup Menu - %1").arg(siteText(site->name)));
    // Set-up is reached through the table's button column and the context menu instead.
    pushBtnSetup->hide();
    session = new KYNvrWebSession(this, site, pins);
    model = new QStandardItemModel;
    buttonDelegate = new ButtonColumnDelegate(table);
    setupAction = new QAction(QIcon(QStringLiteral(":/img/menu_toolbar/menu_option.png")), tr("Setup Menu"), this);
    contextMenu = new QMenu(this);
    contextMenu->addAction(setupAction);

    connect(pushBtnSetup, &QPushButton::clicked, this, qOverload<>(&KYNvrChannel::reqSetup));
    connect(pushBtnRefresh, &QPushButton::clicked, this, &KYNvrChannel::reqInfo);
    connect(pushBtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(table, &QWidget::customContextMenuRequested, this, &KYNvrChannel::slotContextTable);
    connect(setupAction, &QAction::triggered, this, qOverload<>(&KYNvrChannel::reqSetup));
    connect(buttonDelegate, &ButtonColumnDelegate::sigClickedSetup, this,
            qOverload<const QModelIndex &>(&KYNvrChannel::reqSetup));

    // The signal arrives from within the web client's own report, and queryStatus aborts that
    // client, so the next step waits for another pass of the event loop.
    connect(session, &KYNvrWebSession::loginGranted, this,
            [this] { QTimer::singleShot(0, this, &KYNvrChannel::reqNextCommand); });
    connect(session, &KYNvrWebSession::loginRefused, this, [this](const QByteArray &reply) {
        if (KYNvrWebSession::isDenied(reply))
            session->warnOnce(tr("Failed to login."));
        else
            KY_LOG << "Unknown login message." << siteText(site->name) << siteText(site->ip);
    });
    connect(session, &KYNvrWebSession::statusReceived, this, [this](const QByteArray &reply) {
        if (KYNvrWebSession::isDenied(reply)) {
            session->warnOnce(tr("Failed to login."));
            return;
        }
        // Rebuilding the table would lose the current row that a requested set-up still needs.
        if (nextCommand != kCommandStatus)
            return;
        status = KYNvrStatusReply(reply);
        QTimer::singleShot(0, this, &KYNvrChannel::slotSetTable);
    });

    // The first query once the dialog's event loop runs.
    QMetaObject::invokeMethod(this, &KYNvrChannel::reqInfo, Qt::QueuedConnection);
}

KYNvrChannel::~KYNvrChannel()
{
    // Neither setModel nor setItemDelegate gives the table ownership, so both objects are deleted
    // here, after the table has let go of its contents. The session is a child of the dialog and
    // goes with it.
    model->clear();
    table->reset();
    delete buttonDelegate;
    delete model;
    delete setupAction;
    delete contextMenu;
}

void KYNvrChannel::reqInfo()
{
    nextCommand = kCommandStatus;
    reqLogin();
}

void KYNvrChannel::reqLogin()
{
    session->login();
}

void KYNvrChannel::reqNextCommand()
{
    if (nextCommand == kCommandStatus) {
        session->queryStatus();
        return;
    }
    if (nextCommand != kCommandSetup)
        return;
    // Looked up only now, after the login, so the row may be gone; without one there is no page to
    // open.
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return;
    const QString host = siteText(site->ip);
    const QString port = QString::number(site->port);
    // Plain HTTP as the units serve their set-up pages; the NVR's own page
    // takes the fresh token.
    QString address;
    QString logged;
    if (current.row() == 0) {
        // Host and port fill %1 and %2 and leave %3 open, so one template yields both the real
        // address and the log line with the token masked.
        const QString page = QStringLiteral("http://%1:%2/tessiv_config.html?%3").arg(host, port);
        address = page.arg(QString::fromLatin1(session->sessionToken()));
        logged = page.arg(maskedSecret(session->sessionToken()));
    } else {
        // The row number is the channel number: row 3 opens /ch3/index.html.
        address = QStringLiteral("http://%1:%2/ch%3/index.html").arg(host, port).arg(current.row());
        logged = address;
    }
    KY_LOG << "Req Setup:" << logged;
    QDesktopServices::openUrl(QUrl(address));
}

void KYNvrChannel::slotSetTable()
{
    const QStringList headers = {tr("Ch"), tr("Model"), tr("Site Name"), tr("Ver."), tr("IP"), tr("MAC"),
                                 tr("Setup Menu")};
    KYNvrUnitTable::fill(KYNvrUnitTable::SetupMenu, model, table, headers, *site, status);
    KYNvrUnitTable::fitDialog(this, table, kTableBaseHeight);
    table->setItemDelegate(buttonDelegate);
}

bool KYNvrChannel::isCurrentRowValid() const
{
    const QModelIndex current = table->currentIndex();
    // A channel without a unit has an item in column 0 only, so its Model cell is null.
    return current.isValid() && model->item(current.row(), KYNvrUnitTable::kSetupModelColumn) != nullptr;
}

void KYNvrChannel::reqSetup()
{
    if (!isCurrentRowValid())
        return;
    nextCommand = kCommandSetup;
    reqLogin();
}

void KYNvrChannel::reqSetup(const QModelIndex &index)
{
    // reqNextCommand reads the current row once the login is granted, so the clicked row must
    // become current first.
    table->setCurrentIndex(index);
    reqSetup();
}

void KYNvrChannel::slotContextTable(const QPoint &pos)
{
    // Set before each popup, because the current row may have changed since the last one.
    setupAction->setEnabled(isCurrentRowValid());
    contextMenu->popup(table->viewport()->mapToGlobal(pos));
}
