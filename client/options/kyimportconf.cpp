#include "client/options/kyimportconf.h"

#include "client/shell/kytextroom.h"
#include "client/options/kytransfermessage.h"
#include "platform/log/tracelog.h"
#include "common/options/kyfoldercopy.h"
#include "common/shell/kyuserdatafolder.h"
#include "platform/foldertree.h"
#include "platform/processimage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int kCopyAttempts = 4;
const char kAccountFile[] = "orvaacc.xml";
const char kRussianFile[] = "/translations/tessiv_ru.qm";
const QSize kFormSize(315, 78);
const QSize kRussianSize(370, 80);

bool renamePath(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

KYImportConf::KYImportConf(QWidget *parent, const QString &homePath)
    : QDialog(parent)
    , restartProgram(QCoreApplication::applicationFilePath())
    , m_home(homePath.isEmpty() ? QDir::homePath() : homePath)
    , m_replaceImage(replaceProcessImage)
{
    setObjectName(QStringLiteral("KYImportConf"));
    resize(kFormSize);
    label = new QLabel(tr("Import is completed.  Application will be restarted.  "), this);
    PB_restart = new QPushButton(tr("Restart"), this);
    PB_restart->setObjectName(QStringLiteral("PB_restart"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(label);
    auto *row = new QHBoxLayout();
    row->addItem(new QSpacerItem(196, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(PB_restart);
    column->addLayout(row);
    setWindowTitle(tr("Import"));
    // The form's minimum size, unless the message needs more to show whole.
    const bool russian = QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1String(kRussianFile));
    KYTextRoom::sizeDialog(this, russian ? kRussianSize : kFormSize, false);
    connect(PB_restart, &QPushButton::clicked, this, &KYImportConf::restartOk);
}

KYImportConf::~KYImportConf()
{
    KY_LOG;
}

QString KYImportConf::backupPath(const QString &target)
{
    QString stamp = QDateTime::currentDateTime().toString(Qt::TextDate);
    stamp.remove(QLatin1Char(':'));
    stamp.remove(QLatin1Char('/'));
    return target + QLatin1Char('_') + stamp;
}

QString KYImportConf::replace(const QString &source, const QString &target, bool *restart)
{
    const KYFolderCopy tree(KYFolderCopy::Owner::ImportConf);
    const QString backup = backupPath(target);
    const QString staging = backupPath(target + QStringLiteral("_import"));
    const QString copyFailed = tr("Cannot copy export files.\nPlease check the file and try again.");

    bool copied = false;
    for (int attempt = 1; attempt <= kCopyAttempts && !copied; ++attempt) {
        // What a failed attempt left is ours to clear, hidden entries too.
        FolderTree::removeTree(staging, FolderTree::Listing::All);
        copied = tree.cpDir(source, staging);
    }
    if (!copied) {
        FolderTree::removeTree(staging, FolderTree::Listing::All);
        return copyFailed;
    }
    const bool hadTarget = present(target);
    if (hadTarget && !renamePath(target, backup)) {
        KY_LOG << "cannot rename" << target << "to" << backup;
        FolderTree::removeTree(staging, FolderTree::Listing::All);
        return tr("Import could not be compledted because some files are opened.\nPlease colse the file and try again.");
    }
    if (!renamePath(staging, target)) {
        KY_LOG << "cannot rename" << staging << "to" << target;
        if (hadTarget && !renamePath(backup, target)) {
            KY_LOG << "Failed to rename. From" << backup << "To" << target;
            *restart = true;
            return tr("Failed to restore to the origianl state.\nTessiv returns to the start-up screen.\n"
                      "Application will be restarted.");
        }
        FolderTree::removeTree(staging, FolderTree::Listing::All);
        return copyFailed;
    }
    // The replaced configuration goes whole, hidden entries too: left behind
    // it would keep old credentials and pass for an account folder.
    if (hadTarget && !FolderTree::removeTree(backup, FolderTree::Listing::All))
        KY_LOG << "Failed to Remove:" << backup;
    return QString();
}

bool KYImportConf::loadImportFiles(const QString &folder, const QString &userName, bool oneTime)
{
    if (oneTime && !KYTransferMessage::question(this, tr("One-time import file will be removed.\nDo you want to continue?")))
        return false;

    const QString source = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString root = m_home + QLatin1Char('/') + QLatin1String(KYUserDataFolder::kRootName);
    QString target;
    if (QFileInfo(source + QLatin1Char('/') + QLatin1String(kAccountFile)).isFile())
        target = root;
    else if (QFileInfo(folder + QStringLiteral("/../") + QLatin1String(kAccountFile)).isFile())
        target = KYUserDataFolder::path(m_home, userName);
    if (target.isEmpty()) {
        KYTransferMessage::warning(this, tr("This Format is not a import Folder.\nPlease, select tessivexport."));
        return false;
    }
    // On real paths, and either way round: a copy into itself never ends, and
    // the swap would move the source away.
    if (FolderTree::isInside(source, target) || FolderTree::isInside(target, source)) {
        KYTransferMessage::warning(this, tr("This is not import Folder."));
        return false;
    }
    KY_LOG << "import" << source << "to" << target << "one-time" << oneTime;

    bool restart = false;
    const QString failure = replace(source, target, &restart);
    if (!failure.isEmpty()) {
        KYTransferMessage::warning(this, failure);
        if (restart)
            restartOk();
        return false;
    }
    if (oneTime) {
        if (!KYFolderCopy(KYFolderCopy::Owner::ImportConf).rmDir(source))
            KY_LOG << "Failed to Remove one-time import file:" << source;
        KY_LOG << "Remove:" << source;
    }
    return true;
}

void KYImportConf::restartOk()
{
    if (m_restarting)
        return;
    m_restarting = true;
    KY_LOG << "restart" << restartProgram << "in this process";
    // The program replaces itself: whoever waits for the client (a script,
    // xvfb-run) keeps waiting for the new one, and the main window's closing
    // steps never run, so nothing is saved over the imported files. Back
    // here only when that failed.
    const QString error = m_replaceImage(restartProgram);
    if (!error.isEmpty()) {
        KY_WARN << error;
        KYTransferMessage::warning(this, error);
    }
    emit restarting();
    QCoreApplication::exit(0);
    QDialog::done(QDialog::Accepted);
}

void KYImportConf::reject()
{
    // Closing the dialog any way after the import restarts too: the running
    // client holds the old configuration and must not write it back.
    restartOk();
}
