// The main window's form against its tables: actions, menus and tool bars in
// order, the docks with their order, areas and sizes, and the construction state.
#include "client/forms/mainwindowform.h"
#include "client/shell/iconned_dock_style.h"
#include "client/mainwindow/mainwindow.h"

#include <QScrollArea>
#include <QTimeZone>
#include <QToolButton>
#include <QTest>

namespace {

// Entries of a menu or tool bar by object name; "-" for a separator, the
// button's name for a widget.
QStringList entries(QWidget *holder)
{
    QStringList names;
    // Null for a menu or the menu bar. The button branch below therefore applies to tool bars
    // alone, where an unnamed action can stand for a widget that was added to the bar.
    auto *bar = qobject_cast<QToolBar *>(holder);
    for (QAction *action : holder->actions()) {
        // Separators are tested first because a tool bar also has a widget for each separator
        // action. An unnamed separator would otherwise fall into the button branch and give that
        // widget's name instead of "-". The submenu test comes next, so an action that opens a
        // menu is listed under the menu's name.
        if (action->isSeparator())
            names << QStringLiteral("-");
        else if (action->menu())
            names << action->menu()->objectName();
        else if (bar && action->objectName().isEmpty() && bar->widgetForAction(action))
            names << bar->widgetForAction(action)->objectName(); // a tool button placed on the bar
        else
            names << action->objectName();
    }
    return names;
}

// Turns a blank-separated literal into the list that entries() is compared with. The long lists
// are built from adjacent literals, so each piece needs its trailing blank: without it the last
// name of one piece and the first of the next fuse into one entry. Extra blanks do no harm because
// empty parts are dropped.
QStringList split(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Checks one MainWindow instance that the test functions share. Qt Test runs the private slots in
// declaration order, calling each _data slot to fill the table for the function of the same name,
// and the order matters here. The construction state is read first, while the window is unshown
// and its actions untouched; dockControls then triggers actions, alarmOutTitleShowsIcon shows the
// window and rearranges its docks, and the language test edits texts. The last two pairs test free
// functions and do not use the window.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowProperties();
    void actions_data();
    void actions();
    void menuAndBarContents_data();
    void menuAndBarContents();
    void docks_data();
    void docks();
    void dockControls();
    void alarmOutTitleShowsIcon();
    void languageChangeKeepsButtonTexts();
    void utcOffsetIsExact_data();
    void utcOffsetIsExact();
    void divisions_data();
    void divisions();

private:
    // Created without a parent in initTestCase and deleted in cleanupTestCase, so this class owns
    // it. Changes made by one test function are still there in the next.
    MainWindow *window = nullptr;
};

void TestMainWindowForm::initTestCase()
{
    window = new MainWindow;
}

void TestMainWindowForm::cleanupTestCase()
{
    delete window;
}

void TestMainWindowForm::windowProperties()
{
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Dravik Lumoran Tessiv Pro"));
    // Construction alone must not show the window. This holds only until alarmOutTitleShowsIcon
    // shows it, so the check has to run before that function.
    QVERIFY(!window->isVisible());
    // The size as constructed. The first show fits the window to the screen, so the same
    // comparison would depend on the display if it were made after that.
    QCOMPARE(window->size(), QSize(3069, 1758));
    QVERIFY(window->acceptDrops());
    QCOMPARE(window->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(window->dockOptions().testFlag(QMainWindow::AllowTabbedDocks));
    QVERIFY(window->dockOptions().testFlag(QMainWindow::VerticalTabs));
    QVERIFY(!window->dockOptions().testFlag(QMainWindow::ForceTabbedDocks));
    QCOMPARE(window->ui->tabWidget->count(), 3);
    QCOMPARE(window->ui->tabWidget->tabText(0), QStringLiteral("Live"));
    QCOMPARE(window->ui->tabWidget->tabText(1), QStringLiteral("Map"));
    QCOMPARE(window->ui->tabWidget->tabText(2), QStringLiteral("Playback"));
    QCOMPARE(window->ui->tabWidget->tabPosition(), QTabWidget::South);
    QCOMPARE(window->ui->tabWidget->currentIndex(), 0);
    QCOMPARE(window->ui->videoWidget->styleSheet(), QStringLiteral("background-color: rgb(0, 0, 0);"));

    // Tool bars start in the top area in this order.
    QList<QToolBar *> bars = window->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly);
    QStringList names;
    for (QToolBar *bar : bars) {
        QCOMPARE(window->toolBarArea(bar), Qt::TopToolBarArea);
        QCOMPARE(bar->iconSize(), QSize(31, 28));
        names << bar->objectName();
    }
    // findChildren walks the window's child list, so this compares the order of the bars among the
    // children; their positions on screen are not read. The direct-children option leaves out tool
    // bars nested deeper in the window.
    QCOMPARE(names, split("tbPlayback tbScreen tbMain"));
    QCOMPARE(window->ui->tbScreen->windowTitle(), QStringLiteral("Screen Toolbar"));
}

void TestMainWindowForm::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hasIcon");

