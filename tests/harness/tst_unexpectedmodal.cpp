// A modal window that a test does not expect fails that test within its own
// time, naming the window and its text, instead of holding it silent until
// ctest's limit.
#include <QProcess>
#include <QTest>

namespace {

// Far below any test's limit, far above the watch's own delay.
constexpr int kFinishMs = 120000;

} // namespace

class TestUnexpectedModal : public QObject
{
    Q_OBJECT

private slots:
    void failsNamingTheWindow_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("named");
        QTest::newRow("message box") << QStringLiteral("messageBox")
                                     << QStringLiteral("unexpected modal window QMessageBox \"Probe title\": "
                                                       "Nobody answers this");
        QTest::newRow("dialog") << QStringLiteral("dialog")
                                << QStringLiteral("unexpected modal window QDialog \"Probe dialog\": "
                                                  "A label of the dialog");
    }

    void failsNamingTheWindow()
    {
        QFETCH(QString, function);
        QFETCH(QString, named);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(TESSIV_PROBE_PROGRAM), {function});
        QVERIFY2(probe.waitForFinished(kFinishMs), "the probe is still held by its modal window");
        const QString output = QString::fromUtf8(probe.readAll());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() != 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("FAIL!  : UnexpectedModalProbe::%1()").arg(function)), qPrintable(output));
        QVERIFY2(output.contains(named), qPrintable(output));
    }
};

QTEST_MAIN(TestUnexpectedModal)
#include "tst_unexpectedmodal.moc"
