#include "common/sites/kyaccountmanager.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyprivatefile.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QXmlStreamWriter>

namespace {

constexpr char kAccountFolder[] = "/tessiv";
constexpr char kAccountFileName[] = "/orvaacc.xml";
constexpr int kAccountSlots = 8;
constexpr int kCopyTries = 16;
constexpr int kSetValueIndent = 1;
constexpr int kLastUserIndent = 4;
constexpr int32_t kDefaultAdminMask = 0x0FF;

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

KYAccountManager::KYAccountManager(QObject *parent)
    : QObject(parent)
{
    init(QDir::homePath(), QCoreApplication::applicationDirPath());
}

KYAccountManager::KYAccountManager(const QString &homePath, const QString &templateFolder, QObject *parent)
    : QObject(parent)
{
    init(homePath, templateFolder);
}

void KYAccountManager::init(const QString &homePath, const QString &templateFolder)
{
    m_homePath = homePath;
    const QString folder = homePath + QLatin1String(kAccountFolder);
    accountFilePath = folder + QLatin1String(kAccountFileName);
    KY_LOG << "AccountManager :" << accountFilePath;

    QByteArray content;
    if (!KYPrivateFile::read(accountFilePath, &content)) {
        if (QFileInfo::exists(accountFilePath))
            return; // there but unreadable: never replaced
        KYPrivateFile::ensureFolder(folder);
        const QString templatePath = templateFolder + QLatin1String(kAccountFileName);
        bool found = false;
        for (int tries = kCopyTries; tries > 0 && !found; --tries) {
            if (QFile::copy(templatePath, accountFilePath))
                QFile::setPermissions(accountFilePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (!QFileInfo::exists(accountFilePath))
                createDefaultFile(accountFilePath);
            found = QFileInfo::exists(accountFilePath);
        }
        if (!found) {
            KY_WARN << "no account file at" << accountFilePath;
            if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
                QMessageBox::critical(nullptr, QStringLiteral("Dravik Lumoran Tessiv Pro"),
                                      tr("Not Found Account File.\nPlease contact your DVR administrator."));
            }
            return;
        }
        KY_LOG << "AccountManager :" << accountFilePath;
        if (!KYPrivateFile::read(accountFilePath, &content))
            return;
    }

    if (!accountDoc.setContent(content, false) || accountDoc.documentElement().tagName() != QLatin1String("account")) {
        KY_WARN << "account file is not readable:" << accountFilePath;
        return;
    }
    for (QDomNode node = accountDoc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull() || element.tagName() != QLatin1String("lastuser"))
            continue;
        lastUserName = element.attribute(QStringLiteral("name"));
        lastUserPass = element.attribute(QStringLiteral("pass"));
        lastRName = element.attribute(QStringLiteral("rname"));
        lastRPass = element.attribute(QStringLiteral("rpass"));
        lastAutoLogin = element.attribute(QStringLiteral("autologin"));
    }
}

bool KYAccountManager::readDocument()
{
    QByteArray content;
    if (!KYPrivateFile::read(accountFilePath, &content))
        return false;
    if (!accountDoc.setContent(content, false))
        return false;
    return accountDoc.documentElement().tagName() == QLatin1String("account");
}

QDomElement KYAccountManager::findAccount(int index) const
{
    if (index < 0)
        return {};
    // Every node counts for the index, whatever its kind (blank text is no node).
    int position = 0;
    for (QDomNode node = accountDoc.documentElement().firstChild(); !node.isNull();
         node = node.nextSibling(), ++position) {
        if (position == index) {
            const QDomElement element = node.toElement();
            if (!element.isNull() && element.tagName() == QLatin1String("user"))
                return element;
            return {};
        }
    }
    return {};
}

bool KYAccountManager::writeDocument(int indent)
{
    return KYPrivateFile::write(accountFilePath, accountDoc.toByteArray(indent));
}

QString KYAccountManager::getValue(int index, const QString &key)
{
    KY_LOG << "getValue :" << accountFilePath;
    if (!readDocument())
        return {};
    const QDomElement account = findAccount(index);
    return account.isNull() ? QString() : account.attribute(key);
}

bool KYAccountManager::setValue(int index, const QString &key, const QString &value)
{
    KY_LOG << "setValue :" << accountFilePath;
    if (!readDocument())
        return false;
    QDomElement account = findAccount(index);
    if (account.isNull())
        return false;
    account.setAttribute(key, value);
    KY_LOG << "setValue :" << accountFilePath;
    return writeDocument(kSetValueIndent);
}

QString KYAccountManager::getUserName(int index)
{
    return getValue(index, QStringLiteral("name"));
}

bool KYAccountManager::setUserName(int index, const QString &name)
{
    // A free slot keeps an empty name; any other name must be able to name a folder.
    if (!name.isEmpty() && !isSafeFolderName(name)) {
        KY_WARN << "refused account name" << name;
        return false;
    }
    return setValue(index, QStringLiteral("name"), name);
}

bool KYAccountManager::setPassword(int index, const QString &password)
{
    return setValue(index, QStringLiteral("pass"), QLatin1String(KY_PASSWORD_MARKER) + passwordDigest(password));
}

QString KYAccountManager::passwordDigest(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toBase64());
}

