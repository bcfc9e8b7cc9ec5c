/*
 * Edits favourite groups on private copies and leaves the result as a list for the caller. The
 * constructor copies the store's groups into m_groupList and ties each line of the group tree to
 * its copy through m_lineCopies. Selecting a line loads a second, separate copy into m_group, the
 * form and the preview; Add and Edit read the form back into m_group and put a fresh copy of it in
 * the list. OK sorts the list by the tree's lines before accepting, and takeGroupList then passes
 * ownership on. List, map and lines must change together, since the map holds plain pointers.
 */
#include "client/favorites/zarimfavoriteedit.h"

#include "client/favorites/zarimfavoritedisp.h"
#include "client/shell/settingsapplicationname.h"
#include "client/setup/kynamerule.h"
#include "client/shell/translationfiles.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "ui_zarimfavoriteedit.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QUuid>

#include <algorithm>

namespace {

// The group fields a new group starts with; Add and Edit take the form's.
constexpr uint8_t kInitialSequence = 1;
constexpr int kInitialDuration = 3;
// What the form shows after Add, Edit and Delete.
constexpr int kFormDuration = 5;
// The shortest dwell: a key that leaves less turns the field into this.
constexpr int kShortestDuration = 3;

// Preview placement over the space above the group's fields.
constexpr int kPreviewTop = 23;
// Taken off the group box's y position to get the preview's height, so it includes the 23 pixels
// above the preview.
constexpr int kPreviewBottomGap = 56;

// Minimum sizes that fit the longer Russian labels.
const QSize kRussianEditButton(90, 23);
const QSize kRussianClearButton(120, 23);

// A line of the site tree for a unit: under a folder, with this uuid.
QTreeWidgetItem *findUnitLine(QTreeWidget *tree, const QByteArray &uuid)
{
    // A line without a uuid reads as an empty string, so an empty key would match the first such
    // line instead of none.
    if (uuid.isEmpty())
        return nullptr;
    const QString key = QString::fromUtf8(uuid);
    // Looks exactly two levels deep, folders and their children; camera lines below the units are
    // not searched. The first match wins.
    for (int f = 0; f < tree->topLevelItemCount(); ++f) {
        QTreeWidgetItem *folder = tree->topLevelItem(f);
        for (int u = 0; u < folder->childCount(); ++u) {
            if (folder->child(u)->data(0, KY_ITEM_ROLE_UUID).toString() == key)
                return folder->child(u);
        }
    }
    return nullptr;
}

} // namespace

