/*
 * Edits the eight local accounts in a grid and passes the result to g_accountManager on Apply.
 * loadAccounts() fills rows 2 to 8; names and ticks then live only in the widgets, while new
 * passwords wait in newPassword, flagged by passwordChanged. pressApply() checks the names, stores
 * through storeAccounts() and then looks for accounts that hold the first right but have no
 * password. Two countings meet here: the slots and openPasswordChange() take rows 1 to 8, while
 * the widget arrays, the password arrays and the account manager use 0 to 7.
 */
#include "client/setup/kysystemsetup.h"

#include "client/clientglobals.h"
#include "client/forms/kysystemsetupform.h"
#include "client/setup/kychangepassword.h"
#include "client/setup/kysetupmessage.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyaccountmanager.h"

namespace {

// Account 0 keeps this name whatever the file held: the default file's.
const char kAdministratorName[] = "admin";
constexpr int kGridVerticalSpacing = 12;
// These two indexes pick both the tick boxes in ui->rights and the mask in kRightColumns, so they
// must follow any reordering of that table.
constexpr int kSiteListRight = 1;   // index into Ui_KYSystemSetup::kRightColumns
constexpr int kPlaybackRight = 4;
// The password arrays are sized by this class and the widget arrays by the form, yet one loop
// index runs over both.
static_assert(KYSystemSetup::kRows == Ui_KYSystemSetup::kRows, "one row per account");

} // namespace

KYSystemSetup::KYSystemSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_KYSystemSetup)
{
    ui->setupUi(this);
    ui->gridLayout->setVerticalSpacing(kGridVerticalSpacing);
    setFixedSize(kWidth, kHeight);

    // Made without a parent, so it is a window of its own and the destructor has to delete it.
    changePasswordWidget = new KYChangePassword();

    // The administrator's ticks are for show only: storeAccounts() grants account 0 each right
    // without reading these boxes.
    for (int right = 0; right < Ui_KYSystemSetup::kRights; ++right) {
        QCheckBox *box = ui->rights[right][0];
        box->setCheckable(true);
        box->setChecked(true);
        box->setEnabled(false);
    }

    connect(ui->btnApply, &QPushButton::clicked, this, &KYSystemSetup::pressApply);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The order matters: entry 0 belongs to the button of index 0 and passes row 1 on to
    // openPasswordChange().
    bool (KYSystemSetup::*const passwordSlots[kRows])() = {
        &KYSystemSetup::changePassword1, &KYSystemSetup::changePassword2, &KYSystemSetup::changePassword3,
        &KYSystemSetup::changePassword4, &KYSystemSetup::changePassword5, &KYSystemSetup::changePassword6,
        &KYSystemSetup::changePassword7, &KYSystemSetup::changePassword8};
    for (int row = 0; row < kRows; ++row)
        connect(ui->btnChangePassword[row], &QPushButton::clicked, this, passwordSlots[row]);
    // With a direct connection the password is already in newPassword when the emit returns.
    connect(changePasswordWidget, &KYChangePassword::changePassword, this, &KYSystemSetup::changePassword,
            Qt::DirectConnection);
    // The table starts at row 2 because row 1 cannot be edited. Index 1 in the loop below takes
    // entry 0, slotSetSiteList2, which passes row 2 and so comes back to box index 1.
    void (KYSystemSetup::*const siteListSlots[kRows - 1])(bool) = {
        &KYSystemSetup::slotSetSiteList2, &KYSystemSetup::slotSetSiteList3, &KYSystemSetup::slotSetSiteList4,
        &KYSystemSetup::slotSetSiteList5, &KYSystemSetup::slotSetSiteList6, &KYSystemSetup::slotSetSiteList7,
        &KYSystemSetup::slotSetSiteList8};
    void (KYSystemSetup::*const playbackSlots[kRows - 1])(bool) = {
        &KYSystemSetup::slotSetPlayback2, &KYSystemSetup::slotSetPlayback3, &KYSystemSetup::slotSetPlayback4,
        &KYSystemSetup::slotSetPlayback5, &KYSystemSetup::slotSetPlayback6, &KYSystemSetup::slotSetPlayback7,
        &KYSystemSetup::slotSetPlayback8};
    for (int row = 1; row < kRows; ++row) {
        // The signal is clicked, not toggled, so only the user's own clicks run the slots. The
        // setChecked() calls in loadAccounts(), siteListClicked() and playbackClicked() do not set
        // off further changes.
        connect(ui->rights[kSiteListRight][row], &QCheckBox::clicked, this, siteListSlots[row - 1]);
        connect(ui->rights[kPlaybackRight][row], &QCheckBox::clicked, this, playbackSlots[row - 1]);
    }
}