    // The four flags follow the column order: checkable, checked, enabled, hasIcon. For example,
    // actionLiveSubWindow with true, false, true, true is a checkable action that starts
    // unchecked, is enabled and has an icon. The object name doubles as the row tag, so a failure
    // names its action.
    auto row = [](const char *name, const char *text, const char *shortcut, bool checkable, bool checked,
                  bool enabled, bool hasIcon) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text) << QString::fromLatin1(shortcut)
                            << checkable << checked << enabled << hasIcon;
    };
    row("actionSystemSetup", "Tessiv Pro Account", "Ctrl+A", false, false, true, true);
    row("actionSiteSetup", "Site List", "Ctrl+L", false, false, true, true);
    row("actionExit", "Exit", "", false, false, true, false);
    row("actionLiveSubWindow", "Live Sub Window", "", true, false, true, true);
    row("actionTextPopup", "Live Text", "", true, true, true, true);
    row("action1x1", "1x1", "Ctrl+1", false, false, true, true);
    row("action2x2", "2x2", "Ctrl+2", false, false, true, true);
    row("action1_7", "1+7", "Ctrl+3", false, false, true, true);
    row("action3x3", "3x3", "Ctrl+4", false, false, true, true);
    row("action2_8", "2+8", "Ctrl+5", false, false, true, true);
    row("action1_12", "1+12", "Ctrl+6", false, false, true, true);
    row("action4x4", "4x4", "Ctrl+7", false, false, true, true);
    row("action5x5", "5x5", "Ctrl+8", false, false, true, true);
    row("action6x5", "6x5", "", false, false, true, true);
    row("action32", "32", "", false, false, true, true);
    row("action6x6", "6x6", "Ctrl+9", false, false, true, true);
    row("action7x7", "7x7", "Ctrl+0", false, false, true, true);
    row("action8x8", "8x8", "Ctrl+-", false, false, true, true);
    row("actionPrevGroup", "Prev Group", "Ctrl+Left", false, false, true, true);
    row("actionNextGroup", "Next Group", "Ctrl+Right", false, false, true, true);
    row("actionFullScreen", "Full Screen", "Ctrl+Return", false, false, true, true);
    row("actionStretch", "Stretch", "", true, false, true, false);
    row("action16x9", "16:9", "", true, false, true, false);
    row("actionAllClose", "All Close", "", false, false, true, true);
    // Basic and Full are both expected unchecked, although the constructor has already applied the
    // Full arrangement. dockControls later triggers both and leaves Full checked, so these rows
    // hold only while actions() runs before it.
    row("actionSimple", "Basic", "", true, false, true, false);
    row("actionComplex", "Full", "", true, false, true, false);
    row("actionTextSearch", "Text Search", "", false, false, false, true);
    row("actionPreviewSearch", "Preview Search", "", false, false, false, true);
    row("actionSmartSearch", "Smart Search", "", false, false, false, true);
    row("actionQbvFileOpen", "QBV Open", "", false, false, true, true);
    row("actionAudio", "Audio", "", true, false, false, true);
    row("actionTbAlarmAck", "Alarm Ack", "", true, false, true, true);
    row("actionSiteAddDelete", "Add / Delete", "", false, false, true, true);
    row("actionSiteEdit", "Edit", "", false, false, true, true);
    row("actionGoToLive", "Go to Live", "", false, false, true, true);
    row("actionNvrMicrophone", "NVR Microphone", "", true, false, true, true);
    row("actionChannelSetup", "Setup Menu", "", false, false, true, true);
    row("actionFavoriteDisconnect", "Disconnect", "", false, false, true, false);
    row("actionResAuto", "Auto", "", true, false, true, false);
    row("actionResMjpeg", "MJPEG", "", true, false, true, false);
    row("actionStatusName", "Site Name", "", true, true, true, false);
    row("actionStatusTime", "Date/Time", "", true, true, true, false);
    row("actionSeqFavorite", "Favorite", "", false, false, true, false);
}