ZarimFavoriteEdit::ZarimFavoriteEdit(KYSiteManager *siteManager, KYFavoriteManager *favoriteManager,
                                     QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ZarimFavoriteEdit)
    , m_siteManager(siteManager)
{
    ui->setupUi(this);
    // Made like the store's groups, so favoriteDeleteGroup frees it.
    m_group = new favoriteInfo{};
    // The braces above leave the rest zero or null, so the group has no entry array until a line
    // is selected, setNewGroup runs or the preview is read back.
    m_group->seq = kInitialSequence;
    m_group->duration = kInitialDuration;

    if (russianTranslationPresent()) {
        for (QWidget *button : {ui->butAdd, ui->butDel, ui->butEdit})
            button->setMinimumSize(kRussianEditButton);
        for (QWidget *button : {ui->butClear, ui->butClearAll})
            button->setMinimumSize(kRussianClearButton);
    }
    // Comes after the minimum sizes, so that the dialog's size takes the wider buttons into
    // account.
    adjustSize();

    if (siteManager)
        siteManager->fillTree(ui->treeRSite, KY_FILL_TREE_CAMERAS);
    if (favoriteManager) {
        favoriteManager->fillTree(ui->treeFSite, true);
        // The store wrote line i for group i: each line keeps its own copy,
        // so even groups sharing a uuid (a hand-edited file) stay apart.
        const QList<favoriteInfo *> &groups = favoriteManager->groups();
        for (int i = 0; i < groups.size(); ++i) {
            favoriteInfo *copy = favoriteCopyGroup(*groups[i]);
            if (!copy)
                continue;
            m_groupList.append(copy);
            // topLevelItem gives null past the last line, so a copy without a line stays out of
            // the map.
            if (QTreeWidgetItem *line = ui->treeFSite->topLevelItem(i))
                m_lineCopies.insert(line, copy);
        }
    }

    m_preview = new ZarimFavoriteDisp(siteManager, this);
    m_preview->setSourceTree(ui->treeRSite);
    // An explicitly hidden child is not shown along with its parent, so the preview stays out of
    // sight until showEvent has placed it.
    m_preview->hide();
    // Lets eventFilter see the keys released in the duration field.
    ui->spinDuration->installEventFilter(this);

    const struct
    {
        QPushButton *button;
        void (ZarimFavoriteEdit::*slot)();
    } divisions[] = {{ui->but1, &ZarimFavoriteEdit::setDiv1},   {ui->but4, &ZarimFavoriteEdit::setDiv4},
                     {ui->but8, &ZarimFavoriteEdit::setDiv8},   {ui->but9, &ZarimFavoriteEdit::setDiv9},
                     {ui->but10, &ZarimFavoriteEdit::setDiv10}, {ui->but13, &ZarimFavoriteEdit::setDiv13},
                     {ui->but16, &ZarimFavoriteEdit::setDiv16}, {ui->but25, &ZarimFavoriteEdit::setDiv25},
                     {ui->but30, &ZarimFavoriteEdit::setDiv30}, {ui->but32, &ZarimFavoriteEdit::setDiv32},
                     {ui->but36, &ZarimFavoriteEdit::setDiv36}, {ui->but49, &ZarimFavoriteEdit::setDiv49},
                     {ui->but64, &ZarimFavoriteEdit::setDiv64}};
    // Each button is bound to its own slot through the table above; a new division needs a row
    // there and a slot.
    for (const auto &division : divisions)
        connect(division.button, &QPushButton::clicked, this, division.slot);
    connect(ui->butClear, &QPushButton::clicked, m_preview, &ZarimFavoriteDisp::clear);
    connect(ui->butClearAll, &QPushButton::clicked, m_preview, &ZarimFavoriteDisp::clearAll);
    connect(ui->butAdd, &QPushButton::clicked, this, &ZarimFavoriteEdit::addItem);
    connect(ui->butEdit, &QPushButton::clicked, this, &ZarimFavoriteEdit::editItem);
    connect(ui->butDel, &QPushButton::clicked, this, &ZarimFavoriteEdit::delItem);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ZarimFavoriteEdit::onOk);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(ui->editName, &QLineEdit::editingFinished, this, &ZarimFavoriteEdit::slotFinishedName);
    // Connected after both trees are filled, so changes of the current line during filling do not
    // reach treeItemSelected and m_modified is still false when the dialog opens.
    connect(ui->treeFSite, &QTreeWidget::currentItemChanged, this, &ZarimFavoriteEdit::treeItemSelected);
}

ZarimFavoriteEdit::~ZarimFavoriteEdit()
{
    // Frees what the dialog still owns. After takeGroupList the list is empty, so groups handed to
    // the caller are not freed here.
    releaseGroupList();
    favoriteDeleteGroup(m_group);
    delete ui;
}

void ZarimFavoriteEdit::releaseGroupList()
{
    for (favoriteInfo *copy : std::as_const(m_groupList))
        favoriteDeleteGroup(copy);
    m_groupList.clear();
    m_lineCopies.clear();
}

QList<favoriteInfo *> ZarimFavoriteEdit::takeGroupList()
{
    QList<favoriteInfo *> list;
    // The swap leaves m_groupList empty, which moves ownership to the caller. The map goes too,
    // because its pointers now belong to someone else.
    list.swap(m_groupList);
    m_lineCopies.clear();
    return list;
}

void ZarimFavoriteEdit::setCurrentGroup(const QString &uuid)
{
    for (int i = 0; i < ui->treeFSite->topLevelItemCount(); ++i) {
        QTreeWidgetItem *line = ui->treeFSite->topLevelItem(i);
        if (line->data(0, KY_ITEM_ROLE_UUID).toString() == uuid) {
            // Making the line current emits currentItemChanged, and treeItemSelected does the
            // actual loading. With groups that share a uuid the first line is taken.
            ui->treeFSite->setCurrentItem(line);
            return;
        }
    }
}

void ZarimFavoriteEdit::setNewGroup(int div, const QVector<favoriteDisp> &entries)
{
    favoriteInfo *preset = favoriteNewGroup(div);
    if (!preset)
        return;
    // Copies no more than both sides hold: with 9 cells and 4 entries, 4 are copied; with 4 cells
    // and 9 entries, also 4.
    std::copy_n(entries.cbegin(), std::min<qsizetype>(preset->div, entries.size()), preset->entries);
    // The new array goes into m_group and the old one into preset, which frees it in the delete
    // below. Name, sequence and duration of m_group stay.
    std::swap(m_group->entries, preset->entries);
    m_group->div = preset->div;
    favoriteDeleteGroup(preset);
    m_preview->setGroup(m_group);
    // Edit would replace a selected group, while these cells are meant for a new one.
    ui->butEdit->setEnabled(false);
}

