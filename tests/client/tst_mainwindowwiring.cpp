// The main window's own connections.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow.h"

#include <QtTest>

class CloseWatcher : public QObject
{
public:
    int closes = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

class TestMainWindowWiring : public QObject
{
    Q_OBJECT

private slots:
    void exitGoesThroughCloseHandling();
};

void TestMainWindowWiring::exitGoesThroughCloseHandling()
{
    MainWindow window;
    window.show();
    CloseWatcher watcher;
    window.installEventFilter(&watcher);
    window.ui->actionExit->trigger();
    QCOMPARE(watcher.closes, 1);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestMainWindowWiring)
#include "tst_mainwindowwiring.moc"