void TestMainWindowForm::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(bool, hasIcon);

    const QList<QAction *> found = window->findChildren<QAction *>(name);
    // The search covers the whole object tree, so a count of one rules out a second action of the
    // same name as well as a missing one. A failed comparison leaves the function, which keeps
    // first() from being called on an empty list.
    QCOMPARE(found.size(), 1);
    QAction *action = found.first();
    QCOMPARE(action->text(), text);
    // An empty shortcut column gives an empty key sequence, which equals that of an action without
    // a shortcut. Those rows therefore also check that no shortcut has been assigned.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    QCOMPARE(action->isEnabled(), enabled);
    // Icons come from the resource tree; a missing file would leave none.
    QCOMPARE(!action->icon().pixmap(16, 16).isNull(), hasIcon);
}

// Each row gives a holder's complete contents in order, so an entry that is added, dropped or
// moved fails the row. The Layout menu has no row here because its dock and tool bar toggles are
// compared as objects in docks() and dockControls().
void TestMainWindowForm::menuAndBarContents_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("menuBar") << "menuBar"
                             << split("menuSetup menuView menuSite menuScreen menuLayout menuSearch menuHelp");
    QTest::newRow("menuSetup")
        << "menuSetup"
        << split("actionSystemSetup actionSiteSetup actionAddFavoriteGroup actionTolvex - actionExportConfiguration "
                 "actionExportSiteConfiguration actionImportConfiguration - actionSoftwareOptions actionLogin - "
                 "actionExit");
    QTest::newRow("menuView") << "menuView" << split("actionLiveSubWindow actionTextPopup");
    QTest::newRow("menuSite") << "menuSite" << split("actionSiteConfig");
    // Submenus appear under their own object names: menuChange_Format and menuAspectRatio are
    // entries here and holders in rows of their own.
    QTest::newRow("menuScreen")
        << "menuScreen"
        << split("menuChange_Format - actionPrevGroup actionNextGroup - menuAspectRatio - actionFullScreen - "
                 "actionTbSaveScreen actionTbPrintScreen actionTbCaptureScreen");
    QTest::newRow("menuChange_Format")
        << "menuChange_Format"
        << split("action1x1 action2x2 action1_7 action3x3 action2_8 action1_12 action4x4 action5x5 action6x5 "
                 "action32 action6x6 action7x7 action8x8");
    QTest::newRow("menuAspectRatio") << "menuAspectRatio" << split("actionStretch actionNative action4x3 action16x9");
    QTest::newRow("menuForm") << "menuForm"
                              << split("actionSimple actionComplex - actionSaveLayout actionLoadLayout");
    // Smart search is not offered in the Tools menu, the Function Toolbar or the site menu.
    QTest::newRow("menuSearch")
        << "menuSearch" << split("actionTextSearch actionPreviewSearch actionDownload actionSchDl actionQbvFileOpen");
    QTest::newRow("menuHelp") << "menuHelp" << split("actionUpdate actionAbout");
    QTest::newRow("tbPlayback")
        << "tbPlayback"
        << split("actionLiveSubWindow actionSiteConfig actionTbPlaybackRemote actionAudio actionMicrophone "
                 "actionTbAlarmAck actionTextPopup actionTextSearch actionPreviewSearch actionDownload actionSchDl "
                 "actionQbvFileOpen");
    // btnAspectRatio, btnSequence and btnResolution are tool buttons placed on the bar, so
    // entries() reports the widget's name for them where the other entries give the action's name.
    QTest::newRow("tbScreen")
        << "tbScreen"
        << split("actionAllClose action1x1 action2x2 action1_7 action3x3 action2_8 action1_12 action4x4 action5x5 "
                 "action6x5 action32 action6x6 action7x7 action8x8 actionPrevGroup actionNextGroup btnAspectRatio "
                 "actionFullScreen btnSequence actionTbSaveScreen actionTbPrintScreen actionTbCaptureScreen "
                 "btnResolution");
    QTest::newRow("tbMain") << "tbMain"
                            << split("actionSystemSetup actionSiteSetup actionAddFavoriteGroup actionTolvex "
                                     "actionSoftwareOptions");
    // Some entries here also stand in other holders, such as actionDownload in menuSearch and
    // tbPlayback. A separate action of the same name for each place would break the single match
    // that actions() demands of the names in its own table.
    QTest::newRow("menuSiteContext")
        << "menuSiteContext"
        << split("actionSiteAddDelete actionSiteEdit actionSiteConfig actionUpgrade - actionGoToLive "
                 "actionGoToPlayback actionSiteDisconnect - actionSiteTextSearch actionSitePreviewSearch "
                 "actionDownload actionSchDl");
    QTest::newRow("menuChannel") << "menuChannel" << split("actionChannelSetup");
    QTest::newRow("menuFolder") << "menuFolder" << split("actionFolderAddDelete actionFolderRename");
    QTest::newRow("menuFavorite") << "menuFavorite" << split("actionFavoriteDisconnect");
    QTest::newRow("menuStatusColumns")
        << "menuStatusColumns"
        << split("actionStatusName actionStatusMac actionStatusEvent actionStatusRelay actionStatusRec "
                 "actionStatusHdd actionStatusTime");
    QTest::newRow("menuResolution") << "menuResolution"
                                    << split("actionResAuto actionResPrimary actionResSecondary actionResMjpeg");
    QTest::newRow("menuSequence") << "menuSequence" << split("actionSeqSite actionSeqFavorite");
}