// ---- the preview -------------------------------------------------------------------------------------------

void ZarimFavoriteEdit::placePreview()
{
    // With the group box at y = 400 the preview is 344 high and runs from 23 to 367, which leaves
    // 33 pixels above the box. A box higher than 56 gives height 0, not a negative one.
    const QRect box = ui->favoriteGroupBox->geometry();
    m_preview->setGeometry(box.x(), kPreviewTop, box.width(), std::max(box.y() - kPreviewBottomGap, 0));
}

void ZarimFavoriteEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placing is needed once; when the dialog is shown again, resizeEvent has kept the preview in
    // position.
    if (m_previewPlaced)
        return;
    placePreview();
    m_preview->show();
    m_previewPlaced = true;
}

void ZarimFavoriteEdit::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Resizes before the first show are skipped, as showEvent places the preview then.
    if (m_previewPlaced)
        placePreview();
}

void ZarimFavoriteEdit::changeEvent(QEvent *event)
{
    // Renews the texts that come from the form. Lines already in the trees and labels in the
    // preview are built from names and are not touched.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

bool ZarimFavoriteEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->spinDuration && event->type() == QEvent::KeyRelease) {
        bool number = false;
        // text() includes a prefix or suffix if the field has one; such text is no number and is
        // left alone. A released key that leaves "2" or an empty field gives 3.
        const QString text = ui->spinDuration->text();
        const int value = text.toInt(&number);
        if (text.isEmpty() || (number && value < kShortestDuration)) {
            ui->spinDuration->setValue(kShortestDuration);
            // Ends the key release here, so the spin box does not handle it after its value was
            // replaced.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// These slots change the preview alone; m_group gets the new division when Add or Edit calls
// rebuildGroup. Choosing the division already shown does nothing.
void ZarimFavoriteEdit::setDiv1() { m_preview->setDivision(1); }
void ZarimFavoriteEdit::setDiv4() { m_preview->setDivision(4); }
void ZarimFavoriteEdit::setDiv8() { m_preview->setDivision(8); }
void ZarimFavoriteEdit::setDiv9() { m_preview->setDivision(9); }
void ZarimFavoriteEdit::setDiv10() { m_preview->setDivision(10); }
void ZarimFavoriteEdit::setDiv13() { m_preview->setDivision(13); }
void ZarimFavoriteEdit::setDiv16() { m_preview->setDivision(16); }
void ZarimFavoriteEdit::setDiv25() { m_preview->setDivision(25); }
void ZarimFavoriteEdit::setDiv30() { m_preview->setDivision(30); }
void ZarimFavoriteEdit::setDiv32() { m_preview->setDivision(32); }
void ZarimFavoriteEdit::setDiv36() { m_preview->setDivision(36); }
void ZarimFavoriteEdit::setDiv49() { m_preview->setDivision(49); }
void ZarimFavoriteEdit::setDiv64() { m_preview->setDivision(64); }

// ---- the group list ------------------------------------------------------------------------------------------

void ZarimFavoriteEdit::treeItemSelected(QTreeWidgetItem *current, QTreeWidgetItem * /*previous*/)
{
    // Null arrives when resetEditor takes the current line away; the form must not be loaded then.
    if (!current)
        return;
    // Selecting a line already counts as a change, so OK accepts the dialog afterwards even if no
    // group was edited.
    m_modified = true;
    // A click on an entry line selects its group.
    QTreeWidgetItem *line = current->parent() ? current->parent() : current;
    favoriteInfo *copy = m_lineCopies.value(line);
    if (!copy)
        return;
    // Loaded before anything is replaced, so a failed copy leaves the previous selection and
    // m_group whole.
    favoriteInfo *loaded = favoriteCopyGroup(*copy);
    if (!loaded)
        return;
    m_selectedItem = line;
    // m_selectedGroup points into m_groupList, while m_group is a separate copy. Changes in the
    // form therefore do not reach the list until Edit.
    m_selectedGroup = copy;
    favoriteDeleteGroup(m_group);
    m_group = loaded;

    ui->editName->setText(siteText(m_group->name));
    ui->checkSeq->setChecked(m_group->seq != 0);
    ui->spinDuration->setValue(m_group->duration);
    m_preview->setGroup(m_group);
    ui->butDel->setEnabled(true);
    ui->butEdit->setEnabled(true);
}

bool ZarimFavoriteEdit::checkName(const favoriteInfo *self)
{
    const QString text = ui->editName->text();
    QString warning;
    if (text.isEmpty()) {
        warning = tr("Please enter the name.");
    } else {
        // Compared as it will be stored: two names that differ only past the
        // 63 bytes a name keeps would become one.
        char stored[KY_FAVORITE_TEXT_CAPACITY];
        // Cuts the typed name the way rebuildGroup will, so the comparison sees the bytes that end
        // up in the group.
        siteSetText(stored, text);
        const QByteArray name = siteTextBytes(stored);
        for (const favoriteInfo *copy : std::as_const(m_groupList)) {
            // Compared by address, not by uuid: Edit passes the selected copy so that it may keep
            // its name, and Add passes null, which no copy in the list equals.
            if (copy != self && siteTextBytes(copy->name) == name) {
                warning = tr("The same name already exists.\nPlease use another name.");
                break;
            }
        }
    }
    // An empty warning stands for a valid name.
    if (warning.isEmpty())
        return true;
    QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), warning);
    ui->editName->setFocus(Qt::OtherFocusReason);
    return false;
}

