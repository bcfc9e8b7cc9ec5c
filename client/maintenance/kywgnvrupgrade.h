#pragma once

#include "common/maintenance/kynvrstatus.h"
#include "common/maintenance/kywgupgrade.h"

#include <QDialog>

class KYCertificatePins;
class KYNvrWebSession;
class QStandardItem;
class QStandardItemModel;
struct siteInfo;

namespace Ui {
class KywgNvrUpgrade;
}

// The NVR upgrade dialog: lists the NVR and the units on its channels (read
// from the NVR's web interface), lets the operator pick the NVR itself or
// channels (row by row, by kind, rows of one unit together) and the image
// files, and runs the uploads through the NVR one after another.
class KywgNvrUpgrade : public QDialog
{
    Q_OBJECT

public:
    // `site` must outlive the dialog; `pins` (may be null) keeps the NVR's
    // web certificate for an HTTPS login.
    explicit KywgNvrUpgrade(siteInfo *site, QWidget *parent = nullptr, KYCertificatePins *pins = nullptr);
    ~KywgNvrUpgrade() override;

    // Channels a mask has bits for.
    static constexpr int kMaskChannels = 32;

    Ui::KywgNvrUpgrade *ui;
    QStandardItemModel *model;

    // Selection (rows 1 and up that hold a unit).
    void setKindChecked(int kind, bool on);
    void updateCheckAll();
    void setSelfNvrMode(bool on);
    quint32 checkedChannelMask(int kind) const;
    void selectImageFile(int kind);
    static bool fileExists(const QString &path);

    KYNvrWebSession *webSession() const { return session; }
    // The waits of the uploads that follow (tests shorten them).
    void setUpgradeTiming(const KYWGUpgradeTiming &timing) { upgradeTiming = timing; }

private slots:
    void reqLogin();
    void reqNvrChInfo();
    void slotSetTable();
    void slotSelfNvrChecked(bool on);
    void slotCheckedAll(bool on);
    void slotDvrChecked(bool isCk);
    void slotIPCamChecked(bool isCk);
    void slotItemChecked(QStandardItem *cell);
    void slotSetDvrFile();
    void slotSetIPCamFile();
    void slotUpgrade();

private:
    bool isUnitRow(int row) const;
    int rowKind(int row) const;
    static bool kindMatches(int rowKind, int kind);
    void warn(const QString &text);
    // A checked row above the mask's 32 channels, or 0.
    int checkedRowBeyondMask() const;

    siteInfo *site;
    KYNvrWebSession *session;
    KYNvrStatusReply status;
    KYWGUpgradeTiming upgradeTiming;
};
