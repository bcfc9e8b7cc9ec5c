#pragma once

#include "common/maintenance/kywgupgrade.h"
#include "common/unit/zarimfirmware.h"

#include <QDialog>
#include <QPointer>

namespace Ui {
class KYWGUpgradeDialog;
}

// The progress window of one firmware upgrade: checks the file, runs one
// KYWGUpgrade worker for one unit, shows its reports, lets the operator
// cancel, and shows the outcome. The main window keeps one (with a frame);
// the NVR upgrade makes a frameless one per run.
class KYWGUpgradeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KYWGUpgradeDialog(bool frameless, QWidget *parent = nullptr);
    ~KYWGUpgradeDialog() override;

    // True when the file's first little-endian word is the firmware magic.
    bool checkFirmwareFile(const QString &file);

    // Starts one upgrade; the outcome arrives through endUpgrade. The file is
    // checked whole first (by the mode the protocol type selects: 0x200 to
    // 0x2FF a single image without headers) and the user name and password
    // must fit their 31 bytes: otherwise a message names the fault, nothing
    // is sent, the dialog closes and the call returns false. Also false while
    // an earlier upgrade is still ending.
    bool startUpgrade(const QString &host, int port, const QString &user, const QString &password,
                      const QString &file, int protocolType, unsigned channelMask);

    // Close by itself after a successful upgrade; set by the NVR upgrade.
    bool autoClose = false;

    // The waits of the following upgrades (tests shorten them).
    void setWorkerTiming(const KYWGUpgradeTiming &timing) { workerTiming = timing; }
    bool isUpgrading() const { return !worker.isNull(); }

    Ui::KYWGUpgradeDialog *ui;

public slots:
    void setStatus(const QString &text, int value);
    void endUpgrade(int result);
    void doCancel();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape stops a running upgrade like Cancel.
    void reject() override;

private:
    void stopWorker();
    void restoreCursor();
    void warn(const QString &text);
    // The message that names what is wrong with the file.
    QString faultText(const QString &file, const zarim::FirmwareCheck &check) const;

    QPointer<KYWGUpgrade> worker;
    KYWGUpgradeTiming workerTiming;
    bool cursorShown = false;
};
