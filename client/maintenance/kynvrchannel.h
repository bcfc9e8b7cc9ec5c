#pragma once

#include "common/maintenance/kynvrstatus.h"

#include "ui_kynvrchannel.h"

#include <QDialog>

class ButtonColumnDelegate;
class KYCertificatePins;
class KYNvrWebSession;
class QAction;
class QMenu;
class QStandardItemModel;
struct siteInfo;

// The NVR set-up menu: lists the NVR and the units on its channels and
// opens the web set-up page of the NVR or of a channel's unit in the
// desktop's browser. Each set-up request logs in again, so the page always
// gets a fresh session token.
class KYNvrChannel : public QDialog, public Ui::KYNvrChannel
{
    Q_OBJECT

public:
    // What follows an accepted login.
    enum { kCommandStatus = 0, kCommandSetup = 1 };

    // `site` must outlive the dialog; `pins` (may be null) keeps the NVR's
    // web certificate for an HTTPS login.
    KYNvrChannel(siteInfo *site, QWidget *parent = nullptr, KYCertificatePins *pins = nullptr);
    ~KYNvrChannel() override;

    // The current row holds the NVR or a unit (never a channel without one).
    bool isCurrentRowValid() const;

    KYNvrWebSession *webSession() const { return session; }
    ButtonColumnDelegate *delegate() const { return buttonDelegate; }
    QMenu *menu() const { return contextMenu; }
    QAction *action() const { return setupAction; }
    QStandardItemModel *tableModel() const { return model; }

private slots:
    void reqInfo();
    void reqSetup();
    void reqSetup(const QModelIndex &index);
    void reqLogin();
    void reqNextCommand();
    void slotSetTable();
    void slotContextTable(const QPoint &pos);

private:
    siteInfo *site;
    KYNvrWebSession *session;
    KYNvrStatusReply status;
    int nextCommand = kCommandStatus;
    QStandardItemModel *model;
    QMenu *contextMenu;
    QAction *setupAction;
    ButtonColumnDelegate *buttonDelegate;
};
