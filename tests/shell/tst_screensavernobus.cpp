#include "common/shell/kyscreensaver.h"

#include <QRegularExpression>
#include <QTest>

// Run with a session bus address that leads nowhere: the guard says so in the
// log and the program goes on.
class TestScreenSaverNoBus : public QObject
{
    Q_OBJECT

private slots:
    void noSessionBus()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no session bus")));
        KYScreenSaver guard;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("screen saver not held off: .no session bus")));
        guard.disable();
        guard.enabled = false;
        QVERIFY(!guard.isInhibiting());
        guard.enable();
        guard.enabled = true;
        guard.disable();
        guard.enabled = false;
        // The destructor restores without a bus, too.
    }
};

QTEST_GUILESS_MAIN(TestScreenSaverNoBus)
#include "tst_screensavernobus.moc"
