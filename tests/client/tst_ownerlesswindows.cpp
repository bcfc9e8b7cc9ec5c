// Which dialogs become windows of their own on an X server: one shown
// without a parent and not modal is not transient and of the normal type,
// as task bars list a window, and names the dialog type after it, which
// tiling window managers float; so does a dialog its own flags made an
// ordinary window. A modal one and one with a parent stay the dialogs the
// toolkit makes them (transient for the program or for their parent), also
// when a dialog first shown on its own is shown again modal.
#include "client/desktop/ownerlesswindows.h"
#include "x11windows.h"

#include <QDialog>
#include <QTest>

#include <memory>

class TestOwnerlessWindows : public QObject
{
    Q_OBJECT

private slots:
    void ownWindowOnlyWithoutOwnerOrModality_data();
    void ownWindowOnlyWithoutOwnerOrModality();
};

void TestOwnerlessWindows::ownWindowOnlyWithoutOwnerOrModality_data()
{
    QTest::addColumn<bool>("withParent");
    // Made an ordinary window by its own flags.
    QTest::addColumn<bool>("ordinary");
    // Modal at each showing, in turn.
    QTest::addColumn<QList<bool>>("modal");
    QTest::newRow("without a parent") << false << false << QList<bool>{false};
    QTest::newRow("without a parent, modal") << false << false << QList<bool>{true};
    QTest::newRow("with a parent") << true << false << QList<bool>{false};
    QTest::newRow("without a parent, shown again modal") << false << false << QList<bool>{false, true};
    QTest::newRow("without a parent, modal, shown again on its own") << false << false << QList<bool>{true, false};
    QTest::newRow("an ordinary window without a parent, shown twice") << false << true << QList<bool>{false, false};
}

void TestOwnerlessWindows::ownWindowOnlyWithoutOwnerOrModality()
{
    QFETCH(bool, withParent);
    QFETCH(bool, ordinary);
    QFETCH(QList<bool>, modal);
    const OwnerlessWindows ownerless;
    X11Windows windows(qgetenv("DISPLAY").constData());
    QVERIFY(windows.ready());
    QWidget owner;
    if (withParent) {
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
    }
    QDialog dialog(withParent ? &owner : nullptr, ordinary ? Qt::Window : Qt::WindowFlags());
    for (bool asModal : modal) {
        dialog.hide();
        dialog.setWindowModality(asModal ? Qt::ApplicationModal : Qt::NonModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const xcb_window_t window = xcb_window_t(dialog.windowHandle()->winId());
        const bool ownWindow = !withParent && !asModal;
        QVERIFY2(windows.windowOfItsOwn(window) == ownWindow, qPrintable(windows.ownershipText(window)));
        if (ownWindow)
            QVERIFY2(windows.windowTypes(window).contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")),
                     qPrintable(windows.ownershipText(window)));
        if (!ownWindow) {
            QVERIFY(windows.transientFor(window));
            QCOMPARE(windows.windowTypes(window).value(0), QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
        }
        if (withParent)
            QCOMPARE(windows.transientFor(window), xcb_window_t(owner.windowHandle()->winId()));
    }
}

QTEST_MAIN(TestOwnerlessWindows)
#include "tst_ownerlesswindows.moc"
