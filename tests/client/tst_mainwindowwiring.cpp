// The main window's own connections.
#include "client/events/kyeventlogview.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "tests/support/modalexpectation.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

// Drives the exit action, the two pin buttons and the answer to a talk request, and checks the
// state they leave in the window. Each test builds its own MainWindow, so nothing carries over
// between tests or data rows. For the exit, an event filter on the window counts close events
// while a timer answers the question box, because the triggering call does not return until the
// box is closed.
class CloseWatcher : public QObject
{
public:
    int closes = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        // False passes the event on, so the window's own close handling still runs and can ask its
        // question.
        return false;
    }
};

class TestMainWindowWiring : public QObject
{
    Q_OBJECT

private slots:
    void exitGoesThroughCloseHandling();
    void pinButtonsToggle();
    void talkAnswerMarksTheAskingAction_data();
    void talkAnswerMarksTheAskingAction();
};

void TestMainWindowWiring::exitGoesThroughCloseHandling()
{
    MainWindow window;
    window.show();
    CloseWatcher watcher;
    window.installEventFilter(&watcher);
    // The close handling asks first; Yes ends it.
    QString question;
    ModalExpectation expectation;
    QTimer probe;
    // Runs inside the box's own event loop while trigger() below is still waiting. A tick that
    // comes before the box is up returns and the next one, 20 ms later, looks again.
    connect(&probe, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so no further tick can answer another box. The text is kept
        // and compared after trigger() returns, since a failing QCOMPARE in here would leave only
        // the lambda.
        probe.stop();
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    probe.start(20);
    window.ui->actionExit->trigger();
    QCOMPARE(question, QStringLiteral("Do you want to exit Dravik Lumoran Tessiv Pro?"));
    // Exactly one: zero would mean the exit went past the close handling, two that it closed the
    // window twice.
    QCOMPARE(watcher.closes, 1);
    QVERIFY(!window.isVisible());
}

// Each pin keeps its log's current row where it is; the icon shows the state.
void TestMainWindowWiring::pinButtonsToggle()
{
    MainWindow window;
    // QIcon has no equality operator, so both icons are drawn at the same size and their pixels
    // compared.
    const auto iconIs = [](QPushButton *button, const char *path) {
        return button->icon().pixmap(16).toImage() == QIcon(QLatin1String(path)).pixmap(16).toImage();
    };
    QVERIFY(!window.eventViewPinned && !window.systemViewPinned);
    window.ui->btnPin->click();
    QVERIFY(window.eventViewPinned);
    // The window and the log view each hold a pinned flag, and the two must change together.
    QVERIFY(window.eventView->pinned);
    QVERIFY(iconIs(window.ui->btnPin, ":/img/etc/pin-icon.png"));
    // The pins are independent: the event log's button leaves the system log alone.
    QVERIFY(!window.systemViewPinned);
    window.ui->btnPin->click();
    QVERIFY(!window.eventViewPinned);
    QVERIFY(!window.eventView->pinned);
    QVERIFY(iconIs(window.ui->btnPin, ":/img/etc/unpin-icon.png"));
    window.ui->btnSPin->click();
    QVERIFY(window.systemViewPinned);
    QVERIFY(window.systemView->pinned);
    QVERIFY(iconIs(window.ui->btnSPin, ":/img/etc/pin-icon.png"));
}

void TestMainWindowWiring::talkAnswerMarksTheAskingAction_data()
{
    // The first two columns are the state before the answer, the last two the state expected after
    // it. With wholeUnit set the answer concerns actionNvrMicrophone, otherwise actionMicrophone;
    // "whole unit granted" starts with both unchecked and must end with just the former checked.
    QTest::addColumn<bool>("micChecked");
    QTest::addColumn<bool>("nvrChecked");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("wholeUnit");
    QTest::addColumn<bool>("micAfter");
    QTest::addColumn<bool>("nvrAfter");
    QTest::newRow("channel refused") << true << false << false << false << false << false;
    QTest::newRow("channel granted, already checked") << true << false << true << false << true << false;
    QTest::newRow("whole unit refused") << false << true << false << true << false << false;
    QTest::newRow("whole unit granted") << false << false << true << true << false << true;
}

// The answer reaches the action that asked, without triggering it.
void TestMainWindowWiring::talkAnswerMarksTheAskingAction()
{
    QFETCH(bool, micChecked);
    QFETCH(bool, nvrChecked);
    QFETCH(bool, granted);
    QFETCH(bool, wholeUnit);
    QFETCH(bool, micAfter);
    QFETCH(bool, nvrAfter);
    MainWindow window;
    window.ui->actionMicrophone->setChecked(micChecked);
    window.actionNvrMicrophone->setChecked(nvrChecked);
    // QAction emits triggered on a user's click or trigger(), not on setChecked(), so a count of 0
    // shows the answer did not act as a new request.
    QSignalSpy micTriggered(window.ui->actionMicrophone, &QAction::triggered);
    QSignalSpy nvrTriggered(window.actionNvrMicrophone, &QAction::triggered);
    window.playMic(granted, wholeUnit);
    QCOMPARE(window.ui->actionMicrophone->isChecked(), micAfter);
    QCOMPARE(window.actionNvrMicrophone->isChecked(), nvrAfter);
    QCOMPARE(micTriggered.count() + nvrTriggered.count(), 0);
    // A refusal ends the talk: both actions are usable again.
    if (!granted)
        QVERIFY(window.ui->actionMicrophone->isEnabled() && window.actionNvrMicrophone->isEnabled());
}

QTEST_MAIN(TestMainWindowWiring)
#include "tst_mainwindowwiring.moc"
