// The main window's start after login, in process: the account's options
// applied, the screen-saver guard's wiring, the live sub window as the
// operator left it, and what the start loads.
#include "mainwindowstart.h"
#include "tests/support/testpart.h"

class TestMainStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void optionsApplied();
    void optionsAutoShutdownKeepsStart();
    void screenSaverGuardWired();
    void subWindowOpensUnminimised_data();
    void subWindowOpensUnminimised();
    void subWindowKeepsTheOperatorsChoice_data();
    void subWindowKeepsTheOperatorsChoice();
    void initMainLoadsAccount();
    void initMainEmptySiteList();

private:
    void logIn(int index, const QString &name);
    KYAccountManager *accounts = nullptr;
};

void TestMainStart::initTestCase()
{
    accounts = openTestAccounts();
    QVERIFY(accounts);
}

void TestMainStart::cleanupTestCase()
{
    closeTestAccounts(accounts);
}

void TestMainStart::init()
{
    logIn(0, QStringLiteral("admin"));
}

void TestMainStart::logIn(int index, const QString &name)
{
    logInAs(accounts, index, name);
}

void TestMainStart::optionsApplied()
{
    QDir(accountFolder()).removeRecursively();
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);

    // The first application: default file written, native aspect ratio
    // taken and checked, no shutdown, pop-ups off.
    QVERIFY(QFile::exists(accountFolder() + QStringLiteral("/options.xml")));
    QCOMPARE(window.aspectRatio, 1);
    QVERIFY(window.ui->actionNative->isChecked());
    QCOMPARE(window.btnAspectRatio->text(), QStringLiteral("Native"));
    QCOMPARE(window.autoShutdownTimerId, 0);
    QVERIFY(!window.ui->actionTbAlarmAck->isEnabled());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_AUTO));
    QVERIFY(window.actionResAuto->isVisible());

    KYSoftwareOptions *options = window.softwareOptions;
    // Aspect ratio 16:9: the old entry unticked, the new one ticked and saved.
    options->aspectRatio = 3;
    options->applyOptionVariables();
    QCOMPARE(window.aspectRatio, 3);
    QVERIFY(!window.ui->actionNative->isChecked());
    QVERIFY(window.ui->action16x9->isChecked());
    QCOMPARE(window.btnAspectRatio->text(), QStringLiteral("16:9"));
    {
        KYSoftwareOptions reread;
        reread.setUserDataFolder(accountFolder());
        QVERIFY(reread.loadOptions());
        QCOMPARE(reread.aspectRatio, 3);
    }

    // Painting by the tiles themselves: Auto and Primary go, the level
    // becomes Secondary; back to the rendering library: the entries return,
    // the level stays.
    options->form().videoGdi = true;
    options->form().videoDirectX = false;
    options->applyOptionVariables();
    QVERIFY(window.videoMode);
    QVERIFY(!window.actionResAuto->isVisible());
    QVERIFY(!window.actionResPrimary->isVisible());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));
    options->form().videoGdi = false;
    options->form().videoDirectX = true;
    options->applyOptionVariables();
    QVERIFY(window.actionResAuto->isVisible());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));

    // Alarm pop-ups on, then off while the acknowledge entry is checked.
    options->form().alarmPopupOn = true;
    options->form().alarmPopupOff = false;
    options->applyOptionVariables();
    QVERIFY(window.ui->actionTbAlarmAck->isEnabled());
    window.ui->actionTbAlarmAck->setCheckable(true);
    window.ui->actionTbAlarmAck->setChecked(true);
    options->form().alarmPopupOn = false;
    options->form().alarmPopupOff = true;
    options->applyOptionVariables();
    QVERIFY(!window.ui->actionTbAlarmAck->isEnabled());
    QVERIFY(!window.ui->actionTbAlarmAck->isChecked());

    // Copies the rest of the window reads.
    options->form().sysViewMaxCount.value = 2000;
    options->form().conModeSingle = false;
    options->form().conModeMulti = true;
    options->form().textPopup = !window.ui->actionTextPopup->isChecked();
    options->applyOptionVariables();
    QCOMPARE(window.logRowLimit, 2000);
    QVERIFY(window.multiSites);
    QCOMPARE(window.appliedMultiSites, 1);
    QVERIFY(window.ui->action4x4->isEnabled());
    QCOMPARE(window.ui->actionTextPopup->isChecked(), options->form().textPopup);

    // The status report's period runs while the report is on.
    options->form().reportUse = true;
    options->applyOptionVariables();
    QVERIFY(window.statusReportTimerId != 0);
    options->form().reportUse = false;
    options->applyOptionVariables();
    QCOMPARE(window.statusReportTimerId, 0);
}

