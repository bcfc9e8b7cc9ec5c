// The main window's launchers of the favourite group editor: the favourite
// dock's Add and Edit buttons and "Add Favorite Group" open it, an accepted
// list replaces the stored groups, and "Add" presets the current page.
#include "client/favorites/zarimfavoritedisp.h"
#include "client/favorites/zarimfavoriteedit.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/support/modalboxes.h"
#include "tests/support/sitelistfixture.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString kFront = QStringLiteral("{f0000000-0000-4000-8000-000000000001}");
const QString kYard = QStringLiteral("{f0000000-0000-4000-8000-000000000002}");

const QByteArray kGroups =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><favoriteList>"
    "<favorite div=\"1\" name=\"Gate only\" uuid=\"{00000000-0000-4000-8000-0000000000b1}\" seq=\"1\" duration=\"4\">"
    "<disp uuid=\"{f0000000-0000-4000-8000-000000000001}\" channel=\"0\"/></favorite>"
    "<favorite div=\"4\" name=\"Yard pair\" uuid=\"{00000000-0000-4000-8000-0000000000b2}\" seq=\"0\" duration=\"9\">"
    "<disp uuid=\"{f0000000-0000-4000-8000-000000000002}\" channel=\"1\"/><disp uuid=\"\" channel=\"0\"/>"
    "<disp uuid=\"{f0000000-0000-4000-8000-000000000002}\" channel=\"3\"/><disp uuid=\"\" channel=\"0\"/>"
    "</favorite></favoriteList>";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFavoriteLaunchers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void buttonsAndActionOpenTheEditor();
    void addNewWithoutAddStoresNothing();
    void editStartsOnTheCurrentGroup();
    void addNewPresetsTheCurrentPage_data();
    void addNewPresetsTheCurrentPage();

private:
    // Runs `trigger`, which must open the editor modally, and `inside` on it;
    // false when no editor came up or it outlived its launcher.
    bool withEditor(const std::function<void()> &trigger, const std::function<void(ZarimFavoriteEdit *)> &inside);
    static void press(ZarimFavoriteEdit *editor, QDialogButtonBox::StandardButton button)
    {
        editor->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button)->click();
    }
    VideoWindow *live() const { return g_videoWindows[VIDEO_WINDOW_MAIN]; }

    QTemporaryDir m_dir;
    QString m_favorites;
    std::unique_ptr<MainWindow> m_window;
};

void TestFavoriteLaunchers::init()
{
    QVERIFY(m_dir.isValid());
    const QString list = writeSiteList(
        m_dir.path(), {{QStringLiteral("Harbour"), siteUnitXml(kFront, QStringLiteral("Front Door"), 256, closedPort(), 4) +
                                                       siteUnitXml(kYard, QStringLiteral("Yard"), 256, closedPort(), 4)}});
    QVERIFY(!list.isEmpty());
    m_favorites = m_dir.filePath(QStringLiteral("favoritesite.xml"));
    QFile::remove(m_favorites);
    QFile file(m_favorites);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kGroups) == kGroups.size());
    file.close();

    m_window = std::make_unique<MainWindow>();
    m_window->siteManager->setSitePath(list);
    QVERIFY(m_window->siteManager->loadXML());
    m_window->favoriteManager->setFilePath(m_favorites);
    m_window->favoriteManager->setSiteList(&m_window->siteManager->sites());
    QVERIFY(m_window->favoriteManager->loadXMLFile());
    m_window->favoriteManager->fillTree(m_window->ui->treeFSite, false);
    QCOMPARE(m_window->ui->treeFSite->topLevelItemCount(), 2);
    // The main live window is the current one, as after a tile selection there.
    g_currentVideoWindow = live();
}

void TestFavoriteLaunchers::cleanup()
{
    m_window.reset();
}

bool TestFavoriteLaunchers::withEditor(const std::function<void()> &trigger,
                                       const std::function<void(ZarimFavoriteEdit *)> &inside)
{
    const bool seen = withModalDialog<ZarimFavoriteEdit>(trigger, [&](ZarimFavoriteEdit *editor) {
        QCOMPARE(editor->parentWidget(), m_window.get());
        inside(editor);
    });
    // The dialog is gone when its launcher returns.
    return seen && !m_window->findChild<ZarimFavoriteEdit *>();
}

void TestFavoriteLaunchers::buttonsAndActionOpenTheEditor()
{
    QVERIFY(withEditor([&] { m_window->ui->btnFSiteEdit->click(); }, [](ZarimFavoriteEdit *) {}));
    QVERIFY(withEditor([&] { m_window->ui->btnFSiteAddNew->click(); }, [](ZarimFavoriteEdit *) {}));
    QVERIFY(withEditor([&] { m_window->ui->actionAddFavoriteGroup->trigger(); }, [](ZarimFavoriteEdit *) {}));
    // Cancelled: the store and its file are as they were.
    QCOMPARE(readFile(m_favorites), kGroups);
}

