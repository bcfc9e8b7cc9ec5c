/*
 * Checks a folder chosen for import and asks for the password stored with it. checkImportFolder
 * has to run first: it finds the marker file, reads it and keeps the password and the one-time
 * flag in the object. The OK button then leads to checkPassword, which compares the typed text
 * with the stored one. The outcome is in passwordAccepted, not in the dialog's result, because the
 * dialog closes the same way after a match, a mismatch or a cancel.
 */
#include "client/options/kyimportpw.h"

#include "client/options/kytransfermessage.h"
#include "platform/log/tracelog.h"
#include "common/options/kyexportmarker.h"
#include "common/shell/kyuserdatafolder.h"
#include "platform/foldertree.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

// An empty homePath means the user's own home folder. It serves only to find the live
// configuration root that checkImportFolder refuses as a source.
KYImportPW::KYImportPW(QWidget *parent, const QString &homePath)
    : QDialog(parent)
    , m_home(homePath.isEmpty() ? QDir::homePath() : homePath)
{
    setObjectName(QStringLiteral("KYImportPW"));
    resize(287, 96);
    label = new QLabel(tr("Password"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumWidth(70);
    editPassword = new QLineEdit(this);
    editPassword->setObjectName(QStringLiteral("editPassword"));
    editPassword->setEchoMode(QLineEdit::Password);
    btnOk = new QPushButton(tr("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(editPassword, 0, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addItem(new QSpacerItem(110, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 1, 0, 1, 2);
    setWindowTitle(tr("Import Password"));
    connect(btnOk, &QPushButton::clicked, this, &KYImportPW::checkPassword);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

KYImportPW::~KYImportPW()
{
    KY_LOG;
}

// Accepts a whole export or one account's folder inside it, and warns the user itself on each
// refusal. True means the marker was read and the password can be asked.
bool KYImportPW::checkImportFolder(const QString &folder)
{
    // For a chosen /tmp/tessivexport the marker lies in the folder itself; for
    // /tmp/tessivexport/admin it is found one level up. The folder itself is tried first.
    const QString here = folder + QLatin1Char('/') + QLatin1String(KYExportMarker::kFileName);
    const QString above = folder + QStringLiteral("/../") + QLatin1String(KYExportMarker::kFileName);
    if (QFileInfo(here).isFile()) {
        configPath = here;
    } else if (QFileInfo(above).isFile()) {
        configPath = above;
    } else {
        KYTransferMessage::warning(this, tr("This Format is not a Import Folder.\nPlease, select tessivexport."));
        return false;
    }
    // Judged on real paths: a link or a "/./" cannot pass the root off as another folder.
    const QString root = m_home + QLatin1Char('/') + QLatin1String(KYUserDataFolder::kRootName);
    const QString canonical = QFileInfo(QDir::fromNativeSeparators(folder)).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. Without the first test, a
    // missing folder and a missing root would count as the same place.
    if (!canonical.isEmpty() && canonical == QFileInfo(root).canonicalFilePath()) {
        KYTransferMessage::warning(this, tr("This is not Import Folder."));
        return false;
    }
    bool ok = false;
    storedPassword = readConfigFile(&ok);
    KY_LOG << "marker" << configPath << "read" << ok << "one-time" << oneTime;
    return ok;
}

QString KYImportPW::readConfigFile(bool *ok)
{
    // Set to false at the start so every early return reports failure. Callers must judge by ok
    // and not by the returned text, which is empty on each failure.
    if (ok)
        *ok = false;
    const KYExportMarker::Contents marker = KYExportMarker::read(configPath);
    switch (marker.status) {
    case KYExportMarker::Status::CannotOpen:
        KYTransferMessage::warning(this, tr("File Open Error"));
        return QString();
    case KYExportMarker::Status::NotWellFormed:
        KYTransferMessage::warning(this, tr("Open Error"));
        return QString();
    case KYExportMarker::Status::UnknownRoot:
    case KYExportMarker::Status::Foreign:
        // Not an export's marker: no import, least of all without a password.
        KYTransferMessage::warning(this, tr("Unknown File\n"));
        return QString();
    case KYExportMarker::Status::Ok:
        break;
    }
    // Taken over only from a marker that was read properly; after a failure oneTime keeps its
    // earlier value.
    oneTime = marker.oneTime;
    if (ok)
        *ok = true;
    return marker.password;
}

void KYImportPW::checkPassword()
{
    // The typed text goes through the same passwordText() as at export, so both sides are compared
    // in the stored form and the marker's text is not turned back.
    if (KYExportMarker::passwordText(editPassword->text()) == storedPassword)
        passwordAccepted = true;
    else
        KYTransferMessage::warning(this, tr("Passwords do not match."));
    // Closes after a mismatch too, so each opening of the dialog allows one try.
    close();
}
