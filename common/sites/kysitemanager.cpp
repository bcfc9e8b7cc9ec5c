/*
 * Keeps the list of site records in memory, loads and saves it as an XML file, fills tree widgets
 * from it and runs a controller for each connected record. Reports from a controller arrive queued
 * on the registry's thread, pass the isLive check, and then change the record, go out as a signal,
 * or both. The controller table, not the record's pointer, decides which controllers exist and
 * must be deleted. Records replaced by a load are retired rather than freed, so pointers to them
 * stay valid until the destructor. connectAll also runs a waiting phase that ends after enough
 * answers or on a timeout.
 */
#include "common/sites/kysitemanager.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kyprivatefile.h"
#include "common/sites/kysitelistfile.h"
#include "common/unit/kycertificatepins.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>

namespace {

// The length counts the "n" prefix too, so the uuid of an added unit needs at least ten characters
// after the prefix.
constexpr int kMinimumUuidLength = 11; // shorter uuid texts in a set-up tree are invalid
// saveSiteSetupResult tests this letter before it looks for a record, so the uuid of a stored
// record must not begin with it.
constexpr QChar kAddedUnitPrefix = QLatin1Char('n');

const char kFolderIcon[] = ":/img/dvr_cam/folderClose.png";
const char kCameraIcon[] = ":/img/dvr_cam/camConnected.png";

// Camera items get these flags as well. Only the report tree has check boxes, and its items cannot
// be dragged.
Qt::ItemFlags unitFlags(int mode)
{
    if (mode == KY_FILL_TREE_REPORT)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

// Unlike units, folders cannot be dragged in any mode.
Qt::ItemFlags folderFlags(int mode)
{
    if (mode == KY_FILL_TREE_REPORT)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Q_ASSERT_X is compiled out of release builds, so this stops a wrong caller only in debug builds.
// The record functions take no lock and rely on their callers keeping to the one thread.
void assertOwnThread(const QObject *object)
{
    Q_ASSERT_X(QThread::currentThread() == object->thread(), "KYSiteManager",
               "records are written on the registry's thread only");
    Q_UNUSED(object);
}

} // namespace

KYSiteManager::KYSiteManager(QObject *parent)
    : QObject(parent)
{
    // The variable replaces the default wait only when it parses as a whole number above zero;
    // "abc", "0" or "-5" leave the default in place.
    bool ok = false;
    const int firstAnswerMs = qEnvironmentVariableIntValue(kFirstAnswerWaitVariable, &ok);
    if (ok && firstAnswerMs > 0)
        m_firstAnswerWaitMs = firstAnswerMs;
}

KYSiteManager::~KYSiteManager()
{
    // No unit thread may outlive the records and the registry it reports to.
    const QList<KYUnitController *> controllers = m_controllers.keys();
    // The loop walks a copy of the keys because releaseController erases from the table.
    // Controllers were built with pointers to records, so all of them must have ended before the
    // records are deleted below.
    for (KYUnitController *controller : controllers)
        releaseController(controller);
    if (m_waitTimerId)
        killTimer(m_waitTimerId);
    // The override cursor is shared by the whole application; a waiting phase still running here
    // must take its own cursor off the stack.
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
    for (siteInfo *site : std::as_const(m_sites))
        siteDeleteRecord(site);
    for (siteInfo *site : std::as_const(m_retired))
        siteDeleteRecord(site);
}

// Moves the records to the retired list instead of deleting them, because running controllers and
// their table entries may still point to them. They are freed in the destructor. Controllers are
// not stopped here; disconnectAll(true) still reaches them through the table.
void KYSiteManager::clearList()
{
    m_retired.append(m_sites);
    m_sites.clear();
}

// Compares exact UTF-8 bytes, so case matters. With duplicate uuids the first record in the list
// wins, and retired records are never found. The pointer stays owned by the registry.
siteInfo *KYSiteManager::findSite(const QString &uuid) const
{
    const QByteArray key = uuid.toUtf8();
    for (siteInfo *site : m_sites) {
        if (siteTextBytes(site->uuid) == key)
            return site;
    }
    return nullptr;
}

// Records with the given uuid are left out, so a site that keeps its own name does not clash with
// itself. The comparison is by exact bytes: "Gate" and "gate" are different names.
bool KYSiteManager::isSiteNameUsed(const QString &uuid, const QString &name) const
{
    const QByteArray uuidKey = uuid.toUtf8();
    const QByteArray nameKey = name.toUtf8();
    return std::any_of(m_sites.cbegin(), m_sites.cend(), [&](const siteInfo *site) {
        return siteTextBytes(site->uuid) != uuidKey && siteTextBytes(site->name) == nameKey;
    });
}

// Counts UTF-16 units as QString does, not the UTF-8 bytes of the stored text, and gives 0 for an
// empty list.
int KYSiteManager::maxSiteNameLength() const
{
    int longest = 0;
    for (const siteInfo *site : m_sites)
        longest = std::max(longest, int(siteText(site->name).size()));
    return longest;
}

// A folder exists only as text on each of its records, so renaming rewrites that text on every
// match. Renaming to a name already in use merges the two folders the next time a tree is filled.
// The file changes only with the next save.
void KYSiteManager::renameFolder(const QByteArray &oldName, const QByteArray &newName)
{
    for (siteInfo *site : std::as_const(m_sites)) {
        if (siteTextBytes(site->folder) == oldName)
            siteSetText(site->folder, newName);
    }
}

// Takes the colour values of one channel from a separate working copy into the stored record,
// found by uuid, and then marks them as saved in the copy. With curChannel 3 only index 3 of each
// array is touched; edits on other channels stay unsaved.
void KYSiteManager::saveColorControl(siteInfo *copy)
{
    if (!copy)
        return;
    siteInfo *site = findSite(siteText(copy->uuid));
    const int c = copy->curChannel;
    // The channel indexes fixed arrays of KY_MAX_CHANNELS entries, so this test has to come before
    // any access.
    if (!site || c < 0 || c >= KY_MAX_CHANNELS)
        return;
    site->brightness[c] = copy->brightness[c];
    site->contrast[c] = copy->contrast[c];
    site->hue[c] = copy->hue[c];
    site->saturation[c] = copy->saturation[c];
    copy->brightnessSaved[c] = copy->brightness[c];
    copy->contrastSaved[c] = copy->contrast[c];
    copy->hueSaved[c] = copy->hue[c];
    copy->saturationSaved[c] = copy->saturation[c];
}

// The old list is retired before the file is read, so after a failed load the list is empty, not
// the previous one. Pointers into the old list still work, but findSite no longer returns those
// records.
bool KYSiteManager::loadXML()
{
    assertOwnThread(this);
    clearList();
    QByteArray content;
    if (!KYPrivateFile::read(m_sitePath, &content)) {
        KY_LOG << "no site list at" << m_sitePath;
        return false;
    }
    QList<siteInfo *> records;
    if (!KYSiteListFile::parse(content, &records)) {
        KY_WARN << "site list is not readable:" << m_sitePath;
        // The parser may have added records before it met the error. They belong to this caller
        // and are not yet in m_sites, so nothing else would free them.
        for (siteInfo *site : std::as_const(records))
            siteDeleteRecord(site);
        return false;
    }
    m_sites = records;
    KY_LOG << "loaded" << m_sites.size() << "sites from" << m_sitePath;
    return true;
}

// An empty list is refused with false and the file stays as it is. This matters after a failed
// load, which leaves the list empty: a save then cannot replace the existing file with an empty
// one.
bool KYSiteManager::saveXML()
{
    assertOwnThread(this);
    if (m_sites.isEmpty())
        return false;
    return KYPrivateFile::write(m_sitePath, KYSiteListFile::serialize(m_sites));
}

// The logged-in bit counts only together with the reached bit. An NVR that is reached but not
// logged in gives ":/img/dvr_cam/nvrLoginFailed.png"; without the reached bit it gives
// "nvrDisconnected.png". An unknown type returns an empty path, and fillTree then sets no icon.
QString KYSiteManager::unitIconPath(const siteInfo &site)
{
    const bool reached = site.status & KY_SITE_STATUS_REACHED;
    const bool loggedIn = site.status & KY_SITE_STATUS_LOGGED_IN;
    const char *kind;
    switch (site.type) {
    case KY_UNIT_TYPE_DVR:
        kind = "dvr";
        break;
    case KY_UNIT_TYPE_NVR:
        kind = "nvr";
        break;
    case KY_UNIT_TYPE_IPCAM:
        // IP cameras have no login-failed picture.
        return QStringLiteral(":/img/dvr_cam/ipcam%1.png")
            .arg(reached ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    default:
        return {};
    }
    const QString state = reached && loggedIn ? QStringLiteral("Connected")
        : reached                             ? QStringLiteral("LoginFailed")
                                              : QStringLiteral("Disconnected");
    return QStringLiteral(":/img/dvr_cam/%1%2.png").arg(QLatin1String(kind), state);
}

// Returns false for a null tree and also when there are no records, but in the second case the
// tree has already been emptied.
bool KYSiteManager::fillTree(QTreeWidget *tree, int mode)
{
    if (!tree)
        return false;
    tree->clear();
    // Only the main tree's items are remembered in the records. Filling another tree must leave
    // these pointers alone, since the main tree and its items still exist.
    if (mode == KY_FILL_TREE_MAIN) {
        // The clear destroyed the unit and camera items the records pointed to.
        for (siteInfo *site : std::as_const(m_sites)) {
            site->treeItem = nullptr;
            std::fill(std::begin(site->channelItems), std::end(site->channelItems), nullptr);
        }
    }
    if (m_sites.isEmpty())
        return false;

    for (siteInfo *site : std::as_const(m_sites)) {
        const QString folderName = siteText(site->folder);
        QTreeWidgetItem *folder = nullptr;
        // Folders are matched by text over the whole tree, so records need not be sorted: folders
        // A, B, A in the list give two top-level items, with the third record placed under the
        // first A.
        for (int i = 0; i < tree->topLevelItemCount() && !folder; ++i) {
            if (tree->topLevelItem(i)->text(0) == folderName)
                folder = tree->topLevelItem(i);
        }
        if (!folder) {
            folder = new QTreeWidgetItem(tree);
            folder->setText(0, folderName);
            folder->setFlags(folderFlags(mode));
            folder->setIcon(0, QIcon(QLatin1String(kFolderIcon)));
            folder->setExpanded(true);
        }

        auto *unit = new QTreeWidgetItem(folder);
        unit->setFlags(unitFlags(mode));
        if (mode == KY_FILL_TREE_MAIN)
            site->treeItem = unit;
        unit->setText(0, siteText(site->name));
        const QString icon = unitIconPath(*site);
        if (!icon.isEmpty())
            unit->setIcon(0, QIcon(icon));
        // This uuid is what saveSiteSetupResult reads back to find the record, so an item without
        // it would be skipped there.
        unit->setData(0, KY_ITEM_ROLE_UUID, siteText(site->uuid));
        if (mode == KY_FILL_TREE_REPORT)
            unit->setCheckState(0, site->report ? Qt::Checked : Qt::Unchecked);
        // Cameras are listed only for units with a connected status bit. The clamped count keeps
        // the loop in range, and the role holds the zero-based channel.
        if (mode == KY_FILL_TREE_CAMERAS && (site->status & KY_SITE_STATUS_CONNECTED_MASK)) {
            const int cameras = siteClampCameraCount(site->camera);
            for (int n = 0; n < cameras; ++n) {
                auto *camera = new QTreeWidgetItem(unit);
                camera->setText(0, siteCameraName(*site, n));
                camera->setFlags(unitFlags(mode));
                camera->setIcon(0, QIcon(QLatin1String(kCameraIcon)));
                camera->setData(0, KY_ITEM_ROLE_CHANNEL, n);
            }
        }
    }
    return true;
}

// Writes the file from the tree, not from m_sites: order, folders and unit names come from the
// items, the remaining unit data from the records or from findAddedUnit. A unit missing from the
// tree is missing from the file. The records in memory do not change, so a loadXML is needed to
// take over the result.
bool KYSiteManager::saveSiteSetupResult(QTreeWidget *tree, const KYAddedUnitLookup &findAddedUnit)
{
    assertOwnThread(this);
    if (!tree)
        return false;
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("siteinfo"));
    for (int f = 0; f < tree->topLevelItemCount(); ++f) {
        const QTreeWidgetItem *folder = tree->topLevelItem(f);
        // The element is written even for a folder without units, whereas saveXML writes folders
        // only from the records in them.
        xml.writeStartElement(QStringLiteral("folder"));
        xml.writeAttribute(QStringLiteral("name"), KYSiteListFile::xmlText(folder->text(0)));
        for (int u = 0; u < folder->childCount(); ++u) {
            const QTreeWidgetItem *unit = folder->child(u);
            const QVariant data = unit->data(0, KY_ITEM_ROLE_UUID);
            // Data that is not a string becomes an empty uuid, which the length test below then
            // skips.
            const QString uuid = data.typeId() == QMetaType::QString ? data.toString() : QString();
            const QString name = unit->text(0);
            KY_LOG << "Save Unit name:" << name << "uuid:" << uuid;
            if (uuid.size() < kMinimumUuidLength) {
                KY_LOG << "invalid uuid";
                continue;
            }
            // Added units have no record yet. The callback gets the uuid without its prefix, so
            // "n" followed by an id is looked up by the id alone.
            if (uuid.startsWith(kAddedUnitPrefix)) {
                KYAddedUnit added;
                if (findAddedUnit && findAddedUnit(uuid.mid(1), &added))
                    KYSiteListFile::writeAddedUnit(xml, name, added);
                else
                    KY_LOG << "no added unit for" << uuid;
                continue;
            }
            const siteInfo *site = findSite(uuid);
            if (!site)
                continue;
            KYSiteListFile::writeUnit(xml, *site, &name);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return KYPrivateFile::write(m_sitePath, content);
}

// Used when a unit reports a new identity: overwrites its description, resets the camera names to
// defaults and clears the state kept per channel. Returns null when no record has the uuid. Saving
// and signalling are left to unitInfoChanged.
siteInfo *KYSiteManager::applyUnitInfoChange(const QString &uuid, const QString &mac, const QByteArray &model,
                                             int cameras, int audio, int sensors, int relays)
{
    assertOwnThread(this);
    siteInfo *site = findSite(uuid);
    if (!site)
        return nullptr;
    siteSetText(site->mac, mac);
    siteSetText(site->model, model);
    site->audio = audio;
    site->sensor = sensors;
    site->relay = siteClampRelayCount(relays);
    site->camera = siteClampCameraCount(cameras);
    // Without a names block the count must go to 0, so that the loop below, and later code that
    // counts cameras, does not touch names that do not exist.
    if (!siteAllocCameraNames(*site, site->camera)) {
        KY_WARN << "no memory for the camera names of" << uuid;
        site->camera = 0;
    }
    for (int n = 0; n < site->camera; ++n)
        siteSetCameraName(*site, n, siteDefaultCameraName(n));
    // Per-channel values of the old identity mean nothing for the new one.
    const auto zero = [](auto &array) { std::memset(array, 0, sizeof array); };
    // The lambda takes each array by reference, so sizeof gives the size of the whole array. A
    // field changed to a pointer would have only the pointer's own size cleared, so it must not be
    // passed here.
    zero(site->contrast);
    zero(site->brightness);
    zero(site->hue);
    zero(site->saturation);
    zero(site->contrastSaved);
    zero(site->brightnessSaved);
    zero(site->hueSaved);
    zero(site->saturationSaved);
    zero(site->blur);
    zero(site->deinterlace);
    zero(site->sharpness);
    zero(site->noVideo);
    zero(site->sensorOn);
    zero(site->motionOn);
    zero(site->panicOn);
    zero(site->relayOn);
    zero(site->hddStatus);
    site->curChannel = 0;
    site->recording = 0;
    site->audioRecording = 0;
    site->hddCount = 0;
    site->hddActive = 0;
    site->recStart = 0;
    site->recEnd = 0;
    site->recFlags = 0;
    return site;
}

// Changes only the record in memory; unlike a new identity, this report leads to neither a save
// nor a signal in slotGetDevInfo.
siteInfo *KYSiteManager::applyDeviceInfo(const QString &uuid, int firmwareVersion, int hardwareVersion,
                                         const QString &model)
{
    assertOwnThread(this);
    siteInfo *site = findSite(uuid);
    if (!site)
        return nullptr;
    site->swVer = firmwareVersion;
    site->hwVer = hardwareVersion;
    siteSetText(site->model, model);
    return site;
}

siteInfo *KYSiteManager::applyDvrInfo(const QString &uuid, int cameras, int audio, int sensors, int relays,
                                      int motionWidth, int motionHeight)
{
    assertOwnThread(this);
    siteInfo *site = findSite(uuid);
    if (!site)
        return nullptr;
    const int newCount = siteClampCameraCount(cameras);
    // The names are rebuilt only when the count differs or the block is missing, so a repeated
    // report with the same count leaves them alone.
    if (newCount != site->camera || (newCount > 0 && !site->camName)) {
        // Keep the names the block had and name new channels; the block
        // always has a slot for every channel.
        QList<QByteArray> names;
        // Names are copied out before the count and the block change, because both are needed to
        // read the old ones. Going from 4 to 8 cameras, channels 0 to 3 keep their names and 4 to
        // 7 get default ones; going from 8 to 4 drops the last four.
        for (int n = 0; n < newCount; ++n) {
            const QByteArray old = siteCameraNameBytes(*site, n);
            names.append(n < site->camera && site->camName ? old : siteDefaultCameraName(n));
        }
        site->camera = newCount;
        if (!siteAllocCameraNames(*site, newCount)) {
            KY_WARN << "no memory for the camera names of" << uuid;
            site->camera = 0;
        }
        for (int n = 0; n < site->camera; ++n)
            siteSetCameraName(*site, n, names[n]);
    }
    site->audio = audio;
    site->sensor = sensors;
    site->relay = siteClampRelayCount(relays);
    // The cast keeps the low eight bits; slotGetDvrInfo already passes values from 0 to 255.
    site->motionW = uint8_t(motionWidth);
    site->motionH = uint8_t(motionHeight);
    return site;
}

// ---------------------------------------------------------------- certificates

bool KYSiteManager::setCertificatePinsPath(const QString &path)
{
    m_pins = std::make_unique<KYCertificatePins>(path);
    return m_pins->load();
}

// connectUnit reads the store each time it makes a controller, so the removal takes effect there
// at the next connection.
bool KYSiteManager::forgetCertificate(const QString &uuid)
{
    return m_pins && m_pins->remove(uuid);
}

// An empty result means no pin is known, or no store is set; connectUnit then starts the
// controller without one.
QByteArray KYSiteManager::pinnedCertificate(const QString &uuid) const
{
    return m_pins ? m_pins->fingerprint(uuid) : QByteArray();
}

void KYSiteManager::certificatePinned(const QString &uuid, const QByteArray &sha256)
{
    if (!m_pins) {
        KY_WARN << "no certificate store: the certificate of" << uuid << "is not kept";
        return;
    }
    if (!m_pins->setFingerprint(uuid, sha256))
        KY_WARN << "could not keep the certificate of" << uuid << "in" << m_pins->path();
}

// ---------------------------------------------------------------- connections

KYUnitController *KYSiteManager::controllerOf(const QString &uuid) const
{
    // Gives null after disconnectUnit even when the controller was kept, because the record lets
    // go of it while the table still holds it.
    const siteInfo *site = findSite(uuid);
    return site ? site->controller : nullptr;
}

bool KYSiteManager::isLive(KYUnitController *controller, quint64 serial) const
{
    // The serial, not the address, identifies the controller: a new one may
    // be allocated where a released one was.
    const auto it = m_controllers.constFind(controller);
    // The pointer serves only as a lookup key and is not dereferenced, so it may belong to a
    // deleted controller. If serial 5 was released and serial 6 now sits at the same address, a
    // late report carrying 5 is refused. A controller stopped but kept fails on the live flag.
    return it != m_controllers.cend() && it->serial == serial && it->live;
}

void KYSiteManager::wireController(KYUnitController *c, quint64 serial)
{
    // Queued: the controller reports from its own thread with owned values;
    // the registry takes them on its thread, where records are written.
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
    // The check runs inside each lambda, on arrival rather than when the report is sent, because
    // the controller may be released while the report waits in the queue.
    connect(c, &KYUnitController::unitConnected, this,
            [this, c, serial](const QString &uuid, const QByteArray &sid) {
                if (isLive(c, serial))
                    unitConnected(uuid, sid);
            }, queued);
    connect(c, &KYUnitController::unitDisconnected, this,
            [this, c, serial](const QString &uuid, const QString &address, ushort port, int rc) {
                if (isLive(c, serial))
                    unitDisconnected(uuid, address, port, rc);
            }, queued);
    connect(c, &KYUnitController::unitEventReceived, this,
            [this, c, serial](const QString &uuid, int channel, uint time, unsigned char dst, uint word,
                              const QByteArray &text) {
                if (isLive(c, serial))
                    emit unitEvent(uuid, channel, time, dst, word, text);
            }, queued);
    connect(c, &KYUnitController::unitRecordEventReceived, this,
            [this, c, serial](const QString &uuid, unsigned char recording, unsigned char diskCount,
                              unsigned char activeDisk, const QList<quint16> &disks, uint start, uint end,
                              uint flags) {
                if (isLive(c, serial))
                    unitRecordEventReceived(uuid, recording, diskCount, activeDisk, disks, start, end, flags);
            }, queued);
    connect(c, &KYUnitController::unitRelayEventReceived, this,
            [this, c, serial](const QString &uuid, const QByteArray &states) {
                if (isLive(c, serial))
                    unitRelayEventReceived(uuid, states);
            }, queued);
    connect(c, &KYUnitController::unitTextIn, this,
            [this, c, serial](const QString &uuid, int channel, uint time, unsigned char dst, int length,
                              const QByteArray &text) {
                if (isLive(c, serial))
                    unitTextInReceived(uuid, channel, time, dst, length, text);
            }, queued);
    connect(c, &KYUnitController::disconnectedUnit, this,
            [this, c, serial](KYUnitController *) {
                // Never dereferences a controller released before the report arrived.
                if (isLive(c, serial))
                    disconnectedUnit(c);
            }, queued);
    connect(c, &KYUnitController::unitInfoChanged, this,
            [this, c, serial](const QString &uuid, const QString &mac, const QByteArray &model, int v, int a,
                              int s, int r) {
                if (isLive(c, serial))
                    unitInfoChanged(uuid, mac, model, v, a, s, r);
            }, queued);
    connect(c, &KYUnitController::sigGetDevInfo, this,
            [this, c, serial](const QString &uuid, int sw, int hw, const QString &model) {
                if (isLive(c, serial))
                    slotGetDevInfo(uuid, sw, hw, model);
            }, queued);
    connect(c, &KYUnitController::sigGetDvrInfo, this,
            [this, c, serial](const QString &uuid, int v, int a, int s, int r, char w, char h) {
                if (isLive(c, serial))
                    slotGetDvrInfo(uuid, v, a, s, r, w, h);
            }, queued);
    connect(c, &KYUnitController::sslCertificatePinned, this,
            [this, c, serial](const QString &uuid, const QByteArray &sha256) {
                if (isLive(c, serial))
                    certificatePinned(uuid, sha256);
            }, queued);
    connect(c, &KYUnitController::sslCertificateRefused, this,
            [this, c, serial](const QString &uuid, const QByteArray &expected, const QByteArray &presented,
                              const QString &reason) {
                if (!isLive(c, serial))
                    return;
                emit sslCertificateRefused(uuid, expected, presented, reason);
                // The unit answered, if not as hoped: it counts for the wait.
                answerReceived();
            }, queued);
}

// Ends a controller for good and blocks the calling thread until its thread has finished. A
// pointer that is not in the table is ignored, so releasing the same one twice does nothing the
// second time.
void KYSiteManager::releaseController(KYUnitController *controller)
{
    const auto it = m_controllers.find(controller);
    if (it == m_controllers.end())
        return;
    // The record may already hold a newer controller or none, so its pointer is cleared only if it
    // still names this one. This must happen before the erase, which makes the iterator invalid.
    if (it->site && it->site->controller == controller)
        it->site->controller = nullptr;
    m_controllers.erase(it);
    // Disconnecting stops new reports, but those already queued are still delivered; with the
    // table entry gone, isLive drops them.
    disconnect(controller, nullptr, this, nullptr);
    controller->stopUnit();
    // Cooperative stop: the socket and any pause were woken; never terminated.
    controller->wait();
    // Destroying a QThread that is still running aborts the program, so the delete has to follow
    // the wait.
    delete controller;
}

void KYSiteManager::connectUnit(siteInfo *site, bool addToStatus)
{
    assertOwnThread(this);
    if (!site)
        return;
    // A record has at most one controller, so a reconnect first stops the old one and waits for it
    // to end.
    if (site->controller)
        releaseController(site->controller);
    site->controller = nullptr;

    auto *controller = new KYUnitController(site, m_timing);
    const QString uuid = siteText(site->uuid);
    const QByteArray pin = pinnedCertificate(uuid);
    if (!pin.isEmpty())
        controller->setPinnedFingerprint(pin);
    // The serial is never reused. The table entry and the connections must both be in place before
    // startUnit, or early reports would have no receiver or be refused by isLive.
    const quint64 serial = m_nextSerial++;
    m_controllers.insert(controller, ControllerEntry{serial, site, true});
    site->controller = controller;
    wireController(controller, serial);
    controller->startUnit();

    // A unit connected without a new status row is remembered instead, so unitInfoChanged can tell
    // listeners that the change belongs to it. The next connected or disconnected report from any
    // unit clears this.
    if (addToStatus)
        emit addSiteStatusTable(site);
    else
        m_waitingUuid = uuid;
}

void KYSiteManager::disconnectUnit(siteInfo *site, bool release)
{
    assertOwnThread(this);
    if (!site || !site->controller)
        return;
    KYUnitController *controller = site->controller;
    site->controller = nullptr;
    if (release) {
        releaseController(controller);
        return;
    }
    // Stopped but kept: a controller nobody holds would never be deleted and
    // its queued reports would still arrive; it is silenced instead.
    const auto it = m_controllers.find(controller);
    if (it != m_controllers.end()) {
        // With live off, the controller's own disconnectedUnit report is refused too, so it is not
        // deleted when its thread ends. That waits for disconnectAll(true) or the destructor.
        it->live = false;
        it->site = nullptr;
    }
    controller->stopUnit();
}

// With release, the controllers are stopped and awaited one after another, so the call can take as
// long as all their stops together.
void KYSiteManager::disconnectAll(bool release)
{
    assertOwnThread(this);
    for (siteInfo *site : std::as_const(m_sites))
        disconnectUnit(site, release);
    if (release) {
        // Also those stopped earlier without release, and any left on
        // records of an earlier load.
        const QList<KYUnitController *> rest = m_controllers.keys();
        for (KYUnitController *controller : rest)
            releaseController(controller);
    }
}

void KYSiteManager::connectAll()
{
    assertOwnThread(this);
    emit clearSiteStatusTable();
    // One answer is expected per record. The count and timer are set before any controller starts,
    // so that early answers are counted.
    m_waitingCount = int(m_sites.size());
    if (m_waitTimerId)
        killTimer(m_waitTimerId);
    // Precise: a coarse timer may end the wait up to 5 % early.
    m_waitTimerId = startTimer(m_firstAnswerWaitMs, Qt::PreciseTimer);
    // One wait cursor per phase: a restart during a running phase does not
    // stack a second one that the end would never take off.
    if (!m_waitCursor && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_waitCursor = true;
    }
    emit sigSetStatusBar(tr("Waiting for a response from unit..."), 0);
    // Slots on the signals sent from connectUnit may change m_sites. The copy keeps the loop
    // valid, and records retired meanwhile are still allocated.
    const QList<siteInfo *> sites = m_sites;
    for (siteInfo *site : sites)
        connectUnit(site, true);
}

// Both ways out of the waiting phase, the last answer and the timeout, end here. The timer is
// already stopped by then, and the finished signal goes out last, after the cursor and status text
// are reset.
void KYSiteManager::endConnectAll()
{
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    emit sigSetStatusBar(QString(), 0);
    emit sigInitConnectionFinished();
}

void KYSiteManager::answerReceived()
{
    // A timer id of 0 means no phase is running, so late answers are not counted. The zero-delay
    // call lets the current report finish before the phase can end.
    if (m_waitTimerId)
        QTimer::singleShot(0, this, &KYSiteManager::slotSetWaitingUint);
}

// Counts one answer and restarts the clock. With three units the first wait lasts
// m_firstAnswerWaitMs, the first and second answers each start a wait of m_nextAnswerWaitMs, and
// the third ends the phase. The timer is tested again because the phase may have ended since the
// call was queued.
void KYSiteManager::slotSetWaitingUint()
{
    if (!m_waitTimerId)
        return;
    killTimer(m_waitTimerId);
    m_waitTimerId = 0;
    --m_waitingCount;
    if (m_waitingCount <= 0) {
        endConnectAll();
        return;
    }
    m_waitTimerId = startTimer(m_nextAnswerWaitMs, Qt::PreciseTimer);
}

// Runs when the next answer did not come in time: the phase ends for all units still missing.
// Their controllers keep running, and later reports are handled as usual but no longer counted.
void KYSiteManager::timerEvent(QTimerEvent *event)
{
    if (!m_waitTimerId || event->timerId() != m_waitTimerId) {
        QObject::timerEvent(event);
        return;
    }
    KY_LOG << "Time out: waiting for a response from uint:" << m_waitingCount;
    killTimer(m_waitTimerId);
    m_waitTimerId = 0;
    m_waitingCount = 0;
    endConnectAll();
}

// ---------------------------------------------------------------- reports

void KYSiteManager::unitConnected(const QString &uuid, const QByteArray &sessionId)
{
    // The session id is cut at its first NUL byte, so the bytes "ab", NUL, "cd" are passed on as
    // "ab"; without a NUL all of it is used.
    const int nul = sessionId.indexOf('\0');
    emit connectedUnit(uuid, nul >= 0 ? sessionId.left(nul) : sessionId);
    m_waitingUuid.clear();
    answerReceived();
}

void KYSiteManager::unitDisconnected(const QString &uuid, const QString &address, ushort port, int status)
{
    siteInfo *site = findSite(uuid);
    // The report carries the address and port the connection used. If the record has since been
    // edited, the signal is held back so the new connection is not shown as lost, but the answer
    // still counts for the wait.
    if (!site || QString::fromLocal8Bit(siteTextBytes(site->ip)) != address || site->port != port) {
        // A connection made before the site was edited.
        KY_LOG << "unitDisconnected changed ip" << address << "port" << port;
    } else {
        emit disconnectedUnit(site, status);
    }
    m_waitingUuid.clear();
    answerReceived();
}

void KYSiteManager::unitRecordEventReceived(const QString &uuid, unsigned char recording, unsigned char diskCount,
                                            unsigned char activeDisk, const QList<quint16> &diskStates,
                                            uint recordStart, uint recordEnd, uint recordFlags)
{
    // Always the full table, zero past what the unit sent.
    QList<quint16> disks = diskStates.mid(0, kDiskStateEntries);
    // Longer lists were cut just above, so this only ever adds zeros.
    disks.resize(kDiskStateEntries, 0);
    emit unitRecordEvent(uuid, recording, diskCount, activeDisk, disks, recordStart, recordEnd, recordFlags);
}

void KYSiteManager::unitRelayEventReceived(const QString &uuid, const QByteArray &relayStates)
{
    QByteArray states = relayStates.left(kRelayStateBytes);
    // The cut above guarantees that the number of padding bytes is not negative; listeners can
    // index kRelayStateBytes entries without checking.
    states.append(QByteArray(kRelayStateBytes - states.size(), '\0'));
    emit unitRelayEvent(uuid, states);
}

void KYSiteManager::unitTextInReceived(const QString &uuid, int channel, uint time, unsigned char dst, int length,
                                       const QByteArray &text)
{
    // The length travels with the text: never more than the text holds.
    const int kept = std::clamp(length, 0, int(text.size()));
    // A length of 10 with 6 bytes of text is passed on as 6, and a negative length as 0 with empty
    // text.
    emit unitTextIn(uuid, channel, time, dst, kept, text.left(kept));
}

// Deletes a controller that reports its own end. releaseController also clears the record's
// pointer, so a later connectUnit starts afresh.
void KYSiteManager::disconnectedUnit(KYUnitController *controller)
{
    if (!controller || !m_controllers.contains(controller))
        return;
    releaseController(controller);
}

void KYSiteManager::unitInfoChanged(const QString &uuid, const QString &mac, const QByteArray &model, int cameras,
                                    int audio, int sensors, int relays)
{
    siteInfo *site = applyUnitInfoChange(uuid, mac, model, cameras, audio, sensors, relays);
    if (!site)
        return;
    // Listeners are told before the save, so the table shows the new identity even when writing
    // the file fails. The last argument is true for the unit that connectUnit is waiting for.
    emit editSiteStatusTable(site, true, uuid == m_waitingUuid);
    if (!saveXML())
        KY_WARN << "site list not saved after the change of" << uuid;
}

void KYSiteManager::slotGetDevInfo(const QString &uuid, int firmwareVersion, int hardwareVersion,
                                   const QString &model)
{
    applyDeviceInfo(uuid, firmwareVersion, hardwareVersion, model);
}

// Where char is signed, a width of 200 arrives as -56; the cast to uchar restores 200 before it
// widens to int.
void KYSiteManager::slotGetDvrInfo(const QString &uuid, int cameras, int audio, int sensors, int relays,
                                   char motionWidth, char motionHeight)
{
    // The grid sizes are unsigned bytes carried in a char.
    applyDvrInfo(uuid, cameras, audio, sensors, relays, uchar(motionWidth), uchar(motionHeight));
}
