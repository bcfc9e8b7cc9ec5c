#include "client/maintenance/kywgupgradedialog.h"

#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"

#include "ui_kywgupgradedialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>

#include <climits>

KYWGUpgradeDialog::KYWGUpgradeDialog(bool frameless, QWidget *parent)
    : QDialog(parent), ui(new Ui::KYWGUpgradeDialog)
{
    ui->setupUi(this);
    if (frameless)
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    ui->btnOk->setEnabled(false);
    ui->barUpgrade->setEnabled(false);
    connect(ui->btnOk, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->btnCancel, &QPushButton::clicked, this, &KYWGUpgradeDialog::doCancel);
}

KYWGUpgradeDialog::~KYWGUpgradeDialog()
{
    if (worker) {
        // The program ends while a unit is upgraded: the worker is stopped
        // and waited for (it ends at once unless the unit holds an image).
        worker->disconnect(this);
        worker->stop();
        worker->wait();
        delete worker.data();
    }
    restoreCursor();
    delete ui;
}

bool KYWGUpgradeDialog::checkFirmwareFile(const QString &file)
{
    return zarim::hasFirmwareMagic(file);
}

void KYWGUpgradeDialog::warn(const QString &text)
{
    QMessageBox::warning(isVisible() ? this : parentWidget(), QString::fromLatin1(KY_PRODUCT_NAME), text,
                         QMessageBox::Ok);
}

QString KYWGUpgradeDialog::faultText(const QString &file, const zarim::FirmwareCheck &check) const
{
    QString text;
    switch (check.fault) {
    case zarim::FirmwareFault::None:
        return {};
    case zarim::FirmwareFault::Unreadable:
        text = tr("The firmware file \"%1\" cannot be read.").arg(file);
        break;
    case zarim::FirmwareFault::Empty:
        text = tr("The firmware file \"%1\" is empty.").arg(file);
        break;
    case zarim::FirmwareFault::TooLarge:
        text = tr("The firmware file \"%1\" holds an image larger than 256 MiB.").arg(file);
        break;
    case zarim::FirmwareFault::TooShort:
        text = tr("The firmware file \"%1\" is too short to hold a firmware header.").arg(file);
        break;
    case zarim::FirmwareFault::NoMagic:
        text = tr("The file \"%1\" is not a firmware file.").arg(file);
        break;
    case zarim::FirmwareFault::NoParts:
        text = tr("The firmware file \"%1\" holds no image.").arg(file);
        break;
    case zarim::FirmwareFault::PartOutside:
        text = tr("Image %2 of the firmware file \"%1\" runs past the end of the file.").arg(file).arg(check.faultPart + 1);
        break;
    }
    return text + QLatin1Char('\n') + tr("Nothing was sent to the unit.");
}

bool KYWGUpgradeDialog::startUpgrade(const QString &host, int port, const QString &user, const QString &password,
                                     const QString &file, int protocolType, unsigned channelMask)
{
    if (worker) {
        warn(tr("The previous upgrade is still ending. Please try again when it has stopped."));
        return false;
    }
    const bool singleImage = zarim::isSingleImageProtocol(protocolType);
    QString refusal;
    const int room = int(ZARIM_LOGIN_TEXT_FIELD) - 1;
    if (user.toLocal8Bit().size() > room) {
        refusal = tr("The unit's user name is longer than %1 bytes.").arg(room) + QLatin1Char('\n')
                  + tr("Nothing was sent to the unit.");
    } else if (password.toLocal8Bit().size() > room) {
        refusal = tr("The unit's password is longer than %1 bytes.").arg(room) + QLatin1Char('\n')
                  + tr("Nothing was sent to the unit.");
    } else {
        refusal = faultText(file, zarim::checkFirmwareFile(file, singleImage));
    }
    auto upgradeFile = std::make_unique<QFile>(file);
    uint32_t partCount = 1;
    if (refusal.isEmpty()) {
        uint8_t header[ZARIM_FIRMWARE_FILE_HEADER_SIZE];
        if (!upgradeFile->open(QIODevice::ReadOnly)
            || (!singleImage
                && upgradeFile->read(reinterpret_cast<char *>(header), qint64(sizeof header)) != qint64(sizeof header))) {
            refusal = faultText(file, zarim::FirmwareCheck());
        } else if (!singleImage) {
            // The file is left at the first part header.
            partCount = zarim::firmwarePartCount(header);
        }
    }
    if (!refusal.isEmpty()) {
        KY_WARN << "upgrade of" << host << "not started:" << refusal;
        warn(refusal);
        close();
        return false;
    }

    ui->btnOk->setEnabled(false);
    ui->barUpgrade->setEnabled(true);
    if (singleImage) {
        // A busy indicator for the whole upload.
        ui->barUpgrade->setRange(0, 0);
    } else {
        ui->barUpgrade->setRange(0, int(qMin<uint32_t>(partCount, INT_MAX)));
        ui->barUpgrade->setValue(0);
    }
    ui->btnCancel->setEnabled(true);

    worker = new KYWGUpgrade(singleImage, workerTiming);
    worker->host = host;
    worker->port = quint16(port);
    worker->user = user;
    worker->password = password;
    worker->file = std::move(upgradeFile);
    worker->partCount = partCount;
    worker->channelMask = channelMask;
    connect(worker, &KYWGUpgrade::setStatus, this, &KYWGUpgradeDialog::setStatus);
    connect(worker, &KYWGUpgrade::endUpgrade, this, &KYWGUpgradeDialog::endUpgrade, Qt::QueuedConnection);
    worker->start();
    return true;
}

void KYWGUpgradeDialog::setStatus(const QString &text, int value)
{
    if (sender() && sender() != worker)
        return;
    ui->labelStatus->setText(text);
    if (value > 0)
        ui->barUpgrade->setValue(value);
}

void KYWGUpgradeDialog::endUpgrade(int result)
{
    // A report of an earlier worker touches nothing of the current one.
    if (sender() && sender() != worker)
        return;
    KY_LOG << "Upgrade Finished" << result;
    if (worker) {
        worker->disconnect(this);
        worker = nullptr;
    }
    restoreCursor();
    if (result > 0 || result == KYWGUpgrade::kResultRebootRefused) {
        ui->labelStatus->setText(result > 0 ? tr("Upgrade Completed, Rebooting System now.")
                                            : tr("Upgrade Completed, but the unit refused to reboot."));
        ui->btnCancel->setEnabled(false);
        ui->btnOk->setEnabled(true);
        ui->barUpgrade->setRange(0, 1);
        ui->barUpgrade->setValue(1);
        if (autoClose && result > 0)
            close();
        return;
    }
    if (result == KYWGUpgrade::kResultFileFailed)
        warn(tr("The firmware file could not be read while it was sent; the upgrade stopped."));
    close();
}

void KYWGUpgradeDialog::stopWorker()
{
    if (!cursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorShown = true;
    }
    worker->stop();
}

void KYWGUpgradeDialog::restoreCursor()
{
    if (cursorShown) {
        QApplication::restoreOverrideCursor();
        cursorShown = false;
    }
}

void KYWGUpgradeDialog::doCancel()
{
    if (worker)
        stopWorker();
    else
        close();
}

void KYWGUpgradeDialog::reject()
{
    if (worker)
        stopWorker();
    else
        QDialog::reject();
}

void KYWGUpgradeDialog::closeEvent(QCloseEvent *event)
{
    if (!worker) {
        QDialog::closeEvent(event);
        return;
    }
    // The window goes at once; the stopped worker's outcome restores the cursor.
    stopWorker();
    event->accept();
}