KYSystemSetup::~KYSystemSetup()
{
    delete changePasswordWidget;
    delete ui;
}

void KYSystemSetup::loadAccounts()
{
    // Without an account manager the rows keep what they show, but the pending passwords are
    // dropped all the same.
    if (g_accountManager) {
        for (int row = 1; row < kRows; ++row) {
            ui->editUserName[row]->setText(g_accountManager->getUserName(row));
            for (int right = 0; right < Ui_KYSystemSetup::kRights; ++right)
                ui->rights[right][row]->setChecked(
                    g_accountManager->hasRight(row, Ui_KYSystemSetup::kRightColumns[right].right));
        }
    }
    // A password typed in an earlier showing but never applied must not be stored by a later
    // Apply.
    std::fill(std::begin(passwordChanged), std::end(passwordChanged), false);
}

int KYSystemSetup::checkPasswordSet(const QString &name) const
{
    return changePasswordWidget->checkUser(name);
}

int KYSystemSetup::firstRefusedName() const
{
    for (int row = 1; row < kRows; ++row) {
        const QString name = ui->editUserName[row]->text();
        // An empty name leaves the account's slot free.
        if (!name.isEmpty() && !KYAccountManager::isSafeFolderName(name))
            return row;
    }
    return -1;
}

// Stores names first, then rights, then passwords, and stops at the first call that fails. What
// was stored before the failure stays stored, which is why the caller's message speaks of accounts
// not saved completely. The caller must have checked that the account manager exists.
bool KYSystemSetup::storeAccounts()
{
    KYAccountManager *accounts = g_accountManager;
    if (!accounts->setUserName(0, QLatin1String(kAdministratorName)))
        return false;
    for (int row = 1; row < kRows; ++row) {
        if (!accounts->setUserName(row, ui->editUserName[row]->text()))
            return false;
    }
    for (int right = 0; right < Ui_KYSystemSetup::kRights; ++right) {
        // One pass of this loop sets a single right for all the accounts: first for account 0,
        // always on, then for accounts 1 to 7 from their boxes.
        const int32_t mask = Ui_KYSystemSetup::kRightColumns[right].right;
        if (!accounts->setRight(0, mask, true))
            return false;
        for (int row = 1; row < kRows; ++row) {
            if (!accounts->setRight(row, mask, ui->rights[right][row]->isChecked()))
                return false;
        }
    }
    for (int row = 0; row < kRows; ++row) {
        if (!passwordChanged[row])
            continue;
        if (!accounts->setPassword(row, newPassword[row]))
            return false;
        // Cleared one by one, so that after a failure the next Apply sends only the passwords that
        // were not taken yet.
        passwordChanged[row] = false;
    }
    return true;
}

void KYSystemSetup::pressApply()
{
    if (!g_accountManager)
        return;
    // Every name is checked before anything is stored, so a refused name
    // leaves the file as it was.
    const int refused = firstRefusedName();
    if (refused >= 0) {
        KYSetupMessage::warning(tr("The user name \"%1\" cannot be used.\nA user name cannot contain \"/\", "
                                   "\"\\\", \"..\" or control characters.")
                                    .arg(ui->editUserName[refused]->text()),
                                this);
        return;
    }
    // From here on the accounts are written; the password check below comes afterwards and undoes
    // nothing.
    if (!storeAccounts()) {
        KY_WARN << "the account file could not be written:" << g_accountManager->accountFilePath;
        KYSetupMessage::warning(tr("The account file could not be written.\nThe accounts are not saved completely."),
                                this);
        return;
    }
    // The check runs after the store so that passwords just set in this dialog count. It skips
    // accounts without the first right.
    for (int row = 1; row < kRows; ++row) {
        if (!ui->rights[0][row]->isChecked())
            continue;
        const QString name = ui->editUserName[row]->text();
        const int result = checkPasswordSet(name);
        // The dialog stays open at the first account that lacks a password. With rows 3 and 5 both
        // lacking one, the first Apply names row 3, and row 5 is named only once row 3 has its
        // password.
        if (result == KY_PASSWORD_NEW_USER) {
            KYSetupMessage::warning(tr("Please, set %1 password").arg(name), this);
            return;
        }
        // A failed lookup is only reported: the loop goes on and the dialog still closes.
        if (result < 0)
            KYSetupMessage::warning(tr("System Error. Can't set %1").arg(name), this);
    }
    close();
}

