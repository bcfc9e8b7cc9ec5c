// The unit web set-up page dialog under its own X server, against the unit
// emulator's set-up page: the page's script runs and uses the token, a page
// larger than the view shows no scroll bars, a stalled load stops when the
// dialog closes, the token stays out of the log and off the disk, and a
// redirect to HTTPS loads only with the site's pinned certificate.
#include "client/setup/webpage/kysiteconfig.h"
#include "common/unit/kycertificatepins.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/formchild.h"
#include "tests/support/messagecapture.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testcertificate.h"

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QTest>

#include <memory>

namespace {

// The pin store and the dialog meet through this identifier: init() gives it to the dialog
// together with the store, and httpsRedirect() sets or removes a fingerprint under the same text.
const QString kSiteUuid = QStringLiteral("{d0000000-0000-4000-8000-00000000000d}");
// A page that loaded in full ends with this title, so the good loads wait for it, while the
// refused and stalled loads check at the end that it is not there.
const QString kReady = QStringLiteral("Unit setup ready");
// An upper limit only: the QTRY macros return as soon as their condition holds, so the long wait
// costs time just in a failing run.
constexpr int kLoadWaitMs = 60000;
// The values are positions in the unit list, so their order must match the array in
// initTestCase(). Stalled is 2 and picks the third object there, the one with "stall".
enum Unit { Plain, Large, Stalled, Redirect };


// Turns the page's asynchronous answer into a return value: qWaitFor() keeps the event loop
// running until the callback has set done. After ten seconds without an answer it warns and
// returns an invalid QVariant instead of failing the test itself.
QVariant runScript(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

// Share of the region's pixels close to the colour.
double shareOf(const QImage &image, const QRect &region, QRgb colour)
{
    int near = 0, total = 0;
    // Clipping keeps pixel() inside the image. A region wholly outside it gives an empty
    // rectangle, and then the loops take no sample.
    const QRect r = region.intersected(image.rect());
    // Every third pixel in both directions is enough for a share and reads about a ninth of them:
    // 300 by 300 pixels give 100 by 100 samples. QRect's bottom() and right() are the last pixels
    // inside, hence the <=.
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3) {
            const QRgb p = image.pixel(x, y);
            ++total;
            // The three channel differences are added up. Against the page colour (31, 79, 160), a
            // pixel of (40, 90, 170) differs by 9 + 11 + 10 = 30 and counts as near, while white
            // differs by 495 and does not.
            if (qAbs(qRed(p) - qRed(colour)) + qAbs(qGreen(p) - qGreen(colour)) + qAbs(qBlue(p) - qBlue(colour)) < 40)
                ++near;
        }
    return total ? double(near) / total : 0.0;
}

} // namespace

// The emulator, the certificate and the pin store are made once and shared, while init() and
// cleanup() give each test a dialog of its own. A typical test gets a session token with login(),
// builds the address with pageUrl(), hands it to loadUrl() and then polls the view, the bar or the
// emulator's log. Since that log and the pins carry over from test to test, a test that depends on
// them must set its pin first or compare counts with those taken before.
class TestSiteConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void builtEmptyAndPrivate();
    void madeThroughTheRegisteredMaker();
    void scriptedPageOverHttp();
    void unknownTokenRefused();
    void largePageWithoutScrollBars();
    void closingStopsAStalledLoad();
    void languageChangeEmptiesTheName();
    void httpsRedirect_data();
    void httpsRedirect();

private:
    // A web login on the unit: the session token.
    QByteArray login(Unit unit);
    QString pageUrl(Unit unit, const QByteArray &token) const;
    // Looked up anew at each call, because init() replaces the dialog and with it the widgets.
    QWebEngineView *view() const { return child<QWebEngineView>(m_dialog.get(), "webView"); }
    QProgressBar *bar() const { return child<QProgressBar>(m_dialog.get(), "progressBar"); }

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    QJsonArray m_units;
    TestCertificate m_certificate;
    // Declared before m_dialog, so that it is destroyed after it: the dialog is given a bare
    // pointer to this store.
    std::unique_ptr<KYCertificatePins> m_pins;
    std::unique_ptr<KYSiteConfig> m_dialog;
};

