// The main window's own connections.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow.h"

#include <QMessageBox>
#include <QTimer>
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
    // The close handling asks first; Yes ends it.
    QString question;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        probe.stop();
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    probe.start(20);
    window.ui->actionExit->trigger();
    QCOMPARE(question, QStringLiteral("Do you want to exit Dravik Lumoran Tessiv Pro?"));
    QCOMPARE(watcher.closes, 1);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestMainWindowWiring)
#include "tst_mainwindowwiring.moc"