bool KYSystemSetup::openPasswordChange(int row)
{
    // The name comes from the edit field, so it may be one that has not been stored yet.
    const QString name = ui->editUserName[row - 1]->text();
    changePasswordWidget->row = row;
    changePasswordWidget->userName = name;
    if (name.isEmpty()) {
        // Row 1 has no name the user could fill in, so there it ends without a message.
        if (row > 1)
            KYSetupMessage::warning(tr("Fill in the username."), this);
        return false;
    }
    changePasswordWidget->show();
    return true;
}

bool KYSystemSetup::changePassword1() { return openPasswordChange(1); }
bool KYSystemSetup::changePassword2() { return openPasswordChange(2); }
bool KYSystemSetup::changePassword3() { return openPasswordChange(3); }
bool KYSystemSetup::changePassword4() { return openPasswordChange(4); }
bool KYSystemSetup::changePassword5() { return openPasswordChange(5); }
bool KYSystemSetup::changePassword6() { return openPasswordChange(6); }
bool KYSystemSetup::changePassword7() { return openPasswordChange(7); }
bool KYSystemSetup::changePassword8() { return openPasswordChange(8); }

bool KYSystemSetup::changePassword(int row, const QString &password)
{
    // Rows count from 1 here: row 8 goes to index 7, while 0 and 9 are refused. A second password
    // for the same row replaces the first.
    if (row < 1 || row > kRows)
        return false;
    passwordChanged[row - 1] = true;
    newPassword[row - 1] = password;
    return true;
}

void KYSystemSetup::siteListClicked(int row, bool checked)
{
    // Unticking Site List in row 3 clears box index 2 of Playback. Ticking it leaves Playback as
    // it is, since Site List may stand alone.
    if (!checked)
        ui->rights[kPlaybackRight][row - 1]->setChecked(false);
}

void KYSystemSetup::playbackClicked(int row, bool checked)
{
    // The opposite direction: ticking Playback brings Site List with it, and unticking Playback
    // leaves Site List alone.
    if (checked)
        ui->rights[kSiteListRight][row - 1]->setChecked(true);
}

void KYSystemSetup::slotSetSiteList2(bool checked) { siteListClicked(2, checked); }
void KYSystemSetup::slotSetSiteList3(bool checked) { siteListClicked(3, checked); }
void KYSystemSetup::slotSetSiteList4(bool checked) { siteListClicked(4, checked); }
void KYSystemSetup::slotSetSiteList5(bool checked) { siteListClicked(5, checked); }
void KYSystemSetup::slotSetSiteList6(bool checked) { siteListClicked(6, checked); }
void KYSystemSetup::slotSetSiteList7(bool checked) { siteListClicked(7, checked); }
void KYSystemSetup::slotSetSiteList8(bool checked) { siteListClicked(8, checked); }
void KYSystemSetup::slotSetPlayback2(bool checked) { playbackClicked(2, checked); }
void KYSystemSetup::slotSetPlayback3(bool checked) { playbackClicked(3, checked); }
void KYSystemSetup::slotSetPlayback4(bool checked) { playbackClicked(4, checked); }
void KYSystemSetup::slotSetPlayback5(bool checked) { playbackClicked(5, checked); }
void KYSystemSetup::slotSetPlayback6(bool checked) { playbackClicked(6, checked); }
void KYSystemSetup::slotSetPlayback7(bool checked) { playbackClicked(7, checked); }
void KYSystemSetup::slotSetPlayback8(bool checked) { playbackClicked(8, checked); }

void KYSystemSetup::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
