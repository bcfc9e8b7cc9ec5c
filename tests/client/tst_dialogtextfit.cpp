// Every text of the set-up dialogs shows whole in the default font: each
// visible label, button, line edit, spin box, combo box and tab is at least
// as large as its text, on every page of its dialog, in the state the dialog
// comes up in with realistic contents. The import's own boxes too.
//
// TESSIV_GRAB_DIR=<folder> keeps a picture of every dialog checked there.
#include "accountfixture.h"
#include "client/clientglobals.h"
#include "client/download/kybackuputility.h"
#include "client/download/kyschedulebackup.h"
#include "client/forms/kybackuputilityform.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/maintenance/kynvrchannel.h"
#include "client/maintenance/kywgnvrupgrade.h"
#include "client/maintenance/kywgupgradedialog.h"
#include "client/options/kyexportconf.h"
#include "client/options/kyexportsiteconf.h"
#include "client/options/kyimportconf.h"
#include "client/options/kyimportpw.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "client/options/kyupdate.h"
#include "client/setup/kychangepassword.h"
#include "client/setup/kyfoldername.h"
#include "client/setup/kysiteadd.h"
#include "client/setup/kysiteedit.h"
#include "client/setup/kysiteinfo.h"
#include "client/setup/kysitesetup.h"
#include "client/setup/kysystemsetup.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/discoverysettings.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/siteinfo.h"
#include "tests/support/modalboxes.h"
#include "tests/support/modalexpectation.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>

namespace {

using DialogMaker = std::function<std::unique_ptr<QWidget>()>;

// What a 1280 x 800 screen leaves a window below its title and a panel, and
// bottom docks pulled up to half of it.
constexpr int kScreenWidth = 1280;
constexpr int kWindowHeight = 740;
constexpr int kTallBottomDocks = 450;

// The text a widget shows: mnemonic marks are not drawn, "&&" is one "&".
QString shownText(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Width and height of a possibly multi-line text.
QSize textSize(const QFontMetrics &metrics, const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString &line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    return QSize(width, metrics.height() + int(lines.size() - 1) * metrics.lineSpacing());
}

QString describe(const QWidget *widget, const QString &text, const QSize &need, const QRect &room)
{
    return QStringLiteral("%1 %2 \"%3\": needs %4x%5, has %6x%7")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

void checkRoom(QStringList *misfits, const QWidget *widget, const QString &text, const QSize &need,
               const QRect &room)
{
    if (need.width() > room.width() || need.height() > room.height())
        misfits->append(describe(widget, text, need, room));
}

void checkLabel(QStringList *misfits, QLabel *label)
{
    QString text = label->text();
    if (text.isEmpty())
        return;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QFontMetrics metrics = label->fontMetrics();
    if (label->wordWrap()) {
        const QSize need(0, label->heightForWidth(label->width()));
        checkRoom(misfits, label, text, need, QRect(QPoint(), label->size()));
        return;
    }
    checkRoom(misfits, label, text, textSize(metrics, label->textFormat() == Qt::PlainText ? text : shownText(text)),
              room);
}

void checkButton(QStringList *misfits, QAbstractButton *button)
{
    const QString text = shownText(button->text());
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement contents;
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        contents = QStyle::SE_PushButtonContents;
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
    } else if (qobject_cast<QCheckBox *>(button)) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<QRadioButton *>(button)) {
        contents = QStyle::SE_RadioButtonContents;
    } else {
        return; // tool buttons show pictures
    }
    const QRect room = button->style()->subElementRect(contents, &option, button);
    QSize need = textSize(button->fontMetrics(), text);
    if (!button->icon().isNull())
        need.rwidth() += button->iconSize().width() + 4;
    checkRoom(misfits, button, text, need, room);
}

// The area a line edit draws its text in.
QRect lineEditRoom(QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    room = room.marginsRemoved(edit->textMargins());
    // The line edit keeps two pixels free at each side of its text.
    return room.adjusted(2, 0, -2, 0);
}

// `wholeText`: the text must show whole, not only a line of it.
void checkLineEditText(QStringList *misfits, QLineEdit *edit, QWidget *shownAs, const QString &text,
                       bool wholeText)
{
    const QFontMetrics metrics = edit->fontMetrics();
    // The cursor after the last character needs a pixel too.
    const int width = wholeText && !text.isEmpty() ? metrics.horizontalAdvance(text) + 1 : 0;
    checkRoom(misfits, shownAs, text, QSize(width, metrics.height()), lineEditRoom(edit));
}

// A spin box shows its value between prefix and suffix: its longest value
// must fit as well as the one it holds.
QStringList spinTexts(QAbstractSpinBox *box)
{
    QStringList texts{box->text()};
    const QSignalBlocker quiet(box);
    if (auto *spin = qobject_cast<QSpinBox *>(box)) {
        const int value = spin->value();
        for (int end : {spin->minimum(), spin->maximum()}) {
            spin->setValue(end);
            texts << spin->text();
        }
        spin->setValue(value);
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(box)) {
        const double value = spin->value();
        for (double end : {spin->minimum(), spin->maximum()}) {
            spin->setValue(end);
            texts << spin->text();
        }
        spin->setValue(value);
    }
    return texts;
}

void checkCombo(QStringList *misfits, QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics metrics = combo->fontMetrics();
    // Any item may be the one shown; an empty combo still shows a line.
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    if (texts.isEmpty())
        texts << QString();
    for (const QString &text : texts) {
        const QSize need(metrics.horizontalAdvance(text), metrics.height());
        // The label is drawn one pixel in from each side of the field.
        checkRoom(misfits, combo, text, need, field.adjusted(1, 0, -1, 0));
    }
}

bool verticalTabs(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
           shape == QTabBar::TriangularEast;
}

// Every tab on the bar at once (no scroll arrows), each long enough for its
// text: a cramped bar elides its texts ("Favorite Gr…").
void checkTabBar(QStringList *misfits, QTabBar *bar)
{
    for (QToolButton *arrow : bar->findChildren<QToolButton *>()) {
        if (arrow->isVisible()) {
            misfits->append(QStringLiteral("QTabBar %1: its tabs do not all fit, it scrolls").arg(bar->objectName()));
            break;
        }
    }
    const bool vertical = verticalTabs(bar->shape());
    QStyleOptionTab option;
    option.initFrom(bar);
    option.shape = bar->shape();
    const int frame = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, bar);
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = shownText(bar->tabText(i));
        const QRect tab = bar->tabRect(i);
        int length = bar->fontMetrics().horizontalAdvance(text) + frame;
        if (!bar->tabIcon(i).isNull())
            length += bar->iconSize().width() + 4;
        const QSize need = vertical ? QSize(0, length) : QSize(length, 0);
        checkRoom(misfits, bar, text, need, tab);
        if (!bar->rect().contains(tab))
            misfits->append(describe(bar, text, tab.size(), bar->rect()) + QStringLiteral(" (off the bar)"));
    }
}

