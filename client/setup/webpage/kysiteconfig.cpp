/*
 * Shows a unit's set-up pages in a web engine view and decides which certificates that view may
 * accept. prepareEngine() sets environment variables and an application attribute, so it must run
 * before the application object is made. For each showing, setCertificatePins() has to come before
 * loadUrl(), because certificateError() reads the pins and the site's uuid while the page loads.
 */
#include "client/setup/webpage/kysiteconfig.h"

#include "platform/log/tracelog.h"
#include "common/unit/kycertificatepins.h"
#include "platform/x11directrendering.h"
#include "ui_kysiteconfig.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSslCertificate>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence a plain static function outside the one
// below.
static void initSiteConfigResources()
{
    Q_INIT_RESOURCE(img);
}

namespace {

const char kSandboxVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";
const char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
const char kNoGpuFlag[] = "--disable-gpu";
const char kQuickBackendVariable[] = "QT_QUICK_BACKEND";
const char kSoftwareBackend[] = "software";

// The address without its query: the query is the session token.
QString loggableUrl(const QUrl &url)
{
    QUrl shown = url;
    // Only a copy is masked, and an address without a query is not given one; loadUrl() still
    // loads the full address.
    if (shown.hasQuery())
        shown.setQuery(maskedSecret(shown.query(QUrl::FullyEncoded).toUtf8()));
    return shown.toString();
}

// DISPLAY alone is not enough: with DISPLAY=:0 and QT_QPA_PLATFORM=offscreen the answer is false,
// because Qt then draws without X.
bool onX11Display()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return !qgetenv("DISPLAY").isEmpty() && (platform.isEmpty() || platform.startsWith("xcb"));
}

} // namespace

QStringList KYSiteConfig::prepareEngine()
{
    QStringList notes;
    // Qt takes this attribute into account only when it is set before the application object is
    // constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(kSandboxVariable)) {
        qputenv(kSandboxVariable, "1");
        notes << QStringLiteral("running as root: the web engine's sandbox is off");
    }
    // The order matters: direct rendering is asked about only when Qt will use an X display.
    if (!onX11Display() || !x11DirectRenderingAvailable()) {
        QByteArray flags = qgetenv(kFlagsVariable);
        if (!flags.contains(kNoGpuFlag)) {
            // Flags already in the environment are kept: "--a" becomes "--a --disable-gpu", and an
            // empty value gets no leading space.
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(kNoGpuFlag);
            qputenv(kFlagsVariable, flags);
            notes << QStringLiteral("no direct rendering: the web engine runs without a GPU process");
        }
        // The view's scene then draws in software too: OpenGL there would
        // only be a software renderer compiling shaders at run time.
        if (!qEnvironmentVariableIsSet(kQuickBackendVariable)) {
            qputenv(kQuickBackendVariable, kSoftwareBackend);
            notes << QStringLiteral("no direct rendering: the page view draws in software");
        }
    }
    return notes;
}

KYSiteConfigPage *KYSiteConfig::make(QWidget *parent)
{
    return new KYSiteConfig(parent);
}

KYSiteConfig::KYSiteConfig(QWidget *parent)
    : KYSiteConfigPage(parent)
    , ui(new Ui::KYSiteConfig)
{
    initSiteConfigResources();
    // The view has to exist before the profile is made: Qt deletes children in the order they were
    // added, so the view and its page go first.
    ui->setupUi(this);
    // No storage name: an off-the-record profile, nothing of it on disk. The
    // page is a child of the view, which goes before the profile does.
    m_profile = new QWebEngineProfile(this);
    auto *page = new QWebEnginePage(m_profile, ui->webView);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // Connected before the page is given to the view, so each load there finds the handler in
    // place.
    connect(page, &QWebEnginePage::certificateError, this, &KYSiteConfig::certificateError);
    ui->webView->setPage(page);
    ui->webView->setUrl(QUrl(QStringLiteral("about:blank")));

    ui->progressBar->hide();
    connect(ui->webView, &QWebEngineView::loadStarted, ui->progressBar, &QWidget::show);
    connect(ui->webView, &QWebEngineView::loadProgress, ui->progressBar, &QProgressBar::setValue);
    // loadFinished also comes after a failed load, so the bar does not stay on screen.
    connect(ui->webView, &QWebEngineView::loadFinished, ui->progressBar, &QWidget::hide);
}

KYSiteConfig::~KYSiteConfig()
{
    delete ui;
}

// The pins are kept as a plain pointer and not deleted here. With null pins, no certificate that
// raises an error is accepted.
void KYSiteConfig::setCertificatePins(KYCertificatePins *pins, const QString &siteUuid)
{
    m_pins = pins;
    m_siteUuid = siteUuid;
}

void KYSiteConfig::loadUrl(const QString &siteName, const QString &url)
{
    ui->labelSiteName->setText(siteName);
    const QUrl address(url);
    KY_LOG << "Site config:" << siteName << loggableUrl(address);
    ui->webView->load(address);
}

void KYSiteConfig::certificateError(const QWebEngineCertificateError &error)
{
    // The signal hands over a const object, but answering changes it. Copies share their state, so
    // an answer given on the copy counts.
    QWebEngineCertificateError answer = error;
    const QList<QSslCertificate> chain = error.certificateChain();
    // The first certificate of the chain is the unit's own; its SHA-256 digest is compared as raw
    // bytes with the pinned one.
    const QByteArray presented =
        chain.isEmpty() ? QByteArray() : chain.first().digest(QCryptographicHash::Sha256);
    const QByteArray expected = m_pins ? m_pins->fingerprint(m_siteUuid) : QByteArray();
    // The test for an empty pin comes first: with no pin and an empty chain both values are empty
    // and would otherwise match.
    if (!expected.isEmpty() && presented == expected) {
        // A unit's own certificate: its trust errors are expected once it is the pinned one.
        answer.acceptCertificate();
        return;
    }
    KY_WARN << "Site config: certificate refused for" << m_siteUuid << "presented" << presented.toHex()
            << (expected.isEmpty() ? "no pinned certificate" : "pinned another");
    answer.rejectCertificate();
}

void KYSiteConfig::closeEvent(QCloseEvent *event)
{
    // The dialog is only hidden and may be kept, so a running load has to be stopped explicitly.
    ui->webView->triggerPageAction(QWebEnginePage::Stop);
    event->accept();
}

void KYSiteConfig::changeEvent(QEvent *event)
{
    KYSiteConfigPage::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    setWindowTitle(tr("Setup Menu"));
    ui->label_2->setText(QString());
    ui->labelSiteName->setText(QString());
}
