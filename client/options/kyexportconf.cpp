/*
 * Builds the export dialog and runs the export. exportExec checks the two passwords and the
 * folder, makeCopy replaces any older export with a fresh copy of the configuration, and
 * writeConfigFile then adds the marker to that copy. Wrong input leaves the dialog open for
 * another try, while a failed copy or marker ends it with reject() and success ends it with
 * accept(). The dialog object can be used again, so the password fields are emptied on each run
 * and the folder and flag are kept.
 */
#include "client/options/kyexportconf.h"

#include "client/options/kytransfermessage.h"
#include "platform/log/tracelog.h"
#include "common/options/kyexportmarker.h"
#include "common/options/kyfoldercopy.h"
#include "common/shell/kyuserdatafolder.h"
#include "platform/foldertree.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// These count all tries, the first included. The removal tries apply afresh to each copy attempt,
// so one export may try up to eight removals.
constexpr int kCopyAttempts = 4;
constexpr int kRemoveAttempts = 2;

} // namespace

// Lays out the form and connects the buttons. Most captions are left to retranslate(), which has
// to run after every widget it names exists; the folder button's text is set here and does not
// follow the language.
KYExportConf::KYExportConf(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KYExportConf"));
    resize(371, 223);
    setMinimumSize(371, 223);
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setMinimumHeight(70);
    editSavedir = new QLineEdit(groupBox);
    editSavedir->setObjectName(QStringLiteral("editSavedir"));
    editSavedir->setMinimumHeight(24);
    btnDir = new QPushButton(QStringLiteral("Browser"), groupBox);
    btnDir->setObjectName(QStringLiteral("btnDir"));
    auto *folderRow = new QHBoxLayout(groupBox);
    folderRow->addWidget(editSavedir);
    folderRow->addWidget(btnDir);

    checkContinuousUsing = new QCheckBox(this);
    checkContinuousUsing->setObjectName(QStringLiteral("checkContinuousUsing"));
    checkContinuousUsing->setMinimumWidth(233);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    editPassword = new QLineEdit(this);
    editPassword->setObjectName(QStringLiteral("editPassword"));
    editPassword->setEchoMode(QLineEdit::Password);
    label_3 = new QLabel(this);
    label_3->setObjectName(QStringLiteral("label_3"));
    editRePassword = new QLineEdit(this);
    editRePassword->setObjectName(QStringLiteral("editRePassword"));
    editRePassword->setEchoMode(QLineEdit::Password);
    for (QLineEdit *edit : {editSavedir, editPassword, editRePassword})
        edit->setLocale(english);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(groupBox, 0, 0, 1, 2);
    grid->addWidget(checkContinuousUsing, 1, 0, 1, 2);
    grid->addWidget(label_2, 2, 0);
    grid->addWidget(editPassword, 2, 1);
    grid->addWidget(label_3, 3, 0);
    grid->addWidget(editRePassword, 3, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);

    // Each call puts its second widget right after its first, so the calls form a chain and must
    // keep this order: OK, folder button, password, confirmation, Cancel, folder field, one-time
    // box.
    setTabOrder(btnOk, btnDir);
    setTabOrder(btnDir, editPassword);
    setTabOrder(editPassword, editRePassword);
    setTabOrder(editRePassword, btnCancel);
    setTabOrder(btnCancel, editSavedir);
    setTabOrder(editSavedir, checkContinuousUsing);

    retranslate();
    // Set here and not in retranslate(), so a language change does not overwrite a folder the user
    // has picked.
    editSavedir->setText(QDir::homePath());
    connect(btnDir, &QPushButton::clicked, this, &KYExportConf::choiceDir);
    connect(btnOk, &QPushButton::clicked, this, &KYExportConf::exportExec);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

void KYExportConf::retranslate()
{
    setWindowTitle(tr("Export Configuration"));
    groupBox->setTitle(tr("Save Directory"));
    checkContinuousUsing->setText(tr("One-time Import File"));
    label_2->setText(tr("Password protect"));
    label_3->setText(tr("Confirm password"));
    btnOk->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
}

void KYExportConf::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Qt sends this event when a translator is installed or removed; the captions are then fetched
    // again through tr().
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void KYExportConf::choiceDir()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Export Folder"), QDir::homePath() + QStringLiteral("/Downloads"),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::ReadOnly);
    // A cancelled folder dialog returns an empty string, and the folder already in the field then
    // stays.
    if (!folder.isEmpty())
        editSavedir->setText(folder);
}