bool ZarimFavoriteEdit::rebuildGroup()
{
    siteSetText(m_group->name, ui->editName->text());
    m_group->seq = ui->checkSeq->isChecked() ? 1 : 0;
    m_group->duration = ui->spinDuration->value();
    // Comes last and can fail. The name, sequence and duration in m_group are then already
    // changed, but the list is not, since both callers stop on false.
    return m_preview->getGroup(m_group);
}

void ZarimFavoriteEdit::addItem()
{
    if (!checkName(nullptr) || !rebuildGroup())
        return;
    // The list gets its own copy, because m_group stays in use by the editor and is freed
    // separately.
    favoriteInfo *added = favoriteCopyGroup(*m_group);
    if (!added)
        return;
    // m_group may still carry the uuid of a group loaded earlier, so the added one needs a new
    // uuid to be told apart.
    siteSetText(added->uuid, QUuid::createUuid().toString(QUuid::WithBraces));
    m_groupList.append(added);

    auto *line = new QTreeWidgetItem(ui->treeFSite);
    // Without the drop flag a dragged line cannot be dropped into this one, so groups stay
    // top-level lines, where onOk looks for them.
    line->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    line->setIcon(0, QIcon(QLatin1String(KY_FAVORITE_GROUP_ICON)));
    line->setData(0, KY_ITEM_ROLE_UUID, siteText(added->uuid));
    m_lineCopies.insert(line, added);
    // Takes its text from m_group, not from `added`, so it has to run while m_group still holds
    // what rebuildGroup wrote.
    fillGroupItem(line);
    resetEditor();
}

void ZarimFavoriteEdit::editItem()
{
    // With no group selected the search is for null, which the list does not contain, so the place
    // is -1 and nothing happens. The name is checked before m_group is changed.
    const qsizetype place = m_groupList.indexOf(m_selectedGroup);
    if (place < 0 || !m_selectedItem || !checkName(m_selectedGroup) || !rebuildGroup())
        return;
    // Made before the old copy is given up, so a failure leaves list, map and selection as they
    // were.
    favoriteInfo *edited = favoriteCopyGroup(*m_group);
    if (!edited)
        return;
    // The group keeps its identity and its place in the list.
    std::copy(std::begin(m_selectedGroup->uuid), std::end(m_selectedGroup->uuid), edited->uuid);
    // List and map are switched to the new copy before the old one is freed, so neither is left
    // with a dangling pointer. The uuid was read from the old copy before that.
    m_groupList.replace(place, edited);
    m_lineCopies.insert(m_selectedItem, edited);
    favoriteDeleteGroup(m_selectedGroup);
    m_selectedGroup = edited;
    {
        // The current line may be one of the entry lines going now.
        const QSignalBlocker blocker(ui->treeFSite);
        // takeChildren passes ownership of the entry lines, so they are deleted here;
        // fillGroupItem adds lines and would otherwise put the new ones below the old.
        qDeleteAll(m_selectedItem->takeChildren());
    }
    fillGroupItem(m_selectedItem);
    resetEditor();
}