void TestMainWindowForm::menuAndBarContents()
{
    QFETCH(QString, holder);
    QFETCH(QStringList, expected);
    QWidget *widget = window->findChild<QWidget *>(holder);
    // Must come before entries(), which dereferences its argument. The message names the holder
    // that was not found.
    QVERIFY2(widget, qPrintable(holder));
    QCOMPARE(entries(widget), expected);
}

void TestMainWindowForm::docks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // Two different states share a row. "area" is where the finished window keeps the dock and
    // also the only area it then allows, while "allowed" is what the bare form permits. Dock 7,
    // for instance, may go anywhere in the form but only to the bottom in the window.
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    const int leftRight = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    const int topBottom = Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea;
    // Qt's default maximum widget size, meaning that no upper limit has been set.
    const QSize none(16777215, 16777215);
    // The rows that use this also have a minimum width of 245, so those docks are fixed in width
    // while their height can grow.
    const QSize narrow(245, 524287);
    // The tag is the dock's position in the form, counted from one, and docks() turns it back into
    // an index. Inserting a dock means renumbering the rows after it, as well as changing the
    // expected count and the toggle order in docks().
    QTest::newRow("1") << "dockRSite" << "Site List" << int(Qt::LeftDockWidgetArea) << leftRight << QSize(80, 138) << none;
    QTest::newRow("2") << "dockStatusView" << "Status View" << int(Qt::BottomDockWidgetArea) << topBottom
                       << QSize(258, 265) << none;
    QTest::newRow("3") << "dockFSite" << "Favorite Group" << int(Qt::LeftDockWidgetArea) << leftRight << QSize(80, 169) << none;
    QTest::newRow("4") << "dockMap" << "Map List" << int(Qt::LeftDockWidgetArea) << leftRight << QSize(80, 169) << none;
    QTest::newRow("5") << "dockPTZ" << "PTZ Control" << int(Qt::RightDockWidgetArea) << leftRight << QSize(245, 338) << narrow;
    QTest::newRow("6") << "dockAlarmOutControl" << "Alarm Out Control" << int(Qt::RightDockWidgetArea) << leftRight
                       << QSize(245, 184) << narrow;
    QTest::newRow("7") << "dockEventView" << "Event View" << int(Qt::BottomDockWidgetArea) << int(Qt::AllDockWidgetAreas)
                       << QSize(600, 270) << none;
    QTest::newRow("8") << "dockSystemView" << "System View" << int(Qt::BottomDockWidgetArea) << int(Qt::AllDockWidgetAreas)
                       << QSize(600, 270) << none;
    // The constructor lowers these two minimum sizes.
    QTest::newRow("9") << "dockPlaybackEventView" << "Playback Event View" << int(Qt::BottomDockWidgetArea)
                       << int(Qt::AllDockWidgetAreas) << QSize(0, 0) << none;
    QTest::newRow("10") << "dockPlayback" << "Remote Search" << int(Qt::BottomDockWidgetArea) << int(Qt::AllDockWidgetAreas)
                        << QSize(807, 66) << none;
    QTest::newRow("11") << "dockColorControl" << "Image Control" << int(Qt::RightDockWidgetArea) << leftRight
                        << QSize(245, 293) << narrow;
}

