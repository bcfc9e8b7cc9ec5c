#include "client/setup/kychangepassword.h"

#include "client/clientglobals.h"
#include "client/setup/kysetupmessage.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kyprivatefile.h"
#include "ui_kychangepassword.h"

#include <QDomDocument>

namespace {

constexpr int kRussianMinimumWidth = 390;
constexpr int kRussianMinimumHeight = 190;

} // namespace

KYChangePassword::KYChangePassword(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KYChangePassword)
{
    ui->setupUi(this);
    if (KYSetupMessage::russianTranslationPresent())
        setMinimumSize(kRussianMinimumWidth, kRussianMinimumHeight);
    connect(ui->btnOk, &QPushButton::clicked, this, &KYChangePassword::checkChangePassword);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

KYChangePassword::~KYChangePassword()
{
    delete ui;
}

QString KYChangePassword::accountFilePath() const
{
    if (!m_accountFilePath.isEmpty())
        return m_accountFilePath;
    return g_accountManager ? g_accountManager->accountFilePath : QString();
}

QString KYChangePassword::passwordDigest(const QString &password)
{
    // The account manager's own digest (of the UTF-8 bytes), so a password
    // with letters beyond ASCII matches what the manager stored.
    return KYAccountManager::passwordDigest(password);
}

int KYChangePassword::accountCheck(const QString &name, const QString &password) const
{
    QByteArray content;
    if (!KYPrivateFile::read(accountFilePath(), &content, kMaxAccountFileBytes))
        return KY_PASSWORD_FILE_ERROR;
    QDomDocument document;
    if (!document.setContent(content, false))
        return KY_PASSWORD_FILE_ERROR;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("account"))
        return KY_PASSWORD_FILE_ERROR;
    for (QDomElement user = root.firstChildElement(QStringLiteral("user")); !user.isNull();
         user = user.nextSiblingElement(QStringLiteral("user"))) {
        if (user.attribute(QStringLiteral("name")) != name)
            continue;
        QString stored = user.attribute(QStringLiteral("pass"));
        if (stored.isEmpty())
            return KY_PASSWORD_NEW_USER;
        stored.remove(QLatin1String(KY_PASSWORD_MARKER));
        return stored == passwordDigest(password) ? KY_PASSWORD_MATCH : KY_PASSWORD_MISMATCH;
    }
    return KY_PASSWORD_NEW_USER;
}

void KYChangePassword::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ui->editOriginalPassword->clear();
    ui->editPassword->clear();
    ui->editRePassword->clear();
    setWindowTitle(tr("Change Password") + QLatin1String(" - ") + userName);
    const bool newUser = accountCheck(userName, ui->editOriginalPassword->text()) == KY_PASSWORD_NEW_USER;
    ui->labelInfo->setText(newUser ? tr("New User") + QLatin1String(" : ") + userName : QString());
    ui->labelOriginalPassword->setEnabled(!newUser);
    ui->editOriginalPassword->setEnabled(!newUser);
    QLineEdit *start = newUser ? ui->editPassword : ui->editOriginalPassword;
    start->setCursorPosition(0);
    start->setFocus(Qt::OtherFocusReason);
}

bool KYChangePassword::checkChangePassword()
{
    switch (accountCheck(userName, ui->editOriginalPassword->text())) {
    case KY_PASSWORD_MISMATCH:
        ui->labelInfo->setText(tr("Original Password is invalid."));
        return false;
    case KY_PASSWORD_FILE_ERROR:
        ui->labelInfo->setText(tr("Not Found a Account File"));
        return false;
    default:
        break;
    }
    if (ui->editPassword->text() != ui->editRePassword->text()) {
        ui->labelInfo->setText(tr("Passwords do not match."));
        return false;
    }
    emit changePassword(row, ui->editPassword->text());
    close();
    return true;
}

void KYChangePassword::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    ui->retranslateUi(this);
    ui->labelInfo->clear();
}