void TestMainStart::optionsAutoShutdownKeepsStart()
{
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    KYSoftwareOptions *options = window.softwareOptions;
    options->form().monitorShutdown = true;
    options->form().shutdownMinutes.value = 30;
    options->applyOptionVariables();
    QVERIFY(window.autoShutdownTimerId != 0);
    const QDateTime start = window.autoShutdownStart;
    const int timer = window.autoShutdownTimerId;
    QTest::qWait(1100);

    // Another minute count while armed: the count keeps its first start.
    options->form().shutdownMinutes.value = 45;
    options->applyOptionVariables();
    QCOMPARE(window.autoShutdownStart, start);
    QCOMPARE(window.autoShutdownTimerId, timer);
    QCOMPARE(window.optionCopy.autoShutdownMinutes, 45);

    // Off and on again: a new start.
    options->form().monitorShutdown = false;
    options->applyOptionVariables();
    QCOMPARE(window.autoShutdownTimerId, 0);
    QCOMPARE(window.autoShutdownStart.toSecsSinceEpoch(), 0);
    options->form().monitorShutdown = true;
    options->applyOptionVariables();
    QVERIFY(window.autoShutdownStart > start);
}

void TestMainStart::screenSaverGuardWired()
{
    MainWindow window;
    QVERIFY(window.screenSaverGuard);
    QVERIFY(window.screenSaverGuard->stateSaved);  // remembered when the window was built
    QVERIFY(window.screenSaverGuard->enabled);
    window.show();
    QTRY_VERIFY(window.initMainDone);
    // The default option (off) suppresses the screen saver at the first application.
    QVERIFY(!window.screenSaverGuard->enabled);
    window.softwareOptions->form().screensaverOn = true;
    window.softwareOptions->applyOptionVariables();
    QVERIFY(window.screenSaverGuard->enabled);
    window.softwareOptions->form().screensaverOn = false;
    window.softwareOptions->applyOptionVariables();
    QVERIFY(!window.screenSaverGuard->enabled);
}

// ---- Dock arrangements and the About box

// ---- The live sub window

// Each way of opening the closed sub window shows it in its normal state,
// also when the operator had minimised it before it was closed.
void TestMainStart::subWindowOpensUnminimised_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("View > Live Sub Window") << QStringLiteral("action");
    QTest::newRow("the Map page") << QStringLiteral("map page");
    QTest::newRow("the option") << QStringLiteral("option");
    QTest::newRow("start-up with subVisible") << QStringLiteral("start-up");
}

void TestMainStart::subWindowOpensUnminimised()
{
    QFETCH(QString, path);
    MainWindow window;
    VideoWindow *sub = startWithSubWindow(window);
    QVERIFY(sub);
    sub->setWindowState(sub->windowState() | Qt::WindowMinimized);
    window.ui->actionLiveSubWindow->trigger();
    QVERIFY(!sub->subWindowShown && !sub->isVisible());

    if (path == QLatin1String("action")) {
        window.ui->actionLiveSubWindow->trigger();
    } else if (path == QLatin1String("map page")) {
        window.ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
    } else if (path == QLatin1String("option")) {
        window.softwareOptions->viewSubWin = true;
        window.saveOptionVariable();
    } else {
        window.ui->actionLiveSubWindow->setChecked(true);
        window.initLiveSubWindow();
    }
    QVERIFY(sub->subWindowShown);
    QVERIFY(sub->isVisible());
    QVERIFY(!sub->isMinimized());
}