void TestSiteConfig::initTestCase()
{
    // A failed check here ends the whole run, since Qt Test runs no test function after a failed
    // initTestCase().
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (the test's XVFB option)");
    QVERIFY2(makeCertificate(m_dir.path(), QStringLiteral("unit"), &m_certificate), "no certificate");
    const QJsonArray web = {
        QJsonObject{},
        QJsonObject{{"setup_page", QJsonObject{{"size", 3000000}}}},
        QJsonObject{{"setup_page", QJsonObject{{"stall", true}, {"size", 400000}}}},
        QJsonObject{{"setup_page", QJsonObject{{"https_redirect", true}}}},
    };
    // The units use the certificate made above, so m_certificate.sha256 is the fingerprint that
    // the HTTPS side presents. The certificate files must therefore exist before the emulator
    // starts.
    const QString error = startWebUnits(m_emulator, m_dir.path(), web,
                                        {"--tls-cert", m_certificate.cert, "--tls-key", m_certificate.key});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The emulator's ready report describes the running units; login() and pageUrl() take their
    // ports from it.
    m_units = m_emulator.ready().value(QStringLiteral("units")).toArray();
    m_pins = std::make_unique<KYCertificatePins>(m_dir.path() + QStringLiteral("/unitcerts.txt"));
}

void TestSiteConfig::cleanupTestCase()
{
    m_emulator.stop();
}

void TestSiteConfig::init()
{
    m_dialog = std::make_unique<KYSiteConfig>();
    // The store is set before any page is loaded, but its content may still change:
    // httpsRedirect() writes the pin after this call.
    m_dialog->setCertificatePins(m_pins.get(), kSiteUuid);
}

void TestSiteConfig::cleanup()
{
    // Qt Test also calls cleanup() after a failed test, so an application-modal window left open
    // cannot block the next one.
    m_dialog.reset();
}

QByteArray TestSiteConfig::login(Unit unit)
{
    KYWebClient client;
    client.setHost(QStringLiteral("127.0.0.1"), unitPort(m_units, unit), false);
    // The spy is connected before the request starts, so the end of the request cannot be missed.
    QSignalSpy finished(&client, &KYWebClient::requestFinished);
    client.get(cgiLoginPath("admin", "admin"));
    if (!finished.wait(10000))
        return {};
    const QByteArray reply = cgiReplyText(finished.at(0).at(2).toByteArray());
    // An empty array stands for a refused login as well as for the time-out above.
    return cgiIsGranted(reply) ? cgiSessionToken(reply) : QByteArray();
}

QString TestSiteConfig::pageUrl(Unit unit, const QByteArray &token) const
{
    return QStringLiteral("http://127.0.0.1:%1/tessiv_config.html?%2")
        .arg(unitPort(m_units, unit))
        .arg(QString::fromLatin1(token));
}

void TestSiteConfig::builtEmptyAndPrivate()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Setup Menu"));
    QCOMPARE(m_dialog->minimumSize(), QSize(1003, 620));
    QCOMPARE(m_dialog->windowModality(), Qt::ApplicationModal);
    // isVisible() is false for every child of a window that is not shown, so isHidden() is needed
    // to prove that the bar itself was hidden.
    QVERIFY(!bar()->isVisible() && bar()->isHidden());
    QCOMPARE(view()->url(), QUrl(QStringLiteral("about:blank")));
    QVERIFY(child<QLabel>(m_dialog.get(), "labelSiteName")->text().isEmpty());
    QVERIFY(!child<QLabel>(m_dialog.get(), "label_2")->pixmap().isNull());
    // An off-the-record profile keeps cookies and cache in memory. The next check is needed as
    // well, because a private profile helps only if the page was really created with it.
    QVERIFY(m_dialog->profile()->isOffTheRecord());
    QCOMPARE(view()->page()->profile(), m_dialog->profile());
    QVERIFY(!view()->page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
}

void TestSiteConfig::madeThroughTheRegisteredMaker()
{
    // The maker is registered statically and outlives this test, so the null maker is tried first
    // and the real one is left in place.
    KYSiteConfigPage::setMaker(nullptr);
    QVERIFY(!KYSiteConfigPage::create(nullptr));
    KYSiteConfigPage::setMaker(&KYSiteConfig::make);
    std::unique_ptr<KYSiteConfigPage> page(KYSiteConfigPage::create(nullptr));
    // The base class pointer alone would not tell which class was made; the cast does.
    QVERIFY(qobject_cast<KYSiteConfig *>(page.get()));
}

void TestSiteConfig::scriptedPageOverHttp()
{
    const QByteArray token = login(Plain);
    QVERIFY(!token.isEmpty());
    // Capturing starts after the login and before the window is shown, so the messages checked
    // below are those of showing the dialog and loading the page.
    captureMessages();
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QSignalSpy finished(view(), &QWebEngineView::loadFinished);
    m_dialog->loadUrl(QStringLiteral("Lobby <DVR>"), pageUrl(Plain, token));
    QCOMPARE(child<QLabel>(m_dialog.get(), "labelSiteName")->text(), QStringLiteral("Lobby <DVR>"));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), kReady, kLoadWaitMs);
    restoreMessages();
    // The script can set the title before the engine reports the end of the load, so the signal is
    // waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kLoadWaitMs);
    // The last signal is read, since an earlier one may belong to the blank page.
    QVERIFY(finished.last().at(0).toBool());
    QVERIFY(!bar()->isVisible());
    // The script fetched the unit's name with the same token.
    QCOMPARE(runScript(view(), QStringLiteral("document.getElementById('name').textContent")).toString(),
             QStringLiteral("sysinfo.name=unit0"));
    QCOMPARE(runScript(view(), QStringLiteral("document.getElementById('heading').textContent")).toString(),
             QStringLiteral("Setup of unit0"));

    // What the operator sees: the unit's page fills the whole view.
    const QRect area(view()->mapToGlobal(QPoint(0, 0)), view()->size());
    // The screen is grabbed again at each call, so the polling below sees the page once it is
    // painted. Grabbing window 0 takes the whole screen, which is why the area is in global
    // coordinates. The saved picture is overwritten each time, and the last one stays for a look
    // after a failure.
    const auto pageShare = [&area] {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/setup/siteconfig-page.png"));
        return shareOf(screen, area, qRgb(0x1f, 0x4f, 0xa0));
    };
    // Up to a tenth of the samples may differ, which leaves room for the page's text.
    QTRY_VERIFY2_WITH_TIMEOUT(pageShare() > 0.9, qPrintable(QStringLiteral("page colour on %1 of the view")
                                                                 .arg(pageShare())),
                              kLoadWaitMs);

    // The token reached neither the trace nor the disk.
    for (const QString &message : capturedMessages())
        QVERIFY2(!message.contains(QString::fromLatin1(token)), qPrintable(message));
    // Hidden entries are included because caches and settings usually lie in dot directories.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // Files of 64 MiB (67108864 bytes) or more are skipped, as each file is read into memory
        // whole.
        if (file.size() < (64 << 20) && file.open(QIODevice::ReadOnly))
            QVERIFY2(!file.readAll().contains(token), qPrintable(file.fileName()));
    }
}

