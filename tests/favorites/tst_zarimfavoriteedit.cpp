// The favourite group editor over a real store and a site registry whose
// units logged in to the emulator: the form, selecting, Add, Edit and
// Delete with their name checks, the order handed back after a real drag in
// the group list, the Duration filter, the name character rule, the entry
// lines, the Russian label sizes and hostile favourites files.
#include "favoritesites.h"
#include "tests/support/treedrag.h"

#include "client/favorites/zarimfavoritedisp.h"
#include "client/favorites/zarimfavoriteedit.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "tests/support/modalboxes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Fixed uuids let a test tell whether a group kept its identity through editing, whatever happened
// to its name or place.
const char kLobby[] = "{00000000-0000-4000-8000-0000000000a1}";
const char kYard[] = "{00000000-0000-4000-8000-0000000000a2}";
const char kDock[] = "{00000000-0000-4000-8000-0000000000a3}";

const QString kSameName = QStringLiteral("The same name already exists.\nPlease use another name.");
const QString kEnterName = QStringLiteral("Please enter the name.");

// An empty uuid describes an empty cell. Nothing is escaped for XML, here or in favorite(), so
// arguments must not contain quotes, ampersands or angle brackets.
QByteArray disp(const QString &uuid, int channel)
{
    return "<disp uuid=\"" + uuid.toUtf8() + "\" channel=\"" + QByteArray::number(channel) + "\"/>";
}

// The numbers are passed as text so that a test can write a div no layout has, such as 5 or 65.
// The default duration of 7 differs from the form's 5, which shows whether a value came from the
// file.
QByteArray favorite(const QByteArray &name, const char *uuid, const QByteArray &div, const QByteArray &entries,
                    const QByteArray &seq = "1", const QByteArray &duration = "7")
{
    return "<favorite div=\"" + div + "\" name=\"" + name + "\" uuid=\"" + uuid + "\" seq=\"" + seq +
           "\" duration=\"" + duration + "\">" + entries + "</favorite>";
}

// Lobby: Front Door's four cameras; Yard: Warehouse camera 6 alone; Dock:
// Warehouse 1, empty, Front Door 3, empty.
QByteArray standardGroups()
{
    const QString front = FavoriteSites::frontDoor(), ware = FavoriteSites::warehouse();
    return favorite("Lobby", kLobby, "4", disp(front, 0) + disp(front, 1) + disp(front, 2) + disp(front, 3)) +
           favorite("Yard", kYard, "1", disp(ware, 5), "0", "12") +
           favorite("Dock", kDock, "4", disp(ware, 0) + disp({}, 0) + disp(front, 2) + disp({}, 0));
}

struct GroupsDeleter
{
    // Frees the groups as well as the list, because takeGroupList hands both over to the caller.
    void operator()(QList<favoriteInfo *> *list) const
    {
        for (favoriteInfo *group : *list)
            favoriteDeleteGroup(group);
        delete list;
    }
};
using TakenGroups = std::unique_ptr<QList<favoriteInfo *>, GroupsDeleter>;

QStringList namesOf(const QList<favoriteInfo *> &groups)
{
    QStringList out;
    for (const favoriteInfo *group : groups)
        out << siteText(group->name);
    return out;
}

// Gives the texts one level down: a group's entry lines, or a unit's camera lines.
QStringList linesOf(const QTreeWidgetItem *line)
{
    QStringList out;
    for (int i = 0; i < line->childCount(); ++i)
        out << line->child(i)->text(0);
    return out;
}

// The editor and its form's widgets.
struct Editor
{
    std::unique_ptr<ZarimFavoriteEdit> dialog;
    QTreeWidget *sites = nullptr;
    QTreeWidget *groups = nullptr;
    QLineEdit *name = nullptr;
    QCheckBox *sequence = nullptr;
    QSpinBox *duration = nullptr;
    QPushButton *add = nullptr, *edit = nullptr, *del = nullptr, *clear = nullptr, *clearAll = nullptr;
    QDialogButtonBox *buttons = nullptr;
    ZarimFavoriteDisp *preview = nullptr;

    template<typename T>
    T *part(const char *objectName) const
    {
        // Looks the widget up by object name and type, and gives null when either doesn't match;
        // renaming a widget in the form breaks the pointers set in open().
        return dialog->findChild<T *>(QLatin1String(objectName));
    }
    QTreeWidgetItem *line(int i) const { return groups->topLevelItem(i); }
    // Goes through the real button, so the dialog itself decides between Accepted and Rejected.
    void ok() const { buttons->button(QDialogButtonBox::Ok)->click(); }
    // Types the name and leaves the field, as the operator does before Add.
    void typeName(const QString &text) const
    {
        name->setFocus();
        // With the old text selected, the first key replaces it. An empty text has no keys to
        // send, so the Delete key has to remove the selection instead.
        name->selectAll();
        if (text.isEmpty())
            QTest::keyClick(name, Qt::Key_Delete);
        else
            QTest::keyClicks(name, text);
        // Taking the focus away ends the editing of the name, and that is when its characters are
        // checked.
        duration->setFocus();
    }
    // The groups now belong to the result and the dialog's own list is empty, so call this once
    // and keep the result for as long as its groups are read.
    TakenGroups taken() const { return TakenGroups(new QList<favoriteInfo *>(dialog->takeGroupList())); }
};

} // namespace

class TestZarimFavoriteEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formAndPreviewPlacement();
    void russianLabelSizes();
    void clickOnEntrySelectsItsGroup();
    void addNames_data();
    void addNames();
    void editNames();
    void addEditAndDelete();
    void draggedOrderIsStored();
    void deletingEveryGroupStoresAnEmptyList();
    void emptyCellsAreStored();
    void okWithoutChangeAndUnknownGroup();
    void durationFilter();
    void forbiddenCharactersAreRemoved();
    void entryLines();
    void hostileFavoritesFile();

private:
    // A new editor over the store loaded from `groups` (favoritesite.xml
    // content inside the root element), shown and active.
    Editor open(const QByteArray &groups);

    QTemporaryDir m_dir;
    FavoriteSites m_sites;
    std::unique_ptr<KYFavoriteManager> m_store;
};

void TestZarimFavoriteEdit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString error = m_sites.start(m_dir.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestZarimFavoriteEdit::cleanupTestCase()
{
    // The store was given the address of the registry's site list, so it goes before the sites
    // stop.
    m_store.reset();
    m_sites.stop();
}

// Each call rewrites the same file and builds a new store from it, so a test starts from the
// groups it names and not from what an earlier one left.
Editor TestZarimFavoriteEdit::open(const QByteArray &groups)
{
    const QString path = m_dir.filePath(QStringLiteral("favoritesite.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><favoriteList>" + groups + "</favoriteList>");
    file.close();
    m_store = std::make_unique<KYFavoriteManager>();
    m_store->setFilePath(path);
    m_store->setSiteList(&m_sites.registry.sites());
    m_store->loadXMLFile();

    Editor e;
    e.dialog = std::make_unique<ZarimFavoriteEdit>(&m_sites.registry, m_store.get(), nullptr);
    e.sites = e.part<QTreeWidget>("treeRSite");
    e.groups = e.part<QTreeWidget>("treeFSite");
    e.name = e.part<QLineEdit>("editName");
    e.sequence = e.part<QCheckBox>("checkSeq");
    e.duration = e.part<QSpinBox>("spinDuration");
    e.add = e.part<QPushButton>("butAdd");
    e.edit = e.part<QPushButton>("butEdit");
    e.del = e.part<QPushButton>("butDel");
    e.clear = e.part<QPushButton>("butClear");
    e.clearAll = e.part<QPushButton>("butClearAll");
    e.buttons = e.part<QDialogButtonBox>("buttonBox");
    e.preview = e.dialog->preview();
    e.dialog->move(0, 0);
    e.dialog->show();
    // Key presses and focus changes need an active window. If it doesn't become active there is
    // just a warning, and checks of the focus may then fail.
    e.dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(e.dialog.get()))
        qWarning("editor not active");
    return e;
}

void TestZarimFavoriteEdit::formAndPreviewPlacement()
{
    const QString frontDoor = FavoriteSites::frontDoor();
    // Built without a store and not shown, to look at the preview before the first show event.
    std::unique_ptr<ZarimFavoriteEdit> hidden(new ZarimFavoriteEdit(&m_sites.registry, nullptr, nullptr));
    QVERIFY(hidden->preview()->isHidden()); // placed and shown on the first show
    hidden.reset();

    Editor e = open(standardGroups());
    QCOMPARE(e.dialog->objectName(), QStringLiteral("ZarimFavoriteEdit"));
    QCOMPARE(e.dialog->windowTitle(), QStringLiteral("Favorite Group Setup"));
    QCOMPARE(e.dialog->minimumSize(), QSize(1069, 475));
    // The 13 buttons carry the number of cells in their names, one for each layout of the preview.
    for (const char *name : {"groupBox", "favoriteGroupBox", "groupBox_2", "label", "label_2", "label_3", "but1",
                             "but4", "but8", "but9", "but10", "but13", "but16", "but25", "but30", "but32", "but36",
                             "but49", "but64"})
        QVERIFY2(e.dialog->findChild<QWidget *>(QLatin1String(name)), name);
    // No group is selected at the start, so there is nothing to edit or delete and only Add can be
    // used.
    QVERIFY(e.add->isEnabled());
    QVERIFY(!e.edit->isEnabled() && !e.del->isEnabled());
    QVERIFY(e.sequence->isChecked());
    QCOMPARE(e.duration->value(), 5);
    QCOMPARE(e.duration->minimum(), 3);
    QCOMPARE(e.duration->maximum(), 65535);
    QCOMPARE(e.sites->dragDropMode(), QAbstractItemView::DragOnly);
    QCOMPARE(e.groups->dragDropMode(), QAbstractItemView::InternalMove);

    // The site tree: units under folders, camera lines only under units that answered.
    QTreeWidgetItem *front = FavoriteSites::unitLine(e.sites, frontDoor);
    QVERIFY(front);
    QCOMPARE(linesOf(front), QStringList({"Gate", "Hall", "Yard", "Dock"}));
    QCOMPARE(front->child(2)->data(0, KY_ITEM_ROLE_CHANNEL).toInt(), 2);
    QCOMPARE(FavoriteSites::unitLine(e.sites, FavoriteSites::shed())->childCount(), 0);
    // Folder lines cannot be dragged, only the units and cameras below them.
    QVERIFY(!(front->parent()->flags() & Qt::ItemIsDragEnabled));

    // The group list: the store's groups with their entry lines.
    QCOMPARE(e.groups->topLevelItemCount(), 3);
    QCOMPARE(e.line(0)->text(0), QStringLiteral("Lobby"));
    QCOMPARE(e.line(0)->data(0, KY_ITEM_ROLE_UUID).toString(), QLatin1String(kLobby));
    // The flags are compared whole. Without Qt::ItemIsDropEnabled a group line takes no other line
    // as its child, which keeps the list flat while groups are dragged.
    QCOMPARE(e.line(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    // Entry lines count from 1, and so do unnamed cameras: position 0 with channel 5 reads
    // 1:Warehouse[CAM6].
    QCOMPARE(linesOf(e.line(1)), QStringList({"1:Warehouse[CAM6]"}));
    QCOMPARE(e.dialog->groupList().size(), 3);

    // The preview over the space above the group's fields, 16 empty cells.
    auto *box = e.part<QGroupBox>("favoriteGroupBox");
    // Evaluated anew at each call, as the box moves with the window. The preview starts at y = 23
    // and ends 33 pixels above the box: with the box at y = 400 it is 400 - 56 = 344 high and
    // reaches to 367.
    const auto expected = [&] {
        return QRect(box->x(), 23, box->width(), box->y() - 56);
    };
    QVERIFY(e.preview->isVisible());
    QCOMPARE(e.preview->geometry(), expected());
    QCOMPARE(e.preview->division(), 16);
    QCOMPARE(e.preview->selected(), -1);
    e.dialog->resize(e.dialog->width() + 120, e.dialog->height() + 90);
    // Retried, because the new geometry may arrive with later events and not within resize().
    QTRY_COMPARE(e.preview->geometry(), expected());
    QVERIFY(e.preview->height() > 200);
}

void TestZarimFavoriteEdit::russianLabelSizes()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    const QString russian = folder + QStringLiteral("/tessiv_ru.qm");
    QVERIFY(QDir().mkpath(folder));
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{russian};
    {
        QFile file(russian);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    {
        ZarimFavoriteEdit editor(&m_sites.registry, nullptr, nullptr);
        for (const char *name : {"butAdd", "butDel", "butEdit"})
            QCOMPARE(editor.findChild<QWidget *>(QLatin1String(name))->minimumSize(), QSize(90, 23));
        for (const char *name : {"butClear", "butClearAll"})
            QCOMPARE(editor.findChild<QWidget *>(QLatin1String(name))->minimumSize(), QSize(120, 23));
    }
    // Editors built from here on don't find the file and keep the form's own sizes; the later
    // removal in the destructor then has nothing left to do.
    QVERIFY(QFile::remove(russian));
    ZarimFavoriteEdit editor(&m_sites.registry, nullptr, nullptr);
    QCOMPARE(editor.findChild<QWidget *>(QStringLiteral("butAdd"))->minimumSize(), QSize(75, 0));
    QCOMPARE(editor.findChild<QWidget *>(QStringLiteral("butClear"))->minimumSize(), QSize(80, 25));
}

void TestZarimFavoriteEdit::clickOnEntrySelectsItsGroup()
{
    Editor e = open(standardGroups());
    QTreeWidgetItem *entry = e.line(2)->child(2);
    QCOMPARE(entry->text(0), QStringLiteral("3:Front Door[Yard]"));
    // Brings the line into view and opens its group if needed; otherwise its rectangle could be
    // empty or lie outside the viewport and the click would miss.
    e.groups->scrollToItem(entry);
    QTest::mouseClick(e.groups->viewport(), Qt::LeftButton, Qt::NoModifier, e.groups->visualItemRect(entry).center());
    // The group is found from the entry's parent, and the selection isn't moved up to the group
    // line.
    QCOMPARE(e.groups->currentItem(), entry); // the entry line stays current
    QCOMPARE(e.name->text(), QStringLiteral("Dock"));
    QVERIFY(e.sequence->isChecked());
    QCOMPARE(e.duration->value(), 7);
    QVERIFY(e.edit->isEnabled() && e.del->isEnabled());
    QCOMPARE(e.preview->division(), 4);
    QCOMPARE(e.preview->cell(0).text, QStringLiteral("Warehouse\nCAM1"));
    QVERIFY(e.preview->cell(1).text.isEmpty());
    QCOMPARE(e.preview->cell(2).text, QStringLiteral("Front Door\nYard"));

    // Another group replaces the fields and the cells without asking.
    e.groups->setCurrentItem(e.line(1));
    QCOMPARE(e.name->text(), QStringLiteral("Yard"));
    QVERIFY(!e.sequence->isChecked());
    QCOMPARE(e.duration->value(), 12);
    QCOMPARE(e.preview->division(), 1);
    QCOMPARE(e.preview->cell(0).text, QStringLiteral("Warehouse\nCAM6"));
}

// Names are compared as typed: letter case counts, spaces are not trimmed, and three spaces are a
// name. Only an empty field asks for one.
void TestZarimFavoriteEdit::addNames_data()
{
    const QByteArray long64 = QByteArray(63, 'n');
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning"); // empty: added
    QTest::newRow("a stored name") << "Lobby" << kSameName;
    QTest::newRow("other letter case") << "lobby" << QString();
    QTest::newRow("trailing space") << "Lobby " << QString();
    QTest::newRow("spaces only") << "   " << QString();
    QTest::newRow("empty") << "" << kEnterName;
    // Past the 63 bytes a name keeps, two names would be stored as one.
    QTest::newRow("same when cut") << QString::fromLatin1(long64 + "1") << kSameName;
    QTest::newRow("different when cut") << QString::fromLatin1(QByteArray(62, 'n') + "x1") << QString();
}

void TestZarimFavoriteEdit::addNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    const QByteArray long64 = QByteArray(63, 'n') + "2";
    Editor e = open(standardGroups() + favorite(long64, "{00000000-0000-4000-8000-0000000000a4}", "1", disp({}, 0)));
    // Makes sure the store did cut the name of 64 bytes, as the two long rows depend on it.
    QCOMPARE(siteText(m_store->groups().last()->name).size(), 63);
    // Has to exist before the click, because a modal box holds up click() until it is closed.
    ModalBoxes boxes;
    e.typeName(typed);
    e.add->click();
    if (warning.isEmpty()) {
        QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        QCOMPARE(e.groups->topLevelItemCount(), 5);
        // The new line shows the cut name, not the typed one, so the list matches what will be
        // stored.
        QCOMPARE(e.line(4)->text(0).toUtf8(), typed.toUtf8().left(63));
        return;
    }
    QCOMPARE(boxes.texts(), QStringList{warning});
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Dravik Lumoran Tessiv Pro"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QVERIFY(boxes.seen[0].hasParent);
    QCOMPARE(e.groups->topLevelItemCount(), 4);
    QCOMPARE(e.name->text(), typed); // nothing changes
    // Retried, since the focus may return to the name only after the click has been handled.
    QTRY_COMPARE(e.dialog->focusWidget(), e.name);
}

void TestZarimFavoriteEdit::editNames()
{
    Editor e = open(standardGroups());
    ModalBoxes boxes;
    // Its own name: accepted.
    e.groups->setCurrentItem(e.line(0));
    e.edit->click();
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(e.line(0)->text(0), QStringLiteral("Lobby"));
    // Another group's name: refused.
    e.groups->setCurrentItem(e.line(0));
    e.typeName(QStringLiteral("Dock"));
    e.edit->click();
    QCOMPARE(boxes.texts(), QStringList{kSameName});
    QCOMPARE(e.line(0)->text(0), QStringLiteral("Lobby"));
    // A name just added is taken too.
    e.groups->setCurrentItem(nullptr);
    e.typeName(QStringLiteral("Gate"));
    e.add->click();
    e.groups->setCurrentItem(e.line(1));
    e.typeName(QStringLiteral("Gate"));
    e.edit->click();
    // The list of boxes grows over the whole test: one for Dock, one for Gate, and none for the
    // edits and the Add that were accepted.
    QCOMPARE(boxes.texts(), QStringList({kSameName, kSameName}));
    QCOMPARE(e.line(1)->text(0), QStringLiteral("Yard"));
}

void TestZarimFavoriteEdit::addEditAndDelete()
{
    const QString front = FavoriteSites::frontDoor(), ware = FavoriteSites::warehouse();
    Editor e = open(standardGroups());
    // Add: the cameras dropped on the preview, the fields, a new uuid.
    e.part<QPushButton>("but4")->click();
    QCOMPARE(e.preview->division(), 4);
    // Warehouse has 16 cameras, but only the four shown cells are filled, which gives the four
    // entry lines checked below.
    dragTreeLine(e.sites, FavoriteSites::unitLine(e.sites, ware), e.preview, {e.preview->cell(0).rect.center()});
    e.typeName(QStringLiteral("Gates"));
    e.sequence->setChecked(false);
    e.duration->setValue(40);
    e.add->click();
    QCOMPARE(e.groups->topLevelItemCount(), 4);
    QTreeWidgetItem *added = e.line(3);
    const QString uuid = added->data(0, KY_ITEM_ROLE_UUID).toString();
    // Braces around lower-case hex groups of 8, 4, 4, 4 and 12 digits, the text form
    // QUuid::toString() gives.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$")).match(uuid).hasMatch(),
             qPrintable(uuid));
    QCOMPARE(added->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    QCOMPARE(linesOf(added), QStringList({"1:Warehouse[CAM1]", "2:Warehouse[CAM2]", "3:Warehouse[CAM3]",
                                          "4:Warehouse[CAM4]"}));
    // The editor is reset: no group, empty cells, the form's values.
    QVERIFY(e.name->text().isEmpty());
    QVERIFY(e.sequence->isChecked());
    QCOMPARE(e.duration->value(), 5);
    QVERIFY(!e.edit->isEnabled() && !e.del->isEnabled());
    QVERIFY(!e.groups->currentItem());
    // The division survives the reset while the cells are emptied, so the next group starts with
    // the layout last chosen.
    QCOMPARE(e.preview->division(), 4);
    QVERIFY(e.preview->cell(0).text.isEmpty());

    // Edit: Lobby gets a new name and one camera; its uuid and place stay.
    e.groups->setCurrentItem(e.line(0)->child(1));
    e.part<QPushButton>("but1")->click();
    // A smaller division keeps the hidden cells, so Lobby's other cameras are still held after
    // but1; clearAll drops those as well.
    e.preview->clearAll();
    dragTreeLine(e.sites, FavoriteSites::unitLine(e.sites, front)->child(3), e.preview,
                 {e.preview->cell(0).rect.center()});
    e.typeName(QStringLiteral("Lobby West"));
    e.edit->click();
    QCOMPARE(e.line(0)->text(0), QStringLiteral("Lobby West"));
    QCOMPARE(e.line(0)->data(0, KY_ITEM_ROLE_UUID).toString(), QLatin1String(kLobby));
    QCOMPARE(linesOf(e.line(0)), QStringList{"1:Front Door[Dock]"});

    // Delete: Yard goes.
    e.groups->setCurrentItem(e.line(1));
    e.del->click();
    QCOMPARE(e.groups->topLevelItemCount(), 3);
    QVERIFY(!e.groups->currentItem());

    e.ok();
    // Accepted tells the caller that there is a changed list to take.
    QCOMPARE(e.dialog->result(), int(QDialog::Accepted));
    const TakenGroups groups = e.taken();
    // Taking the list empties the dialog's own, so the groups have one owner, here the
    // TakenGroups.
    QVERIFY(e.dialog->groupList().isEmpty());
    QCOMPARE(namesOf(*groups), QStringList({"Lobby West", "Dock", "Gates"}));
    const favoriteInfo *lobby = groups->at(0);
    QCOMPARE(siteText(lobby->uuid), QLatin1String(kLobby));
    QCOMPARE(lobby->div, 1);
    QCOMPARE(siteText(lobby->entries[0].uuid), front);
    QCOMPARE(lobby->entries[0].channel, 3);
    QVERIFY(!lobby->item);
    const favoriteInfo *gates = groups->at(2);
    QCOMPARE(siteText(gates->uuid), uuid);
    // An unchecked sequence box is stored as 0 in a one-byte field.
    QCOMPARE(gates->seq, uint8_t(0));
    QCOMPARE(gates->duration, 40);
    QCOMPARE(gates->div, 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(siteText(gates->entries[i].uuid), ware);
        QCOMPARE(gates->entries[i].channel, i);
    }
    // Untouched groups come back as they were.
    QCOMPARE(groups->at(1)->duration, 7);
    QCOMPARE(siteText(groups->at(1)->entries[2].uuid), front);
}

void TestZarimFavoriteEdit::draggedOrderIsStored()
{
    Editor e = open(standardGroups());
    // Dock above Lobby.
    const QRect lobby = e.groups->visualItemRect(e.line(0));
    // Released just below the top edge of Lobby's line, which the view reads as above it. The
    // order is then Dock, Lobby, Yard.
    dragTreeLine(e.groups, e.line(2), e.groups->viewport(), {lobby.center(), lobby.topLeft() + QPoint(20, 2)});
    QCOMPARE(e.groups->topLevelItemCount(), 3);
    QCOMPARE(e.line(0)->text(0), QStringLiteral("Dock"));
    QCOMPARE(e.line(0)->childCount(), 4); // with its entry lines
    // A group line dropped onto another group's line or among its entry
    // lines does not go into that group.
    const QRect yard = e.groups->visualItemRect(e.line(2));
    dragTreeLine(e.groups, e.line(1), e.groups->viewport(), {yard.center() + QPoint(0, 1)});
    QCOMPARE(e.line(1)->text(0), QStringLiteral("Yard"));
    // Moved lines come back collapsed; Yard stayed, with its entry line shown.
    const QRect entry = e.groups->visualItemRect(e.line(1)->child(0));
    // A line inside a collapsed group has an empty rectangle, and the drag would have no point to
    // go to.
    QVERIFY(!entry.isEmpty());
    dragTreeLine(e.groups, e.line(2), e.groups->viewport(), {entry.center(), entry.topLeft() + QPoint(30, 1)});
    QCOMPARE(e.groups->topLevelItemCount(), 3);
    // Looked up by name, because where the last drag puts Lobby isn't fixed here. What counts is
    // that there are still three groups and each kept its own entries.
    const QHash<QString, int> entries{{"Lobby", 4}, {"Yard", 1}, {"Dock", 4}};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(e.line(i)->childCount(), entries.value(e.line(i)->text(0)));
    // Entry lines cannot be dragged.
    QVERIFY(!(e.line(0)->child(0)->flags() & Qt::ItemIsDragEnabled));

    // Dragging alone changed nothing to store: a selection does.
    e.groups->setCurrentItem(e.line(1));
    e.ok();
    QCOMPARE(e.dialog->result(), int(QDialog::Accepted));
    QStringList expected;
    // The expected order is read from the tree, which still has its lines after OK. The list
    // handed back has to follow it and not the order of the file.
    for (int i = 0; i < 3; ++i)
        expected << e.line(i)->text(0);
    QCOMPARE(expected.first(), QStringLiteral("Dock"));
    QCOMPARE(namesOf(*e.taken()), expected);
}

void TestZarimFavoriteEdit::deletingEveryGroupStoresAnEmptyList()
{
    Editor e = open(standardGroups());
    // A deletion leaves no current line, so the first one is selected again in each round.
    while (e.groups->topLevelItemCount()) {
        e.groups->setCurrentItem(e.line(0));
        e.del->click();
    }
    e.ok();
    // An empty list still counts as a change. Were it Rejected, as after OK without a change, the
    // caller could not tell that the groups are to go.
    QCOMPARE(e.dialog->result(), int(QDialog::Accepted));
    QVERIFY(e.taken()->isEmpty());
}

void TestZarimFavoriteEdit::emptyCellsAreStored()
{
    Editor e = open(QByteArray());
    QCOMPARE(e.groups->topLevelItemCount(), 0);
    e.part<QPushButton>("but9")->click();
    // Cell 4 is the middle of the 3 x 3 layout. With but4 it is hidden, being past the indexes 0
    // to 3, and with but9 it has to come back with its camera.
    dragTreeLine(e.sites, FavoriteSites::unitLine(e.sites, FavoriteSites::frontDoor())->child(0), e.preview,
                 {e.preview->cell(4).rect.center()});
    // Down and up again: the cells come back; only the shown ones are stored.
    e.part<QPushButton>("but4")->click();
    e.part<QPushButton>("but9")->click();
    e.typeName(QStringLiteral("Centre"));
    e.add->click();
    e.ok();
    const TakenGroups groups = e.taken();
    QCOMPARE(groups->size(), 1);
    QCOMPARE(groups->at(0)->div, 9);
    // All nine entries are stored, the empty ones too, since an entry's index is its cell; leaving
    // them out would move the camera to cell 0.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(siteText(groups->at(0)->entries[i].uuid), i == 4 ? FavoriteSites::frontDoor() : QString());
    QCOMPARE(linesOf(e.line(0)).at(4), QStringLiteral("5:Front Door[Gate]"));
    // An empty cell keeps its line, which shows its number alone.
    QCOMPARE(linesOf(e.line(0)).at(0), QStringLiteral("1"));
}

void TestZarimFavoriteEdit::okWithoutChangeAndUnknownGroup()
{
    Editor e = open(standardGroups());
    e.dialog->setCurrentGroup(QStringLiteral("{no-such-group}"));
    QVERIFY(!e.groups->currentItem());
    QVERIFY(!e.edit->isEnabled());
    e.ok();
    // With nothing selected or edited OK acts like Cancel, so the caller has no list to store.
    QCOMPARE(e.dialog->result(), int(QDialog::Rejected));
    QVERIFY(!e.dialog->isVisible());

    // The preselection of a known group counts as a change.
    Editor f = open(standardGroups());
    f.dialog->setCurrentGroup(QLatin1String(kYard));
    QCOMPARE(f.groups->currentItem(), f.line(1));
    QVERIFY(f.edit->isEnabled() && f.del->isEnabled());
    QCOMPARE(f.name->text(), QStringLiteral("Yard"));
    f.ok();
    // Accepted although no field was touched, and the caller gets all three groups, not just the
    // preselected one.
    QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(namesOf(*f.taken()), QStringList({"Lobby", "Yard", "Dock"}));
}

void TestZarimFavoriteEdit::durationFilter()
{
    Editor e = open(standardGroups());
    e.duration->setFocus();
    e.duration->selectAll();
    QTest::keyClicks(e.duration, QStringLiteral("12"));
    // The text is corrected after each key: 1 is below the minimum of 3 and becomes 3, then 2 is
    // added to it and gives 32. An emptied field becomes 3 too, while 4 is large enough to stay,
    // so 45 comes out as typed.
    QCOMPARE(e.duration->text(), QStringLiteral("32"));
    QCOMPARE(e.duration->value(), 32);
    e.duration->selectAll();
    QTest::keyClick(e.duration, Qt::Key_Backspace);
    QCOMPARE(e.duration->text(), QStringLiteral("3"));
    e.duration->selectAll();
    QTest::keyClicks(e.duration, QStringLiteral("45"));
    QCOMPARE(e.duration->value(), 45);
}

void TestZarimFavoriteEdit::forbiddenCharactersAreRemoved()
{
    Editor e = open(standardGroups());
    ModalBoxes boxes;
    // Slash, colon, comma and both quotes go, which leaves Gate1NorthA. One box covers them all,
    // and it opens when the field is left, not at each key.
    e.typeName(QStringLiteral("Gate/1:North,\"A\""));
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QStringLiteral("Site name cannot contain the following characters:\n \\ / : * ? \" "
                                                 "< > | , \n"));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Dravik Lumoran Tessiv Pro"));
    // Unlike the warnings about missing or repeated names, this one has no parent window.
    QVERIFY(!boxes.seen[0].hasParent);
    QCOMPARE(e.name->text(), QStringLiteral("Gate1NorthA"));
    QCOMPARE(e.name->cursorPosition(), e.name->text().size());
    QTRY_COMPARE(e.dialog->focusWidget(), e.name);
    e.add->click();
    // The cleaned name passes the check, so Add brings up no second box.
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(e.line(3)->text(0), QStringLiteral("Gate1NorthA"));

    // Return ends the editing too: one warning.
    e.name->setFocus();
    QTest::keyClicks(e.name, QStringLiteral("a|b"));
    // Return ends the editing, and so can the loss of focus to the warning itself. The wait
    // further down gives a second box time to appear before the count is checked again.
    QTest::keyClick(e.name, Qt::Key_Return);
    QTRY_COMPARE(boxes.seen.size(), 2);
    QCOMPARE(e.name->text(), QStringLiteral("ab"));
    QTest::qWait(100);
    QCOMPARE(boxes.seen.size(), 2);
}

void TestZarimFavoriteEdit::entryLines()
{
    const QString front = FavoriteSites::frontDoor();
    Editor e = open(QByteArray());
    // Braces clear the entries, so preset[2] stays an empty cell and the channels not set below
    // are 0.
    QVector<favoriteDisp> preset(4, favoriteDisp{});
    siteSetText(preset[0].uuid, front);
    // A unit listed but without camera lines (never answered), then a
    // channel past the unit's camera lines: empty brackets.
    siteSetText(preset[1].uuid, FavoriteSites::shed());
    siteSetText(preset[3].uuid, front);
    preset[3].channel = 9;
    // Fills the preview without choosing a stored group, so Edit stays off and the operator has to
    // name the group and use Add.
    e.dialog->setNewGroup(4, preset);
    QVERIFY(!e.edit->isEnabled());
    QCOMPARE(e.preview->division(), 4);
    e.typeName(QStringLiteral("Mixed"));
    e.add->click();
    // An added group shows empty brackets for a camera its unit has no line for. A group loaded
    // from the file differs: in hostileFavoritesFile such a channel reads CAM64.
    QCOMPARE(linesOf(e.line(0)), QStringList({"1:Front Door[Gate]", "2:Shed[]", "3", "4:Front Door[]"}));
}

void TestZarimFavoriteEdit::hostileFavoritesFile()
{
    const QString front = FavoriteSites::frontDoor();
    const QByteArray fiveEntries = disp(front, 0) + disp(front, 1) + disp(front, 2) + disp(front, 3) + disp(front, 0);
    QByteArray many;
    // Six entries more than the largest layout holds. The channel repeats 0 to 3, so the last
    // entry kept, 63, has channel 63 % 4 = 3, which is Dock.
    for (int i = 0; i < 70; ++i)
        many += disp(front, i % 4);
    const QByteArray longName = QByteArray(200, 'x');
    // 18 bytes, well below the limit of 63. A hex escape goes on as long as hex digits follow; the
    // spaces and the t end them here, so the literal needs no splitting.
    const QByteArray utf8Name = "\xd0\x92\xd1\x85\xd0\xbe\xd0\xb4 \xe6\x9d\xb1 \xc3\xa9t\xc3\xa9";
    Editor e = open(favorite("Five", "{h1}", "5", fiveEntries) + favorite("None", "{h2}", "0", disp(front, 1)) +
                    favorite("Huge", "{h3}", "65", many) + favorite("Far", "{h4}", "1", disp(front, 99)) +
                    favorite(longName, "{h5}", "1", disp(front, 0)) + favorite(utf8Name, "{h6}", "2", QByteArray()));
    QCOMPARE(e.groups->topLevelItemCount(), 6);

    // div 5: the 8-cell layout, its five entries and three empty cells.
    e.groups->setCurrentItem(e.line(0));
    // 5 is no layout, so the preview takes the next larger one; entries 0 to 4 fill it and the
    // last three cells are empty.
    QCOMPARE(e.preview->division(), 8);
    QCOMPARE(e.preview->cell(4).text, QStringLiteral("Front Door\nGate"));
    for (int i = 5; i < 8; ++i)
        QVERIFY(siteText(e.preview->cell(i).uuid).isEmpty());
    // div 0: one empty cell.
    e.groups->setCurrentItem(e.line(1));
    QCOMPARE(e.preview->division(), 1);
    // The file does give this group an entry, but with a div of 0 it isn't taken over.
    QVERIFY(siteText(e.preview->cell(0).uuid).isEmpty());
    // div 65: clamped to 64 entries.
    e.groups->setCurrentItem(e.line(2));
    QCOMPARE(e.preview->division(), 64);
    QCOMPARE(e.preview->cell(63).text, QStringLiteral("Front Door\nDock"));
    QCOMPARE(e.line(2)->childCount(), 64);
    // channel 99: clamped to 63, past the site's four cameras.
    e.groups->setCurrentItem(e.line(3));
    QCOMPARE(e.preview->cell(0).channel, 63);
    QCOMPARE(e.preview->cell(0).text, QStringLiteral("Front Door\nCAM64"));
    QCOMPARE(linesOf(e.line(3)), QStringList{"1:Front Door[CAM64]"});
    // Names: cut to 63 bytes; other scripts kept.
    e.groups->setCurrentItem(e.line(4));
    QCOMPARE(e.name->text(), QString(63, QLatin1Char('x')));
    e.groups->setCurrentItem(e.line(5));
    QCOMPARE(e.name->text().toUtf8(), utf8Name);

    // Edit stores the layout shown; untouched groups come back unchanged.
    e.groups->setCurrentItem(e.line(0));
    // The group came with div 5 and leaves with 8, the layout the form showed, and its entries
    // past the fifth are empty.
    e.edit->click();
    e.ok();
    const TakenGroups groups = e.taken();
    QCOMPARE(groups->size(), 6);
    QCOMPARE(groups->at(0)->div, 8);
    QCOMPARE(siteText(groups->at(0)->entries[4].uuid), front);
    QVERIFY(siteText(groups->at(0)->entries[7].uuid).isEmpty());
    // This group was selected and shown as one cell, yet it keeps its 0: looking at a group
    // doesn't write to it, only Edit does. The 64 and 63 below were already limited when the file
    // was loaded.
    QCOMPARE(groups->at(1)->div, 0);
    QCOMPARE(groups->at(2)->div, 64);
    QCOMPARE(groups->at(3)->entries[0].channel, 63);
    // Compared byte by byte with what went into the file, so no character was changed on the way
    // through the store and the editor.
    QCOMPARE(siteTextBytes(groups->at(5)->name), utf8Name);
}

QTEST_MAIN(TestZarimFavoriteEdit)
#include "tst_zarimfavoriteedit.moc"