// After the operator closed the live sub window, the ways the program goes
// on: only the Map page opens it again, on purpose; whatever opens or keeps
// it, the action, the option and the options file say the same, so that a
// later Ok in the options dialog leaves the window as it is.
void TestMainStart::subWindowKeepsTheOperatorsChoice_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("saveFails");   // the options file cannot be written as the operator closes it
    QTest::addColumn<bool>("opened");
    QTest::newRow("Help > Update, the Map page, Save Screen") << QStringLiteral("update map save") << false << true;
    QTest::newRow("Save Screen") << QStringLiteral("save screen") << false << false;
    QTest::newRow("the About box") << QStringLiteral("about") << false << false;
    QTest::newRow("the exit question declined") << QStringLiteral("exit declined") << false << false;
    QTest::newRow("the text pop-up switched") << QStringLiteral("text popup") << false << false;
    QTest::newRow("save failed, then the options dialog's Ok") << QString() << true << false;
    QTest::newRow("save failed, options dialog cancelled, the text pop-up switched")
        << QStringLiteral("cancel then text popup") << true << false;
}

void TestMainStart::subWindowKeepsTheOperatorsChoice()
{
    QFETCH(QString, path);
    QFETCH(bool, saveFails);
    QFETCH(bool, opened);
    const QString folder = accountFolder();
    QDir(folder).removeRecursively();
    MainWindow window;
    VideoWindow *sub = startWithSubWindow(window);
    QVERIFY(sub);
    QAction *subAction = window.ui->actionLiveSubWindow;
    KYSoftwareOptions *options = window.softwareOptions;

    // The operator closes it; the file may be out of reach just then.
    const QString away = folder + QStringLiteral(".away");
    if (saveFails) {
        QDir(away).removeRecursively();
        QVERIFY(QDir().rename(folder, away));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    BoxAnswer saveError;
    if (saveFails)
        saveError.arm(QMessageBox::Ok);
    subAction->trigger();
    if (saveFails) {
        QVERIFY(saveError.seen);
        QCOMPARE(saveError.text, QStringLiteral("Save Error"));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));
    }
    QVERIFY(!sub->subWindowShown && !sub->isVisible() && !subAction->isChecked());

    const auto optionsDialog = [&window](QDialogButtonBox::StandardButton button) {
        window.startSoftwareOptions();
        KYSoftwareOptionsDialog *dialog = window.softwareOptionsDialog;
        QVERIFY(dialog->isVisible());
        dialog->ui->buttonBox->button(button)->click();
        QVERIFY(!dialog->isVisible());
    };
    const auto saveScreen = [&window] {
        BoxAnswer box;
        box.arm(QMessageBox::Ok);
        window.ui->actionTbSaveScreen->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("Video not available"));
    };
    if (path == QLatin1String("update map save")) {
        // Nothing answers the version question.
        window.updateServer.host = QStringLiteral("127.0.0.1");
        window.updateServer.port = 1;
        ModalExpectation expectation;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            auto *update = qobject_cast<KYUpdate *>(QApplication::activeModalWidget());
            QPushButton *ok = update ? update->buttonBox->button(QDialogButtonBox::Ok) : nullptr;
            if (ok && ok->isEnabled()) {
                probe.stop();
                ok->click();
            }
        });
        probe.start(20);
        window.ui->actionUpdate->trigger();
        QVERIFY(!probe.isActive());
        window.ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
        saveScreen();
        window.ui->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    } else if (path == QLatin1String("save screen")) {
        saveScreen();
    } else if (path == QLatin1String("about")) {
        ModalExpectation expectation;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<KYAbout *>(QApplication::activeModalWidget())) {
                probe.stop();
                box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            }
        });
        probe.start(20);
        window.ui->actionAbout->trigger();
        QVERIFY(!probe.isActive());
    } else if (path == QLatin1String("exit declined")) {
        BoxAnswer no;
        no.arm(QMessageBox::No);
        QVERIFY(!window.close());
        QVERIFY(no.seen);
    } else if (path == QLatin1String("text popup")) {
        window.ui->actionTextPopup->trigger();
    } else if (path == QLatin1String("cancel then text popup")) {
        optionsDialog(QDialogButtonBox::Cancel);
        window.ui->actionTextPopup->trigger();
    }
    if (QTest::currentTestFailed())
        return;

    const auto inStep = [&](bool shown, bool saved) {
        QCOMPARE(sub->isVisible(), shown);
        QCOMPARE(sub->subWindowShown, shown);
        QCOMPARE(subAction->isChecked(), shown);
        QCOMPARE(options->viewSubWin, shown);
        QCOMPARE(options->form().subWindow, shown);
        if (!saved)
            return;
        KYOptionsForm stored;
        int aspect = 0;
        QCOMPARE(KYOptionsFile::read(options->optionsPath(), stored, aspect), KYOptionsFile::Status::Ok);
        QCOMPARE(stored.subWindow, shown);
    };
    // Until the next save the file may still hold what the failed save could not change.
    inStep(opened, !saveFails || !path.isEmpty());
    if (QTest::currentTestFailed())
        return;
    // A later Ok in the options dialog, nothing changed there.
    optionsDialog(QDialogButtonBox::Ok);
    QCOMPARE(window.softwareOptionsDialog->ui->checkBoxSubWindow->isChecked(), opened);
    inStep(opened, true);
    if (sub->subWindowShown)
        subAction->trigger();
}