void TestSiteConfig::unknownTokenRefused()
{
    m_dialog->show();
    QSignalSpy finished(view(), &QWebEngineView::loadFinished);
    m_dialog->loadUrl(QStringLiteral("Unit"), pageUrl(Plain, "0123456789abcdef0123456789abcdef"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kLoadWaitMs);
    // The end of the load does not tell what was loaded, so the text is polled. The script allows
    // for a document that has no body yet.
    QTRY_VERIFY_WITH_TIMEOUT(runScript(view(), QStringLiteral("document.body ? document.body.innerText : ''"))
                                 .toString()
                                 .contains(QStringLiteral("denied")),
                             kLoadWaitMs);
    QVERIFY(view()->title() != kReady);
}

void TestSiteConfig::largePageWithoutScrollBars()
{
    const QByteArray token = login(Large);
    m_dialog->show();
    m_dialog->loadUrl(QStringLiteral("Large"), pageUrl(Large, token));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), kReady, kLoadWaitMs);
    // Without this check the next one would prove nothing: a page that fits the window needs no
    // scroll bars.
    QVERIFY(runScript(view(), QStringLiteral("document.documentElement.scrollHeight > window.innerHeight")).toBool());
    // innerWidth includes a vertical scroll bar and clientWidth does not, so a bar 15 pixels wide
    // would give 15 here.
    QCOMPARE(runScript(view(), QStringLiteral("window.innerWidth - document.documentElement.clientWidth")).toInt(),
             0);
}