void TestMainWindowForm::docks()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(int, area);
    QFETCH(int, allowed);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    // Dock order and allowed areas of the form itself: the order in which
    // the form adds them (row tag = position). The window's constructor then
    // applies the Full arrangement, which tabs docks (changing their order
    // among the children) and keeps each group to its own area.
    QMainWindow bare;
    // The form is set up on a plain QMainWindow, so none of MainWindow's constructor work affects
    // what is read from it. The docks belong to that local window and go away with it at the end
    // of each row.
    Ui_MainWindow form;
    form.setupUi(&bare);
    const QList<QDockWidget *> docks = bare.findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Checked before indexing, so that tags 1 to 11 map to valid indexes 0 to 10.
    QCOMPARE(docks.size(), 11);
    const int position = QString::fromLatin1(QTest::currentDataTag()).toInt() - 1;
    QCOMPARE(docks.at(position)->objectName(), name);
    QCOMPARE(int(docks.at(position)->allowedAreas()), allowed);

    // This is the dock of the shared window, a different object from the one at the same position
    // in the bare form. Title, area, style and toggle are read from this one, and the sizes from
    // the other.
    QDockWidget *dock = window->findChild<QDockWidget *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), title);
    QCOMPARE(int(window->dockWidgetArea(dock)), area);
    // Compared with "area", not "allowed": after the Full arrangement each dock may stay only in
    // the area it is in.
    QCOMPARE(int(dock->allowedAreas()), area);
    // Sizes as the form and the constructor set them; once docks are tabbed
    // by the Full arrangement the toolkit sizes them itself, so the sizes
    // are read from the bare form with the constructor's two changes.
    QDockWidget *formDock = docks.at(position);
    // Repeats on the bare form what the constructor does to these two docks, so both places have
    // to change together. For dockPlayback only the height is replaced: the expected 807x66 keeps
    // the form's width of 807.
    if (name == QLatin1String("dockPlaybackEventView"))
        formDock->setMinimumSize(0, 0);
    if (name == QLatin1String("dockPlayback"))
        formDock->setMinimumHeight(66);
    QCOMPARE(formDock->minimumSize(), minimum);
    QCOMPARE(formDock->maximumSize(), maximum);
    QVERIFY(!dock->isFloating());
    QVERIFY(dock->styleSheet().contains(QStringLiteral("QDockWidget::title")));
    // Docks whose controls may scroll hold them inside a scroll area.
    const auto *scroll = qobject_cast<QScrollArea *>(dock->widget());
    const QWidget *contents = scroll ? scroll->widget() : dock->widget();
    // The sheet has to open with the widget's own name as an ID selector, such as "#name ". That
    // limits the rule to the contents widget, whereas a sheet without a selector would pass its
    // properties on to the child controls.
    QVERIFY(contents->styleSheet().startsWith(QLatin1Char('#') + contents->objectName() + QLatin1Char(' ')));

    // Its show/hide toggle sits in the Layout menu, in the fixed order of the menu.
    const QList<QAction *> layout = window->ui->menuLayout->actions();
    const QStringList toggleOrder = split("dockRSite dockFSite dockMap dockStatusView dockEventView dockSystemView "
                                          "dockPlaybackEventView dockPlayback dockPTZ dockAlarmOutControl "
                                          "dockColorControl");
    // Two entries, the Form submenu and a separator, come before the toggles. dockRSite at 0 in
    // the list is therefore menu entry 2, and dockColorControl at 10 is entry 12. The menu order
    // differs from the form order: dockFSite is third in the form but second here.
    QCOMPARE(layout.at(2 + toggleOrder.indexOf(name)), dock->toggleViewAction());
}