QString KYAccountManager::encodeBase64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString KYAccountManager::decodeBase64(const QString &text)
{
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QString KYAccountManager::getLastPassword() const
{
    return decodeBase64(lastUserPass);
}

int KYAccountManager::accountCheck(const QString &name, const QString &password)
{
    if (!readDocument())
        return KY_LOGIN_INVALID;
    const QString digest = passwordDigest(password);
    const QString marker = QLatin1String(KY_PASSWORD_MARKER);
    int position = 0;
    int found = -1;
    for (QDomNode node = accountDoc.documentElement().firstChild(); !node.isNull();
         node = node.nextSibling(), ++position) {
        const QDomElement element = node.toElement();
        if (element.isNull() || element.tagName() != QLatin1String("user")
            || element.attribute(QStringLiteral("name")) != name)
            continue;
        QString stored = element.attribute(QStringLiteral("pass"));
        if (!stored.contains(marker)) {
            KY_LOG << "Don't use " << marker;
            return KY_LOGIN_INVALID;
        }
        stored.remove(marker);
        if (stored == digest) {
            found = position;
            break;
        }
    }
    if (found < 0)
        return KY_LOGIN_INVALID;
    // The name becomes the per-user folder: a name that cannot be one logs nobody in.
    if (!isSafeFolderName(name)) {
        KY_WARN << "account name cannot name a folder:" << name;
        return KY_LOGIN_INVALID;
    }
    currentUserName = name;
    currentUser = found;
    if (found == 0)
        return KY_LOGIN_ACCEPTED;
    return isUserEnabled(found) ? KY_LOGIN_ACCEPTED : KY_LOGIN_DENIED;
}

bool KYAccountManager::lastAccountUpdate(const QString &name, const QString &password, bool rememberName,
                                         bool rememberPassword, bool autoLogin)
{
    KY_LOG << "lastAccountUpdate :" << accountFilePath;
    if (!readDocument())
        return false;
    // Automatic login needs the password too; otherwise it is kept only on request.
    const bool keepPassword = rememberPassword || autoLogin;
    QDomElement root = accountDoc.documentElement();
    for (QDomElement last = root.firstChildElement(QStringLiteral("lastuser")); !last.isNull();
         last = last.nextSiblingElement(QStringLiteral("lastuser"))) {
        lastUserName = name;
        lastUserPass = keepPassword ? encodeBase64(password) : QString();
        last.setAttribute(QStringLiteral("name"), lastUserName);
        last.setAttribute(QStringLiteral("pass"), lastUserPass);
        lastRName = flagText(rememberName);
        lastRPass = flagText(rememberPassword);
        lastAutoLogin = flagText(autoLogin);
        last.setAttribute(QStringLiteral("rname"), lastRName);
        last.setAttribute(QStringLiteral("rpass"), lastRPass);
        last.setAttribute(QStringLiteral("autologin"), lastAutoLogin);
    }
    KY_LOG << "lastAccountUpdate :" << accountFilePath;
    return writeDocument(kLastUserIndent);
}

int32_t KYAccountManager::storedMask(int index)
{
    const QString attr = getValue(index, QStringLiteral("attr"));
    QByteArray bytes = QByteArray::fromBase64(attr.toLatin1());
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return parseHex(bytes);
}

bool KYAccountManager::hasRight(int index, int32_t mask)
{
    if (index == 0)
        return true;
    if (index < 0 || index >= 32)
        return false;
    return ((storedMask(index) >> index) & mask) != 0;
}

bool KYAccountManager::setRight(int index, int32_t mask, bool on)
{
    if (index < 0 || index >= 32)
        return false;
    int32_t rights = storedMask(index) >> index;
    rights = on ? (rights | mask) : (rights & ~mask);
    // Stored shifted by the account's own index, as every existing file has it.
    const int64_t stored = int32_t(uint32_t(rights) << index);
    return setValue(index, QStringLiteral("attr"), encodeBase64(QString::number(stored, 16)));
}

int32_t KYAccountManager::parseHex(const QByteArray &text)
{
    qsizetype i = text.startsWith("0x") ? 2 : 0;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            break;
        value = value * 16 + digit; // wraps like the 32-bit accumulator it replaces
    }
    return int32_t(value);
}

QString KYAccountManager::defaultAdminPassword()
{
    QSettings settings;
    return settings.value(QLatin1String(KY_SETTING_DEFAULT_ADMIN_PASSWORD), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD))
        .toString();
}

bool KYAccountManager::createDefaultFile(const QString &path)
{
    const QString adminPassword = defaultAdminPassword();
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("account"));
    for (int slot = 0; slot < kAccountSlots; ++slot) {
        const bool admin = slot == 0;
        xml.writeEmptyElement(QStringLiteral("user"));
        xml.writeAttribute(QStringLiteral("attr"),
                           admin ? encodeBase64(QString::number(kDefaultAdminMask, 16)) : QString());
        xml.writeAttribute(QStringLiteral("pass"),
                           admin ? QLatin1String(KY_PASSWORD_MARKER) + passwordDigest(adminPassword) : QString());
        xml.writeAttribute(QStringLiteral("name"), admin ? QStringLiteral("admin") : QString());
    }
    xml.writeEmptyElement(QStringLiteral("policy"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("open"));
    xml.writeEmptyElement(QStringLiteral("lastuser"));
    xml.writeAttribute(QStringLiteral("pass"), encodeBase64(adminPassword));
    xml.writeAttribute(QStringLiteral("rname"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("admin"));
    xml.writeAttribute(QStringLiteral("rpass"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("autologin"), QStringLiteral("1"));
    xml.writeEndElement();
    xml.writeEndDocument();
    return KYPrivateFile::write(path, content);
}

bool KYAccountManager::isSafeFolderName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString KYAccountManager::userDataPath() const
{
    if (!isSafeFolderName(currentUserName))
        return {};
    return m_homePath + QLatin1String(kAccountFolder) + QLatin1Char('/') + currentUserName;
}

bool KYAccountManager::ensureUserDataFolder() const
{
    const QString path = userDataPath();
    return !path.isEmpty() && KYPrivateFile::ensureFolder(path);
}