void TestMainStart::initMainLoadsAccount()
{
    logIn(1, QStringLiteral("guard"));
    for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
        QVERIFY(accounts->setRight(1, 1 << bit, true));
    QDir(accountFolder(QStringLiteral("guard"))).removeRecursively();
    QVERIFY(QDir().mkpath(accountFolder(QStringLiteral("guard"))));
    QVERIFY(writeLoopbackSites(accountFolder(QStringLiteral("guard")) + "/remotesite.xml"));
    chmod(QFile::encodeName(accountFolder(QStringLiteral("guard"))).constData(), 0755);

    MainWindow window;
    // The end of connect-all clears the status bar, however soon the units
    // answer: the rights message is told by its showing.
    QSignalSpy statusMessages(window.statusBar(), &QStatusBar::messageChanged);
    window.show();
    QVERIFY(!window.initMainDone); // queued, after the first show
    QTRY_VERIFY(window.initMainDone);

    // The data folder is private to the operating-system user.
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(accountFolder(QStringLiteral("guard"))).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);

    // The site tree holds the folders and units of the list.
    QTreeWidget *tree = window.ui->treeRSite;
    QVERIFY(tree->topLevelItemCount() >= 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Lobby"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QVERIFY(tree->dragEnabled());
    // The filters: "All" and one entry per site, in list order.
    QCOMPARE(window.ui->comboUnit->count(), 1 + window.siteManager->sites().size());
    QCOMPARE(window.ui->comboUnit->itemText(1), QStringLiteral("Front door"));
    QCOMPARE(window.ui->comboSUnit->count(), window.ui->comboUnit->count());
    QCOMPARE(window.ui->comboUnit->currentIndex(), 0);
    // Status table, rights applied, Live page, labels hidden.
    // The status table's columns are laid out when the registry starts connecting.
    QTRY_COMPARE(window.ui->tableSiteStatusWidget->columnWidth(2), 192);
    QCOMPARE(window.ui->tableSiteStatusWidget->horizontalHeaderItem(1)->text(), QStringLiteral("MAC Address"));
    QVERIFY(std::any_of(statusMessages.cbegin(), statusMessages.cend(), [](const QList<QVariant> &shown) {
        return shown.at(0).toString() == QStringLiteral("No permission. ");
    }));
    QCOMPARE(window.ui->tabWidget->currentIndex(), 0);
    QVERIFY(window.mapTabIgnoreOnce);
    QVERIFY(!window.ui->labelT1->isVisible());
    // No saved window settings: the Basic arrangement.
    QVERIFY(window.ui->dockRSite->isVisible());
    QVERIFY(!window.ui->dockStatusView->isVisible());
    QVERIFY(!window.ui->dockPTZ->isVisible());
}

void TestMainStart::initMainEmptySiteList()
{
    QDir(accountFolder()).removeRecursively();
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    QTreeWidget *tree = window.ui->treeRSite;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("My Site"));
    QCOMPARE(tree->topLevelItem(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(window.ui->comboUnit->count(), 1);
    // The folder is not written to the site list.
    QVERIFY(!QFile::exists(accountFolder() + QStringLiteral("/remotesite.xml")));
    // Showing again loads nothing a second time.
    window.hide();
    window.show();
    QTest::qWait(50);
    QCOMPARE(tree->topLevelItemCount(), 1);
}

TESSIV_TEST_MAIN(TestMainStart)
#include "tst_mainstart.moc"