void TestMainWindowForm::dockControls()
{
    Ui_MainWindow *ui = window->ui;
    // Layout menu: Form, separator, 11 dock toggles, separator, 3 tool bar toggles.
    const QList<QAction *> layout = ui->menuLayout->actions();
    // The parts add up as 1 + 1 + 11 + 1 + 3 = 17. The toggles fill entries 2 to 12 and the
    // separator is 13, which leaves 14 to 16 for the tool bars. Checking the size first keeps the
    // indexes below in range.
    QCOMPARE(layout.size(), 17);
    QCOMPARE(layout.at(14), ui->tbMain->toggleViewAction());
    QCOMPARE(layout.at(16), ui->tbScreen->toggleViewAction());

    // Dragging works one way: the site tree can only be a source, and the favorite tree below can
    // only be a target.
    QCOMPARE(ui->treeRSite->dragDropMode(), QAbstractItemView::DragOnly);
    QCOMPARE(ui->treeFSite->columnCount(), 2);
    QCOMPARE(ui->treeFSite->dragDropMode(), QAbstractItemView::DropOnly);
    QCOMPARE(ui->gboxRSiteControl->maximumHeight(), 32);
    QCOMPARE(ui->btnFSiteRemove->toolTip(), QStringLiteral("Delete"));
    // The count comes first because horizontalHeaderItem() returns null for a column that does not
    // exist. Index 7 is the eighth and last column.
    QCOMPARE(ui->tableSiteStatusWidget->columnCount(), 8);
    QCOMPARE(ui->tableSiteStatusWidget->horizontalHeaderItem(7)->text(), QStringLiteral("empty"));

    QCOMPARE(ui->boxPTZSelectSpeed->count(), 6);
    QCOMPARE(ui->boxPTZSelectSpeed->currentText(), QStringLiteral("Auto"));
    QCOMPARE(ui->btnPtzZoomIn->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    QCOMPARE(ui->btnPtzEasyFocus->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(ui->btnPtzHome->shortcut(), QKeySequence(QStringLiteral("Alt+0")));
    QVERIFY(ui->btnPtzEscape->isCheckable());
    QVERIFY(!ui->btnPtzMoveUp->isCheckable());
    QCOMPARE(ui->gridLayout_4->indexOf(ui->btnPtzMenu) >= 0, true);
    int row, column, rowSpan, columnSpan;
    ui->gridLayoutPTZFunction->getItemPosition(ui->gridLayoutPTZFunction->indexOf(ui->btnPtzEnter), &row, &column,
                                               &rowSpan, &columnSpan);
    // QPoint merely bundles the pair into one comparison: x carries row 3 and y carries column 7,
    // both counted from zero.
    QCOMPARE(QPoint(row, column), QPoint(3, 7));

    QCOMPARE(ui->btnAlarmOutOn3->text(), QStringLiteral("On"));
    QCOMPARE(ui->slideColorControlSaturation->minimum(), -50);
    QCOMPARE(ui->slideColorControlSaturation->value(), 0);
    QCOMPARE(ui->slideColorControlHue->singleStep(), 5);
    QCOMPARE(ui->valueColorControlBrightness->text(), QStringLiteral("50"));
    QCOMPARE(ui->boxImageEffectDeinterlace->currentText(), QStringLiteral("None"));
    QCOMPARE(ui->groupBoxDigitalZoom->size(), QSize(190, 145));
    // Undo, Save and Reset show their pictures at the pictures' own size, not shrunk.
    for (const QPushButton *button : {ui->btnColorControlUndo, ui->btnColorControlSave, ui->btnColorControlReset}) {
        // Exactly one available size means the icon has a single picture, so the next line can
        // take the first entry and require the button to draw it unscaled.
        QCOMPARE(button->icon().availableSizes().size(), 1);
        QCOMPARE(button->iconSize(), button->icon().availableSizes().constFirst());
    }

    QCOMPARE(ui->comboEvent->count(), 5);
    QCOMPARE(ui->comboSystem->itemText(3), QStringLiteral("Offline"));
    QCOMPARE(ui->comboLog->itemText(4), QStringLiteral("Bookmark"));
    // The window has not been shown yet, so isVisible() would be false for every control in it.
    // isHidden() tells apart the ones that were hidden explicitly and would stay hidden when the
    // window appears.
    QVERIFY(ui->btnPrintEvent->isHidden());
    QVERIFY(ui->logDst->isHidden());
    QVERIFY(!ui->butLogPrev->isEnabled());
    QCOMPARE(ui->butLogNext->autoRepeatInterval(), 300);

    QVERIFY(!ui->dockPlaybackContents->isEnabled());
    QVERIFY(ui->btnPlayChannel->isHidden());
    QVERIFY(ui->checkDst->isChecked());
    QCOMPARE(ui->label->text(), QStringLiteral("SUN"));
    QCOMPARE(ui->labelCh[15]->text(), QStringLiteral("CH 16"));
    // The window's own array must point to the same label objects as the form, not to copies.
    // Index 15 is the sixteenth channel, matching the text "CH 16" above.
    QCOMPARE(window->channelLabels[15], ui->labelCh[15]);
    QVERIFY(ui->labelPlaybackStart->isHidden());
    QVERIFY(ui->labelPlaybackCurrent->text().isEmpty());

    // Basic and Full exclude each other.
    ui->actionSimple->trigger();
    ui->actionComplex->trigger();
    QVERIFY(ui->actionComplex->isChecked());
    QVERIFY(!ui->actionSimple->isChecked());

    // The alarm output dock's title draws its icon.
    QVERIFY(ui->dockAlarmOutControl->findChild<iconned_dock_style *>());
    QVERIFY(!ui->dockPTZ->findChild<iconned_dock_style *>());
}

void TestMainWindowForm::alarmOutTitleShowsIcon()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The first show arranges the docks the Basic way (no saved settings):
    // Full brings the control docks back.
    QTRY_VERIFY(window->initMainDone);
    window->complexLayout();
    // Runs the event loop briefly so that the new dock layout is applied before the titles are
    // grabbed.
    QTest::qWait(50);
    // The alarm output icon is a red warning light: its red shows in that
    // title, and no other dock title carries it.
    auto redPixels = [](const QImage &picture) {
        // The icon file and the grabbed title may use different pixel formats. Converting both to
        // one format with alpha makes their counts comparable.
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts only fully opaque pixels that are clearly red: (200, 40, 40) counts,
                // (200, 100, 40) does not. Half-transparent edge pixels of the icon are left out,
                // since their colour in the title depends on what lies behind them.
                count += c.alpha() == 255 && c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        return count;
    };
    auto titleRedPixels = [&](QDockWidget *dock) {
        // Grabs only the top 30 pixels of the dock, so red in the controls further down is not
        // counted.
        return redPixels(dock->grab(QRect(0, 0, dock->width(), 30)).toImage());
    };
    // The icon's own red count is the yardstick. An image that fails to load is empty and counts
    // 0, which the next check catches; otherwise "at least 0" would hold for a title without an
    // icon.
    const int iconRed = redPixels(QImage(QStringLiteral(":/img/alarm out/16X16_alarm out.png")));
    QVERIFY(iconRed > 0);
    QVERIFY2(titleRedPixels(window->ui->dockAlarmOutControl) >= iconRed,
             qPrintable(QStringLiteral("%1 of %2").arg(titleRedPixels(window->ui->dockAlarmOutControl)).arg(iconRed)));
    // The other control docks must have no red at all, which shows that the count above comes from
    // the icon and not from the general title style.
    QCOMPARE(titleRedPixels(window->ui->dockPTZ), 0);
    QCOMPARE(titleRedPixels(window->ui->dockColorControl), 0);
    window->hide();
}

void TestMainWindowForm::languageChangeKeepsButtonTexts()
{
    // Puts in values that differ from the expected results, so that the event's effect shows. The
    // aspect ratio text has to survive, while the sequence text goes back to "Site" and the added
    // unit disappears, leaving "All" as the only entry.
    window->btnAspectRatio->setText(QStringLiteral("Native"));
    window->btnSequence->setText(QStringLiteral("Favorite"));
    window->ui->comboUnit->addItem(QStringLiteral("unit one"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the event can live on the stack and the
    // texts can be compared at once.
    QCoreApplication::sendEvent(window, &change);
    QCOMPARE(window->btnSequence->text(), QStringLiteral("Site"));
    QCOMPARE(window->btnAspectRatio->text(), QStringLiteral("Native"));
    QCOMPARE(window->btnResolution->toolTip(), QStringLiteral("Resolution"));
    QCOMPARE(window->ui->comboUnit->count(), 1);
    QCOMPARE(window->ui->comboUnit->currentText(), QStringLiteral("All"));
    // The language change keeps this text, so it has to be set by hand to keep "Native" from
    // staying on the shared window.
    window->btnAspectRatio->setText(QStringLiteral("Stretch"));
}

void TestMainWindowForm::utcOffsetIsExact_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("utc");
    // Seconds of UTC minus local time, so zones east of Greenwich are negative. Kolkata is 5 h 30
    // min ahead: 5 * 3600 + 1800 = 19800, hence -19800.
    QTest::addColumn<int>("offset");

    // A January date keeps the New York, Chicago and Newfoundland rows on standard time. New York
    // is then five hours behind UTC, which gives 18000.
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    QTest::newRow("UTC") << QByteArray("UTC") << winter << 0;
    QTest::newRow("India, half hour east") << QByteArray("Asia/Kolkata") << winter << -19800;
    QTest::newRow("Nepal, quarter hour east") << QByteArray("Asia/Kathmandu") << winter << -20700;
    QTest::newRow("Newfoundland, half hour west") << QByteArray("America/St_Johns") << winter << 12600;
    QTest::newRow("New York") << QByteArray("America/New_York") << winter << 18000;
    // Local date one day after the UTC date.
    QTest::newRow("Tokyo after local midnight")
        << QByteArray("Asia/Tokyo") << QDateTime(QDate(2026, 1, 15), QTime(15, 30), Qt::UTC) << -32400;
    // Local date one day before the UTC date.
    QTest::newRow("Chicago before local midnight")
        << QByteArray("America/Chicago") << QDateTime(QDate(2026, 1, 16), QTime(5, 30), Qt::UTC) << 21600;
}

void TestMainWindowForm::utcOffsetIsExact()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, utc);
    QFETCH(int, offset);
    const QTimeZone timeZone(zone);
    // Stops here if the system has no data for the named zone, so that this is not reported as a
    // wrong offset.
    QVERIFY(timeZone.isValid());
    const QDateTime local = utc.toTimeZone(timeZone);
    // The date has to enter the calculation. For Tokyo, 15:30 UTC is 00:30 on the next day;
    // subtracting clock times alone would give 15 hours, or 54000, instead of -32400. Chicago
    // covers the opposite case, with 05:30 UTC falling at 23:30 on the day before.
    QCOMPARE(utcOffsetSeconds(local), offset);
    // Users subtract it from a UTC time to read the local clock.
    QCOMPARE(QDateTime::fromSecsSinceEpoch(utc.toSecsSinceEpoch() - offset, Qt::UTC).time(), local.time());
}

void TestMainWindowForm::divisions_data()
{
    QTest::addColumn<int>("tiles");
    QTest::addColumn<bool>("valid");
    // These are the tile counts of the thirteen formats in menuChange_Format: 1+7 gives 8, 2+8
    // gives 10, 1+12 gives 13 and 6x5 gives 30. A new format needs its count here too.
    for (int tiles : {1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64})
        QTest::addRow("%d", tiles) << tiles << true;
    // Covers zero, the negative of a valid count, neighbours of valid counts such as 17 and 65,
    // and plausible products such as 6, 12 and 48 that no format uses.
    for (int tiles : {0, -16, 2, 6, 12, 17, 48, 65, 1024})
        QTest::addRow("%d", tiles) << tiles << false;
}

void TestMainWindowForm::divisions()
{
    QFETCH(int, tiles);
    QFETCH(bool, valid);
    QCOMPARE(isValidDivision(tiles), valid);
}

// Creates the application object before the test slots run, which MainWindow and the other widgets
// need in order to be constructed.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
