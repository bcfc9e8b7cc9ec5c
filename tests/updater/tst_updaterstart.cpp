// The updater's start: its command line, the display version, the first
// page with and without an offered version, and its translation files.
#include "tests/updater/updaterfixture.h"
#include "updater/kyupdater.h"
#include "updater/updaterarguments.h"
#include "updater/updatertranslation.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// A translation of the introduction page's title, built with lrelease.
bool makeTranslation(const QString &qmPath, const QString &title)
{
    const QString ts = qmPath + QStringLiteral(".ts");
    const QByteArray source = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                              "<context><name>IntroPage</name><message><source>Introduction</source>"
                              "<translation>"
                              + title.toUtf8() + "</translation></message></context>\n</TS>\n";
    if (!writeFile(ts, source))
        return false;
    QProcess lrelease;
    lrelease.start(qEnvironmentVariable("LRELEASE", QStringLiteral("lrelease")), {ts, QStringLiteral("-qm"), qmPath});
    const bool made = lrelease.waitForFinished(30000) && lrelease.exitCode() == 0;
    QFile::remove(ts);
    return made;
}

QString introText(KYUpdater &wizard)
{
    return wizard.page(KYUpdater::IntroPageId)->findChild<QLabel *>(QStringLiteral("introLabel"))->text();
}

} // namespace

class TestUpdaterStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arguments_data();
    void arguments();
    void displayVersion_data();
    void displayVersion();
    void translationFromTheProgramFolderOnly();

private:
    void verifyIntroPage(const UpdaterArguments &parsed);
};

void TestUpdaterStart::initTestCase()
{
    useUpdaterNames();
}

void TestUpdaterStart::arguments_data()
{
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("folder");
    const QString program = QStringLiteral("/home/op/Downloads/updater");
    QTest::newRow("none") << QStringList{program} << QString() << QString();
    QTest::newRow("one") << QStringList{program, "104020"} << QString() << QString();
    QTest::newRow("empty version") << QStringList{program, "", "/opt/tessiv"} << QString() << QString();
    QTest::newRow("three") << QStringList{program, "104020", "/opt/tessiv", "extra"} << QString() << QString();
    QTest::newRow("not digits") << QStringList{program, "1/../../x", "/opt/tessiv"} << QString() << QString();
    QTest::newRow("two") << QStringList{program, "104020", "/opt/tessiv pro"} << "104020" << "/opt/tessiv pro";
}

void TestUpdaterStart::arguments()
{
    QFETCH(QStringList, line);
    QFETCH(QString, version);
    QFETCH(QString, folder);
    const UpdaterArguments parsed = UpdaterArguments::fromList(line);
    QCOMPARE(parsed.version, version);
    QCOMPARE(parsed.previousAppPath, folder);
    verifyIntroPage(parsed);
}

void TestUpdaterStart::verifyIntroPage(const UpdaterArguments &parsed)
{
    KYUpdater wizard(parsed.version, parsed.previousAppPath);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QAbstractButton *next = wizard.button(QWizard::NextButton);
    if (parsed.version.isEmpty()) {
        QCOMPARE(introText(wizard), QStringLiteral("<h4>No updates available!</h4>"));
        QTest::qWait(100);
        QVERIFY(!next->isEnabled());
    } else {
        QCOMPARE(introText(wizard), QStringLiteral("Welcome to the Tessiv Pro version 1.04.020 Update Wizard."));
        QTRY_VERIFY(next->isEnabled());
    }
}

void TestUpdaterStart::displayVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("display");
    QTest::newRow("six digits") << "104014" << "1.04.014";
    QTest::newRow("seven digits") << "1234567" << "1.23.4567";
    QTest::newRow("two") << "12" << "1.2.";
    QTest::newRow("one") << "1" << "1..";
    QTest::newRow("empty") << "" << "";
}

void TestUpdaterStart::displayVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, display);
    QCOMPARE(KYUpdater::displayVersion(version), display);
}

void TestUpdaterStart::translationFromTheProgramFolderOnly()
{
    QTemporaryDir program;
    QTemporaryDir current;
    // Russian and Italian beside the program: the last one tried is in force.
    QVERIFY(makeTranslation(program.filePath("translations/updater_ru.qm"), QStringLiteral("Vvedenie")));
    QVERIFY(makeTranslation(program.filePath("translations/updater_ita.qm"), QStringLiteral("Introduzione")));
    // A German file in the current folder only is never loaded.
    QVERIFY(makeTranslation(current.filePath("translations/updater_ger.qm"), QStringLiteral("Einleitung")));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));

    QTranslator translator;
    const QString inForce = loadUpdaterTranslation(&translator, program.path());
    QDir::setCurrent(before);
    QCOMPARE(inForce, program.filePath("translations/updater_ita.qm"));
    {
        KYUpdater wizard("104020", "/opt/tessiv");
        QCOMPARE(wizard.page(KYUpdater::IntroPageId)->title(), QStringLiteral("Introduzione"));
    }
    QCoreApplication::removeTranslator(&translator);

    // Nothing beside the program: nothing in force, whatever the current folder holds.
    QTemporaryDir bare;
    QVERIFY(QDir::setCurrent(current.path()));
    QTranslator none;
    QCOMPARE(loadUpdaterTranslation(&none, bare.path()), QString());
    QDir::setCurrent(before);
    KYUpdater wizard("104020", "/opt/tessiv");
    QCOMPARE(wizard.page(KYUpdater::IntroPageId)->title(), QStringLiteral("Introduction"));
}

QTEST_MAIN(TestUpdaterStart)
#include "tst_updaterstart.moc"
