#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QString>

#include <cstdint>

// The eleven rights of an account: one bit each of its permission mask.
constexpr int32_t KY_PERM_SITE_LIST = 0x001;
constexpr int32_t KY_PERM_PLAYBACK = 0x002;
constexpr int32_t KY_PERM_FAVORITE_GROUP = 0x004;
constexpr int32_t KY_PERM_STATUS_VIEW = 0x008;
constexpr int32_t KY_PERM_CONTROL = 0x010;
constexpr int32_t KY_PERM_MAP_LIST = 0x020;
constexpr int32_t KY_PERM_USER_ENABLE = 0x040;
constexpr int32_t KY_PERM_OPTION = 0x080;
constexpr int32_t KY_PERM_EVENT_VIEW = 0x100;
constexpr int32_t KY_PERM_SETUP_MENU = 0x200;
constexpr int32_t KY_PERM_SYSTEM_VIEW = 0x400;
constexpr int KY_PERM_COUNT = 11;

// Results of accountCheck.
constexpr int KY_LOGIN_ACCEPTED = 0;
constexpr int KY_LOGIN_INVALID = -1;
constexpr int KY_LOGIN_DENIED = 1;

// The local accounts in <home>/tessiv/orvaacc.xml: login check, remembered
// login, account names, passwords and rights. One instance, GUI thread only.
// Every query reads the file anew; every change rewrites it whole (mode 0600).
class KYAccountManager : public QObject
{
    Q_OBJECT

public:
    // Makes sure the account file exists (template beside the program, else
    // the default content) and reads the remembered login.
    explicit KYAccountManager(QObject *parent = nullptr);
    // The same with the home folder and the template's folder given.
    KYAccountManager(const QString &homePath, const QString &templateFolder, QObject *parent = nullptr);

    QString getValue(int index, const QString &key);
    bool setValue(int index, const QString &key, const QString &value);
    QString getUserName(int index);
    // False when the name cannot serve as a folder name or the file was not rewritten.
    bool setUserName(int index, const QString &name);
    bool setPassword(int index, const QString &password);

    static QString passwordDigest(const QString &password);
    static QString encodeBase64(const QString &text);
    static QString decodeBase64(const QString &text);
    QString getLastPassword() const;

    // 0 accepted, -1 invalid, 1 permission denied.
    int accountCheck(const QString &name, const QString &password);
    // Rewrites the remembered login. The password is kept only when the
    // operator asked to remember it or to log in automatically.
    bool lastAccountUpdate(const QString &name, const QString &password, bool rememberName,
                           bool rememberPassword, bool autoLogin);

    bool isSiteListEnabled(int index) { return hasRight(index, KY_PERM_SITE_LIST); }
    bool isPlaybackEnabled(int index) { return hasRight(index, KY_PERM_PLAYBACK); }
    bool isFavoriteGroupEnabled(int index) { return hasRight(index, KY_PERM_FAVORITE_GROUP); }
    bool isStatusViewEnabled(int index) { return hasRight(index, KY_PERM_STATUS_VIEW); }
    bool isControlEnabled(int index) { return hasRight(index, KY_PERM_CONTROL); }
    bool isMapListEnabled(int index) { return hasRight(index, KY_PERM_MAP_LIST); }
    bool isUserEnabled(int index) { return hasRight(index, KY_PERM_USER_ENABLE); }
    bool isOptionEnabled(int index) { return hasRight(index, KY_PERM_OPTION); }
    bool isEventViewEnabled(int index) { return hasRight(index, KY_PERM_EVENT_VIEW); }
    bool isSetupMenuEnabled(int index) { return hasRight(index, KY_PERM_SETUP_MENU); }
    bool isSystemViewEnabled(int index) { return hasRight(index, KY_PERM_SYSTEM_VIEW); }

    bool setSiteListEnabled(int index, bool on) { return setRight(index, KY_PERM_SITE_LIST, on); }
    bool setPlaybackEnabled(int index, bool on) { return setRight(index, KY_PERM_PLAYBACK, on); }
    bool setFavoriteGroupEnabled(int index, bool on) { return setRight(index, KY_PERM_FAVORITE_GROUP, on); }
    bool setStatusViewEnabled(int index, bool on) { return setRight(index, KY_PERM_STATUS_VIEW, on); }
    bool setControlEnabled(int index, bool on) { return setRight(index, KY_PERM_CONTROL, on); }
    bool setMapListEnabled(int index, bool on) { return setRight(index, KY_PERM_MAP_LIST, on); }
    bool setUserEnabled(int index, bool on) { return setRight(index, KY_PERM_USER_ENABLE, on); }
    bool setOptionEnabled(int index, bool on) { return setRight(index, KY_PERM_OPTION, on); }
    bool setEventViewEnabled(int index, bool on) { return setRight(index, KY_PERM_EVENT_VIEW, on); }
    bool setSetupMenuEnabled(int index, bool on) { return setRight(index, KY_PERM_SETUP_MENU, on); }
    bool setSystemViewEnabled(int index, bool on) { return setRight(index, KY_PERM_SYSTEM_VIEW, on); }

    // Whether account `index` has the right `mask` (one KY_PERM_ bit); index 0 has all.
    bool hasRight(int index, int32_t mask);
    // Grants or withdraws one right and rewrites the file.
    bool setRight(int index, int32_t mask, bool on);

    static int32_t parseHex(const QByteArray &text);
    // Writes the built-in default account file; false when it cannot be written.
    static bool createDefaultFile(const QString &path);

    // The default administrator password: the setting
    // KY_SETTING_DEFAULT_ADMIN_PASSWORD, "quvex" when it is not set.
    static QString defaultAdminPassword();

    // An account name that can name a folder: not empty, no "/", "\", "..",
    // no control characters.
    static bool isSafeFolderName(const QString &name);
    // <home>/tessiv/<currentUserName>; empty while no safe name is logged in.
    QString userDataPath() const;
    // Creates the per-user data folder (mode 0700); false when it cannot be made.
    bool ensureUserDataFolder() const;

    // Logged-in account (set by a login check that found the account).
    QString currentUserName;
    int currentUser = -1;
    // Remembered login, "lastuser" of the file.
    QString lastUserName;
    QString lastUserPass;
    QString lastRName;
    QString lastRPass;
    QString lastAutoLogin;
    QString accountFilePath;

private:
    void init(const QString &homePath, const QString &templateFolder);
    bool readDocument();
    QDomElement findAccount(int index) const;
    bool writeDocument(int indent);
    int32_t storedMask(int index);

    QString m_homePath;
    QDomDocument accountDoc;
};

// Setting that overrides the default administrator password of a new file.
constexpr char KY_SETTING_DEFAULT_ADMIN_PASSWORD[] = "accounts/defaultAdminPassword";
constexpr char KY_DEFAULT_ADMIN_PASSWORD[] = "quvex";
constexpr char KY_PASSWORD_MARKER[] = "ZARIM";