// Expects the password already in the form KYExportMarker::passwordText() gives, because the
// import compares against that form. The one-time flag is read from the check box at the moment of
// writing.
bool KYExportConf::writeConfigFile(const QString &exportFolder, const QString &passwordBase64)
{
    return KYExportMarker::write(exportFolder, passwordBase64, checkContinuousUsing->isChecked());
}

QString KYExportConf::makeCopy(const QString &source, const QString &exportFolder)
{
    const KYFolderCopy tree(KYFolderCopy::Owner::ExportConf);
    // Every attempt starts by clearing the destination, so what a failed copy left behind is
    // removed before the next one and files of two attempts never mix.
    for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
        const QFileInfo existing(exportFolder);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well;
        // otherwise such a link would stay in the way of the copy.
        if (existing.exists() || existing.isSymLink()) {
            bool removed = false;
            for (int i = 0; i < kRemoveAttempts && !removed; ++i)
                removed = tree.rmDir(exportFolder);
            // A destination that cannot be removed ends the export at once, without using up the
            // remaining copy attempts.
            if (!removed)
                return tr("Export folder already exists.\nRemove existing folder or select another folder.");
        }
        if (tree.cpDir(source, exportFolder))
            return QString();
        KY_WARN << "copy failed, attempt" << attempt;
    }
    return tr("Export is NOT completed.");
}

// Runs the whole export for the OK button. Nothing on disk is touched until the passwords agree
// and the destination has passed its checks.
void KYExportConf::exportExec()
{
    // A mismatch keeps both texts so the user can correct them. Two empty fields count as equal.
    if (editPassword->text() != editRePassword->text()) {
        KYTransferMessage::warning(this, tr("Please re-enter the password."));
        return;
    }
    // The text is taken before the fields are emptied. After this point any refusal means typing
    // the password again, but it does not linger in the form until the next export.
    const QString password = editPassword->text();
    editPassword->clear();
    editRePassword->clear();

    // An empty field would name the working folder; no folder there is refused.
    const QString chosen = editSavedir->text();
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) {
        KYTransferMessage::warning(this, tr("Not Found Directory"));
        // The refused path is replaced by the home folder, so the field again holds a usable
        // starting point.
        editSavedir->setText(QDir::homePath());
        return;
    }
    const QString source = QDir::homePath() + QLatin1Char('/') + QLatin1String(KYUserDataFolder::kRootName);
    // "\" is a file-name character here; only native separators are turned.
    const QString exportFolder =
        QDir::fromNativeSeparators(chosen) + QLatin1Char('/') + QLatin1String(kExportFolderName);
    // An export inside the configuration would be copied into itself.
    if (FolderTree::isInside(exportFolder, source)) {
        KY_WARN << "export folder inside the configuration" << exportFolder;
        KYTransferMessage::warning(this, tr("Please select a folder outside the configuration folder."));
        return;
    }
    KY_LOG << "export" << source << "to" << exportFolder;
    const QString failure = makeCopy(source, exportFolder);
    if (!failure.isEmpty()) {
        KYTransferMessage::warning(this, failure);
        reject();
        return;
    }
    // The marker must come after the copy: makeCopy clears the destination first and would delete
    // a marker written earlier. It also means a copy that failed is not marked as an export by
    // this run.
    if (!writeConfigFile(exportFolder, KYExportMarker::passwordText(password))) {
        KYTransferMessage::warning(this, tr("Export is NOT completed."));
        reject();
        return;
    }
    KYTransferMessage::information(this, tr("Export is completed.\n") + exportFolder);
    accept();
}