void ZarimFavoriteEdit::delItem()
{
    if (!m_selectedGroup || !m_selectedItem)
        return;
    m_groupList.removeOne(m_selectedGroup);
    favoriteDeleteGroup(m_selectedGroup);
    m_selectedGroup = nullptr;
    {
        // Deleting the current line makes the tree choose another one; without the blocker
        // treeItemSelected would load that group in the middle of the deletion.
        const QSignalBlocker blocker(ui->treeFSite);
        // Removed while the pointer is still valid: a later line could get the same address and
        // would then find the freed group.
        m_lineCopies.remove(m_selectedItem);
        delete m_selectedItem; // with its entry lines
        m_selectedItem = nullptr;
    }
    resetEditor();
}

void ZarimFavoriteEdit::resetEditor()
{
    // Empties the cells but keeps the division, so the next group starts with the same grid.
    // m_group is not reset either; Add and Edit overwrite its fields from the form.
    m_preview->clearAll();
    ui->editName->clear();
    ui->checkSeq->setChecked(true);
    ui->spinDuration->setValue(kFormDuration);
    // Without a current line, a click on the group just edited counts as a change of line and
    // loads it again.
    ui->treeFSite->setCurrentItem(nullptr);
    ui->treeFSite->clearSelection();
    m_selectedGroup = nullptr;
    m_selectedItem = nullptr;
    ui->butDel->setEnabled(false);
    ui->butEdit->setEnabled(false);
    m_modified = true;
}

void ZarimFavoriteEdit::fillGroupItem(QTreeWidgetItem *line)
{
    // Describes m_group, so the callers run rebuildGroup first.
    line->setText(0, siteText(m_group->name));
    line->setExpanded(true);
    const int entries = m_group->entries ? m_group->div : 0;
    QTreeWidgetItem *unit = nullptr;
    QByteArray lastUuid;
    for (int i = 0; i < entries; ++i) {
        const favoriteDisp &entry = m_group->entries[i];
        const QByteArray uuid = siteTextBytes(entry.uuid);
        // A run of entries with the same uuid reuses the line found, or the null result, instead
        // of searching the tree again.
        if (i == 0 || uuid != lastUuid)
            unit = findUnitLine(ui->treeRSite, uuid);
        lastUuid = uuid;

        auto *child = new QTreeWidgetItem(line);
        child->setIcon(0, QIcon(QLatin1String(KY_FAVORITE_ENTRY_ICON)));
        child->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (!unit) {
            // A unit that is not in the site tree leaves just the cell number, counted from 1: the
            // third entry reads "3".
            child->setText(0, QString::number(i + 1));
            continue;
        }
        // A unit that has not answered has no camera lines: empty brackets.
        const QTreeWidgetItem *camera =
            entry.channel >= 0 && entry.channel < unit->childCount() ? unit->child(entry.channel) : nullptr;
        // The channel is used as the position among the unit's camera lines: entry 0 with channel
        // 2 reads "1:", the unit's name and its third camera in brackets. Both names go into one
        // arg call, so a "%3" inside a unit name is not replaced.
        child->setText(0, QStringLiteral("%1:%2[%3]").arg(i + 1).arg(unit->text(0), camera ? camera->text(0) : QString()));
    }
}

// ---- OK and the name field --------------------------------------------------------------------------------------

void ZarimFavoriteEdit::onOk()
{
    if (!m_modified) {
        close(); // as Cancel: the store stays untouched
        return;
    }
    // The list's order is the groups' order, also after lines were dragged.
    QList<favoriteInfo *> ordered;
    // Lines A, B, C dragged into the order C, A, B give the list C, A, B. A line without a copy
    // yields null and is skipped.
    for (int i = 0; i < ui->treeFSite->topLevelItemCount(); ++i) {
        favoriteInfo *copy = m_lineCopies.value(ui->treeFSite->topLevelItem(i));
        if (copy && !ordered.contains(copy))
            ordered.append(copy);
    }
    // A copy that no top-level line refers to would leave the list without an owner, so it is
    // freed before the list is replaced.
    for (favoriteInfo *copy : std::as_const(m_groupList)) {
        if (!ordered.contains(copy))
            favoriteDeleteGroup(copy);
    }
    // Set before accept, so the caller finds the final order once exec returns.
    m_groupList = ordered;
    accept();
}

void ZarimFavoriteEdit::slotFinishedName()
{
    // editingFinished comes on Return or when the field loses focus, so the rule is not applied at
    // each key. Texts set by treeItemSelected and resetEditor do not emit it.
    KYNameRule::applyWithBox(ui->editName, tr(KYNameRule::kSiteNameMessage));
}