void TestSiteConfig::closingStopsAStalledLoad()
{
    const QByteArray token = login(Stalled);
    const QByteArray other = login(Stalled);
    m_dialog->show();
    m_dialog->loadUrl(QStringLiteral("First"), pageUrl(Stalled, token));
    QTRY_VERIFY_WITH_TIMEOUT(bar()->isVisible(), kLoadWaitMs);
    // A visible bar shows only that a load began. The log line shows that the unit has sent its
    // half and holds the connection open, the state the close must deal with.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().count(QStringLiteral("half sent, then stalled")) >= 1, kLoadWaitMs);
    // A second address replaces the name and shows the bar again.
    m_dialog->loadUrl(QStringLiteral("Second"), pageUrl(Stalled, other));
    QCOMPARE(child<QLabel>(m_dialog.get(), "labelSiteName")->text(), QStringLiteral("Second"));
    QTRY_VERIFY_WITH_TIMEOUT(bar()->isVisible(), kLoadWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().count(QStringLiteral("half sent, then stalled")) >= 2, kLoadWaitMs);
    m_dialog->close();
    QVERIFY(!m_dialog->isVisible());
    // The load ends long before the unit would end it: the unit sees both
    // stalled connections closed. (The view's end-of-load signal is no
    // measure: for two overlapping loads the web engine reports one end, which
    // may come before the close.)
    QTRY_VERIFY_WITH_TIMEOUT(
        m_emulator.log().count(QStringLiteral("the client closed the stalled page")) >= 2, 10000);
    QTRY_VERIFY(!view()->page()->isLoading());
    QVERIFY(!bar()->isVisible());
    QVERIFY(view()->title() != kReady);
}

void TestSiteConfig::languageChangeEmptiesTheName()
{
    m_dialog->loadUrl(QStringLiteral("Unit"), QStringLiteral("about:blank"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent() returns after the dialog has handled the event, so the label can be checked at
    // once.
    QCoreApplication::sendEvent(m_dialog.get(), &change);
    QVERIFY(child<QLabel>(m_dialog.get(), "labelSiteName")->text().isEmpty());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Setup Menu"));
}

void TestSiteConfig::httpsRedirect_data()
{
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<bool>("loads");
    QTest::newRow("the pinned certificate") << m_certificate.sha256 << true;
    // 32 bytes is the length of a SHA-256 value, so this is a well-formed pin that differs from
    // the unit's, not a malformed one.
    QTest::newRow("another certificate pinned") << QByteArray(32, '\x5a') << false;
    QTest::newRow("nothing pinned") << QByteArray() << false;
}

void TestSiteConfig::httpsRedirect()
{
    QFETCH(QByteArray, pin);
    QFETCH(bool, loads);
    // The store keeps its pins between rows, so each row sets or removes its own. The dialog
    // already holds the store by now, so the first row also shows that a pin written later is
    // still found.
    if (pin.isEmpty())
        QVERIFY(m_pins->remove(kSiteUuid));
    else
        QVERIFY(m_pins->setFingerprint(kSiteUuid, pin));
    const QByteArray token = login(Redirect);
    // The log is shared by all rows and never cleared, so only the growth of the counts says
    // something about this row.
    const int redirectsBefore = m_emulator.log().count(QStringLiteral("redirected to https"));
    const QString https = QStringLiteral("web https GET /tessiv_config.html");
    const int servedBefore = m_emulator.log().count(https);
    m_dialog->show();
    QSignalSpy finished(view(), &QWebEngineView::loadFinished);
    m_dialog->loadUrl(QStringLiteral("Secure"), pageUrl(Redirect, token));
    if (loads) {
        QTRY_COMPARE_WITH_TIMEOUT(view()->title(), kReady, kLoadWaitMs);
        // The address given was plain HTTP, so this scheme proves that the page came through the
        // redirect.
        QCOMPARE(view()->url().scheme(), QStringLiteral("https"));
        return;
    }
    // The redirect is followed and the handshake refused: the load ends
    // without a request over TLS. The end is reported for the refused page or,
    // when it had not been committed yet, for the blank page before it.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().count(QStringLiteral("redirected to https")) > redirectsBefore
                                 && !finished.isEmpty() && !view()->page()->isLoading(),
                             kLoadWaitMs);
    QCOMPARE(m_emulator.log().count(https), servedBefore);
    QVERIFY(view()->title() != kReady);
    QVERIFY(!bar()->isVisible());
}

int main(int argc, char *argv[])
{
    // This must run before the application object exists, which is why the test has its own main()
    // instead of QTEST_MAIN.
    KYSiteConfig::prepareEngine();
    QApplication app(argc, argv);
    TestSiteConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_siteconfig.moc"
