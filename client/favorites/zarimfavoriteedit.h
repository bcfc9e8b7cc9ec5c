#pragma once

#include "common/sites/kyfavoritemanager.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QVector>

class KYSiteManager;
class QTreeWidgetItem;
class ZarimFavoriteDisp;

namespace Ui {
class ZarimFavoriteEdit;
}

// The favourite group editor: the site tree as drag source, the layout
// preview with the division buttons and the group's fields, and the list of
// all groups. It works on private copies; OK (after a change) hands a whole
// new list back, in the list's order, and the caller gives it to the store.
// Modal, GUI thread; the caller deletes it after exec().
class ZarimFavoriteEdit : public QDialog
{
    Q_OBJECT

public:
    ZarimFavoriteEdit(KYSiteManager *siteManager, KYFavoriteManager *favoriteManager, QWidget *parent);
    ~ZarimFavoriteEdit() override;

    // Starts on the group with this uuid, loaded as a click on its line
    // would; an unknown uuid changes nothing.
    void setCurrentGroup(const QString &uuid);
    // Starts a new group with this division and these cells (entries past
    // the list are empty), no group selected.
    void setNewGroup(int div, const QVector<favoriteDisp> &entries);

    // The groups to store, in list order (valid after an accepted exec()).
    const QList<favoriteInfo *> &groupList() const { return m_groupList; }
    // Hands the list over (groups made by favoriteNewGroup); the dialog then
    // has none.
    QList<favoriteInfo *> takeGroupList();

    ZarimFavoriteDisp *preview() const { return m_preview; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void onOk();
    void setDiv1();
    void setDiv4();
    void setDiv8();
    void setDiv9();
    void setDiv10();
    void setDiv13();
    void setDiv16();
    void setDiv25();
    void setDiv30();
    void setDiv32();
    void setDiv36();
    void setDiv49();
    void setDiv64();
    void addItem();
    void editItem();
    void delItem();
    void treeItemSelected(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void slotFinishedName();

private:
    void placePreview();
    // The name field checked for Add (every group counts) or Edit (the
    // selected group may keep its name); warns and returns false.
    bool checkName(const favoriteInfo *self);
    // `group` from the fields and the preview.
    bool rebuildGroup();
    void fillGroupItem(QTreeWidgetItem *line);
    void resetEditor();
    favoriteInfo *findCopy(const QString &uuid) const;
    void releaseGroupList();

    Ui::ZarimFavoriteEdit *ui;
    KYSiteManager *m_siteManager;
    QList<favoriteInfo *> m_groupList;
    // Each line of the group list and its copy in m_groupList.
    QHash<const QTreeWidgetItem *, favoriteInfo *> m_lineCopies;
    bool m_previewPlaced = false;
    bool m_modified = false;
    ZarimFavoriteDisp *m_preview = nullptr;
    favoriteInfo *m_group = nullptr; // the group being edited, with its own entries
    favoriteInfo *m_selectedGroup = nullptr;
    QTreeWidgetItem *m_selectedItem = nullptr;
};