void TestFavoriteLaunchers::addNewWithoutAddStoresNothing()
{
    const QList<favoriteInfo *> before = m_window->favoriteManager->groups();
    QVERIFY(withEditor([&] { m_window->addNewFavorite(); },
                       [](ZarimFavoriteEdit *editor) {
                           press(editor, QDialogButtonBox::Ok);
                           QCOMPARE(editor->result(), int(QDialog::Rejected));
                       }));
    QCOMPARE(m_window->favoriteManager->groups(), before);
    QCOMPARE(readFile(m_favorites), kGroups);
}

void TestFavoriteLaunchers::editStartsOnTheCurrentGroup()
{
    QTreeWidget *tree = m_window->ui->treeFSite;
    const QList<favoriteInfo *> before = m_window->favoriteManager->groups();
    // An entry line is current: its group is loaded.
    tree->setCurrentItem(tree->topLevelItem(1)->child(2));
    QVERIFY(withEditor([&] { m_window->ui->btnFSiteEdit->click(); },
                       [](ZarimFavoriteEdit *editor) {
                           QCOMPARE(editor->findChild<QLineEdit *>(QStringLiteral("editName"))->text(),
                                    QStringLiteral("Yard pair"));
                           QVERIFY(editor->findChild<QPushButton *>(QStringLiteral("butEdit"))->isEnabled());
                           QCOMPARE(editor->preview()->cell(2).text, QStringLiteral("Yard\nCAM4"));
                           press(editor, QDialogButtonBox::Ok);
                       }));
    // Stored although nothing changed: new records, the tree refilled, the file written.
    const QList<favoriteInfo *> after = m_window->favoriteManager->groups();
    QCOMPARE(after.size(), 2);
    QVERIFY(!before.contains(after[0]) && !before.contains(after[1]));
    QCOMPARE(siteText(after[1]->name), QStringLiteral("Yard pair"));
    QCOMPARE(after[1]->div, 4);
    QCOMPARE(after[1]->entries[2].channel, 3);
    QCOMPARE(after[1]->item, tree->topLevelItem(1));
    QCOMPARE(tree->topLevelItem(1)->text(1), QStringLiteral("Yard pair"));
    QCOMPARE(tree->topLevelItem(1)->child(0)->text(1), QStringLiteral("1:Yard[CAM2]"));
    const QByteArray saved = readFile(m_favorites);
    QVERIFY(saved.contains("name=\"Yard pair\""));
    QVERIFY(saved.contains("uuid=\"{00000000-0000-4000-8000-0000000000b2}\""));
}

void TestFavoriteLaunchers::addNewPresetsTheCurrentPage_data()
{
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("shown");    // tiles that show a camera (channel = tile % 4)
    QTest::addColumn<QList<int>>("expected"); // per entry: the channel, or -1 for an empty entry
    QTest::newRow("2x2, tiles 1 and 3") << 4 << 0 << QList<int>{0, 2} << QList<int>{0, -1, 2, -1};
    QTest::newRow("2x2, second page") << 4 << 6 << QList<int>{5, 7, 8} << QList<int>{-1, 1, -1, 3};
    QTest::newRow("1x1 on tile 9") << 1 << 9 << QList<int>{9} << QList<int>{1};
    // 3x3 from tile 63: the page wraps past the last tile and presets nothing.
    QTest::newRow("3x3 wrapping") << 9 << 63 << QList<int>{63, 0, 1} << QList<int>(9, -1);
}

void TestFavoriteLaunchers::addNewPresetsTheCurrentPage()
{
    QFETCH(int, division);
    QFETCH(int, current);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, expected);
    siteInfo *yard = m_window->siteManager->findSite(kYard);
    live()->setDivision(division, false, true);
    live()->current = current;
    for (int tile : shown)
        live()->canvasAt(tile)->setSite(yard, tile % 4);

    QVERIFY(withEditor([&] { m_window->ui->btnFSiteAddNew->click(); },
                       [&](ZarimFavoriteEdit *editor) {
                           ZarimFavoriteDisp *preview = editor->preview();
                           QCOMPARE(preview->division(), division);
                           for (int i = 0; i < division; ++i) {
                               const favoriteCell &cell = preview->cell(i);
                               if (expected[i] < 0) {
                                   QVERIFY2(!cell.uuid[0], qPrintable(QString::number(i)));
                                   continue;
                               }
                               QCOMPARE(siteText(cell.uuid), kYard);
                               QCOMPARE(cell.channel, expected[i]);
                               QCOMPARE(cell.text, QStringLiteral("Yard\nCAM%1").arg(expected[i] + 1));
                           }
                           QVERIFY(!editor->findChild<QPushButton *>(QStringLiteral("butEdit"))->isEnabled());
                           QVERIFY(editor->findChild<QLineEdit *>(QStringLiteral("editName"))->text().isEmpty());
                       }));
    QCOMPARE(readFile(m_favorites), kGroups);
}

QTEST_MAIN(TestFavoriteLaunchers)
#include "tst_favoritelaunchers.moc"