// Every visible text widget of the window as it is shown now.
QStringList misfitsOf(QWidget *window)
{
    QStringList misfits;
    const auto visible = [window](QWidget *widget) { return widget->isVisibleTo(window) && widget->width() > 0; };
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (visible(label))
            checkLabel(&misfits, label);
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (visible(button))
            checkButton(&misfits, button);
    }
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>()) {
        if (!visible(box))
            continue;
        QLineEdit *edit = box->findChild<QLineEdit *>();
        for (const QString &text : spinTexts(box))
            checkLineEditText(&misfits, edit, box, text, true);
    }
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        if (!visible(edit) || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) ||
            qobject_cast<QComboBox *>(edit->parentWidget()))
            continue;
        // A field held to a width by its form must show its value whole; one
        // that grows with the window scrolls a long value (a path) as usual.
        const bool heldToWidth = edit->maximumWidth() < QWIDGETSIZE_MAX;
        checkLineEditText(&misfits, edit, edit, edit->displayText(), heldToWidth);
    }
    for (QComboBox *combo : window->findChildren<QComboBox *>()) {
        if (visible(combo))
            checkCombo(&misfits, combo);
    }
    for (QTabBar *bar : window->findChildren<QTabBar *>()) {
        if (visible(bar))
            checkTabBar(&misfits, bar);
    }
    return misfits;
}

void keepPicture(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TESSIV_GRAB_DIR");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The window's misfits on each page of each of its tab widgets and stacks.
QStringList misfitsOnEveryPage(QWidget *window, const QString &name)
{
    QStringList misfits = misfitsOf(window);
    keepPicture(window, name);
    const auto walk = [&](auto *pages) {
        const int current = pages->currentIndex();
        for (int i = 0; i < pages->count(); ++i) {
            if (i == current)
                continue;
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            misfits << misfitsOf(window);
            keepPicture(window, name + QStringLiteral("-page%1").arg(i));
        }
        pages->setCurrentIndex(current);
    };
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
        walk(tabs);
    for (QStackedWidget *stack : window->findChildren<QStackedWidget *>()) {
        if (!qobject_cast<QTabWidget *>(stack->parentWidget()))
            walk(stack);
    }
    misfits.removeDuplicates();
    return misfits;
}

siteInfo lobbyUnit()
{
    siteInfo site{};
    siteSetText(site.name, "Lobby DVR");
    siteSetText(site.model, "KY-16CH");
    siteSetText(site.mac, "00:1a:2b:3c:4d:5e");
    siteSetText(site.ip, "192.168.100.200");
    siteSetText(site.id, "admin");
    siteSetText(site.pw, "1234");
    site.port = 37187;
    site.camera = 16;
    site.type = KY_UNIT_TYPE_NVR;
    site.recStart = 1709200800;
    site.recEnd = 1709287200;
    return site;
}

} // namespace

Q_DECLARE_METATYPE(DialogMaker)

class TestDialogTextFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void textsFit_data();
    void textsFit();
    void importBoxesFit();
    void sideDockTabsShowWhole();

private:
    QTemporaryDir m_home;
    std::unique_ptr<KYAccountManager> m_accounts;
    std::unique_ptr<KYSoftwareOptions> m_options;
    siteInfo m_site = lobbyUnit();
    backupInfo m_entry;
};

void TestDialogTextFit::initTestCase()
{
    QVERIFY(m_home.isValid());
    QTemporaryDir noTemplate;
    m_accounts = std::make_unique<KYAccountManager>(m_home.path(), noTemplate.path());
    m_accounts->currentUserName = QStringLiteral("admin");
    g_accountManager = m_accounts.get();
    m_options = std::make_unique<KYSoftwareOptions>();
    m_options->setUserDataFolder(m_home.path());
    QVERIFY(m_options->loadOptions());
}

void TestDialogTextFit::cleanupTestCase()
{
    g_accountManager = nullptr;
}

void TestDialogTextFit::textsFit_data()
{
    QTest::addColumn<DialogMaker>("make");
    siteInfo *site = &m_site;
    const auto add = [](const char *name, DialogMaker make) { QTest::newRow(name) << make; };

    // Set-up.
    add("site information", [site] {
        auto dialog = std::make_unique<KYSiteInfo>();
        dialog->setSiteInfo(site);
        return dialog;
    });
    add("site edit", [site] {
        auto dialog = std::make_unique<KYSiteEdit>();
        dialog->setSiteInfo(site);
        return dialog;
    });
    add("site add", [] {
        DiscoverySettings settings;
        settings.broadcastAddress = QStringLiteral("127.0.0.1");
        settings.port = 9;
        settings.listenPort = 0;
        const unsigned char mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
        auto dialog = std::make_unique<KYSiteAdd>(mac, settings);
        dialog->siteName = QStringLiteral("Lobby DVR");
        dialog->ip = QStringLiteral("192.168.100.200");
        dialog->mask = QStringLiteral("255.255.255.0");
        dialog->gateway = QStringLiteral("192.168.100.1");
        dialog->port = 37187;
        dialog->setFields();
        return dialog;
    });
    add("site list set-up", [] { return std::make_unique<KYSiteSetup>(); });
    add("folder name", [] { return std::make_unique<KYFolderName>(QStringLiteral("Main Building")); });
    add("account set-up", [] {
        auto dialog = std::make_unique<KYSystemSetup>();
        dialog->loadAccounts();
        return dialog;
    });
    add("password change", [] { return std::make_unique<KYChangePassword>(); });

    // Download.
    add("download", [site] {
        auto dialog = std::make_unique<KYBackupUtility>(site, QStringLiteral("M/d/yyyy"),
                                                        QStringLiteral("h:mm:ss AP"), false, nullptr, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        return dialog;
    });
    backupInfo *entry = &m_entry;
    add("schedule entry", [site, entry] {
        auto dialog = std::make_unique<KYBackupUtility>(site, QStringLiteral("M/d/yyyy"),
                                                        QStringLiteral("h:mm:ss AP"), true, entry, nullptr);
        // The unit target shows the writer combo and the Eject button.
        dialog->ui->radioButtonToUnit->click();
        return dialog;
    });
    add("schedule list", [] {
        return std::make_unique<KYScheduleBackup>(QStringLiteral("M/d/yyyy h:mm:ss AP"), QStringLiteral("M/d/yyyy"),
                                                  QStringLiteral("h:mm:ss AP"));
    });

    // Options and configuration transfer.
    KYSoftwareOptions *options = m_options.get();
    add("options", [options] { return std::make_unique<KYSoftwareOptionsDialog>(options); });
    add("export", [] { return std::make_unique<KYExportConf>(); });
    KYAccountManager *accounts = m_accounts.get();
    add("export to users", [accounts] { return std::make_unique<KYExportSiteConf>(nullptr, accounts); });
    add("import password", [] { return std::make_unique<KYImportPW>(); });
    add("import restart", [] { return std::make_unique<KYImportConf>(); });
    add("update check", [] { return std::make_unique<KYUpdate>(104014, 0, nullptr); });
    // Nothing answers the version query here: "No updates available.", then
    // the texts of the other answers.
    const auto answered = [] {
        auto dialog = std::make_unique<KYUpdate>(104014, 0, nullptr);
        dialog->startCheck(true);
        if (!QTest::qWaitFor([&] { return dialog->answered(); }, 20000))
            qWarning("the version check did not end");
        return dialog;
    };
    add("update check, no answer", answered);
    add("update check, up to date", [answered] {
        auto dialog = answered();
        // The failed check left its version at 0: an offer of 0 is no newer.
        dialog->slotGetVer(true, 0, 0);
        return dialog;
    });
    add("update check, newer version", [answered] {
        auto dialog = answered();
        dialog->slotGetVer(true, 104015, 0);
        return dialog;
    });

    // Maintenance: the unit does not answer; the forms show as they open.
    add("firmware upgrade", [] { return std::make_unique<KYWGUpgradeDialog>(false); });
    add("nvr upgrade", [site] { return std::make_unique<KywgNvrUpgrade>(site); });
    add("nvr set-up menu", [site] { return std::make_unique<KYNvrChannel>(site); });
}

void TestDialogTextFit::textsFit()
{
    QFETCH(DialogMaker, make);
    ModalBoxes boxes;
    std::unique_ptr<QWidget> dialog = make();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList misfits =
        misfitsOnEveryPage(dialog.get(), QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1Char('\n'))));
}

// The boxes of the import: a folder that is no export, and the question
// before a one-time import.
void TestDialogTextFit::importBoxesFit()
{
    QStringList misfits;
    int seen = 0;
    ModalExpectation expectation;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        misfits << misfitsOnEveryPage(box, QStringLiteral("import-box%1").arg(++seen));
        box->reject();
    });
    look.start();
    QTemporaryDir notAnExport;
    KYImportPW password;
    QVERIFY(!password.checkImportFolder(notAnExport.path()));
    KYImportConf import;
    QVERIFY(!import.loadImportFiles(notAnExport.path(), QStringLiteral("admin"), true));
    QCOMPARE(seen, 2);
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1Char('\n'))));
}

// The Full arrangement in a window as high as a 1280 x 800 screen leaves
// it, with the bottom docks pulled up: the side tabs ("Site List", "Favorite
// Group", ...; "Image Control", ...) show their texts whole beside them, on
// the left with the right docks closed and on the right with the left ones
// closed (each side's own docks then decide how short the area may be).
void TestDialogTextFit::sideDockTabsShowWhole()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(writeAccountFile(QDir::homePath(), QStringLiteral("admin"), QString(), QStringLiteral("0")));
    QVERIFY(writeOptionsWithoutSubWindow(QDir::homePath(), QStringLiteral("admin")));
    KYAccountManager accounts(QDir::homePath(), QDir::homePath());
    accounts.currentUser = 0;
    accounts.currentUserName = QStringLiteral("admin");
    g_accountManager = &accounts;
    {
        MainWindow window;
        window.show();
        QTRY_VERIFY(window.initMainDone);
        Ui_MainWindow *ui = window.ui;
        const QList<QDockWidget *> left{ui->dockRSite, ui->dockFSite, ui->dockMap};
        const QList<QDockWidget *> right{ui->dockColorControl, ui->dockPTZ, ui->dockAlarmOutControl};
        QStringList misfits;
        for (const auto &[shown, closed, side] :
             {std::tuple{left, right, "left"}, std::tuple{right, left, "right"}}) {
            window.complexLayout();
            for (QDockWidget *dock : closed)
                dock->hide();
            window.resize(kScreenWidth, kWindowHeight);
            window.resizeDocks({ui->dockStatusView, ui->dockPlayback}, {kTallBottomDocks, kTallBottomDocks},
                               Qt::Vertical);
            QTest::qWait(100);
            // The bar of the side's tab group (the main window keeps unused bars too).
            QTabBar *sideBar = nullptr;
            for (QTabBar *bar : window.findChildren<QTabBar *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (bar->isVisible() && verticalTabs(bar->shape()) && bar->count() == shown.size() &&
                    bar->tabText(0) == shown.first()->windowTitle())
                    sideBar = bar;
            }
            QVERIFY2(sideBar, side);
            checkTabBar(&misfits, sideBar);
            keepPicture(&window, QStringLiteral("main-window-full-%1").arg(QLatin1String(side)));
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1Char('\n'))));
    }
    g_accountManager = m_accounts.get();
}

QTEST_MAIN(TestDialogTextFit)
#include "tst_dialogtextfit.moc"
