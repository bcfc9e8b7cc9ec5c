#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <type_traits>

class KYUnitController;
class QTreeWidgetItem;

// Sizes the record imposes on everything that fills it.
constexpr int KY_MAX_CHANNELS = 64;      // per-channel arrays, liveMask bits, channelItems
constexpr int KY_MAX_RELAYS = 4;         // relayOn bytes
constexpr int KY_MAX_DISKS = 64;         // hddStatus entries
constexpr int KY_SID_SIZE = 40;          // session id, not terminated when full
constexpr int KY_TEXT_CAPACITY = 64;     // uuid, folder, name, id, pw, camera names
constexpr int KY_SHORT_TEXT_CAPACITY = 32; // model, mac
constexpr int KY_HOST_CAPACITY = 256;    // ip
constexpr int KY_CAMERA_NAME_SLOT = 64;  // bytes per camera-name slot in camName
constexpr int KY_EXTRA_DEVICES = 16;     // map device items between relays and audio

// Unit types.
constexpr int KY_UNIT_TYPE_DVR = 256;
constexpr int KY_UNIT_TYPE_NVR = 512;
constexpr int KY_UNIT_TYPE_IPCAM = 1024;

// Connection state bits of siteInfo::status.
constexpr uint32_t KY_SITE_STATUS_LIVE = 0x00000001;
constexpr uint32_t KY_SITE_STATUS_LOGGED_IN = 0x00100000;
constexpr uint32_t KY_SITE_STATUS_REACHED = 0x01000000;
constexpr uint32_t KY_SITE_STATUS_DISCONNECTED = 0x10000000;
constexpr uint32_t KY_SITE_STATUS_CONNECTED_MASK = KY_SITE_STATUS_REACHED | KY_SITE_STATUS_LOGGED_IN;

// Security modes of siteInfo::ssl.
constexpr uint8_t KY_SSL_NONE = 0;
constexpr uint8_t KY_SSL_PROTOCOL_AND_WEB = 1;
constexpr uint8_t KY_SSL_PROTOCOL_ONLY = 2;
constexpr uint8_t KY_SSL_WEB_ONLY = 4;

// "undefined" in id and pw: no user name configured.
constexpr char KY_UNDEFINED_CREDENTIAL[] = "undefined";

// One configured unit. A flat block of plain fields: copying a record copies
// it whole, and a new record is all zero (siteInfo record{}). Texts are UTF-8,
// NUL-terminated within their capacity. Only the registry's own records own
// camName; tiles and connections take copies with siteCopyWithoutNames().
struct siteInfo
{
    char uuid[KY_TEXT_CAPACITY];
    char folder[KY_TEXT_CAPACITY];
    char name[KY_TEXT_CAPACITY];
    char id[KY_TEXT_CAPACITY];
    char pw[KY_TEXT_CAPACITY];
    char model[KY_SHORT_TEXT_CAPACITY];
    char mac[KY_SHORT_TEXT_CAPACITY];
    char ip[KY_HOST_CAPACITY];
    uint16_t port;
    int camera;
    int sensor;
    int relay;
    int extraDevices;
    int audio;
    int text;
    int serial;
    int8_t micEn;
    int8_t speakerEn;
    int type;
    uint32_t status;
    uint64_t liveMask;
    int16_t contrast[KY_MAX_CHANNELS];
    int16_t brightness[KY_MAX_CHANNELS];
    int16_t hue[KY_MAX_CHANNELS];
    int8_t saturation[KY_MAX_CHANNELS];
    int16_t contrastSaved[KY_MAX_CHANNELS];
    int16_t brightnessSaved[KY_MAX_CHANNELS];
    int16_t hueSaved[KY_MAX_CHANNELS];
    int8_t saturationSaved[KY_MAX_CHANNELS];
    int8_t blur[KY_MAX_CHANNELS];
    int8_t deinterlace[KY_MAX_CHANNELS];
    int8_t sharpness[KY_MAX_CHANNELS];
    uint8_t noVideo[KY_MAX_CHANNELS];
    uint8_t sensorOn[KY_MAX_CHANNELS];
    uint8_t motionOn[KY_MAX_CHANNELS];
    uint8_t panicOn[KY_MAX_CHANNELS];
    uint8_t relayOn[KY_MAX_RELAYS];
    int curChannel;
    int recording;
    uint8_t audioRecording;
    uint8_t hddCount;
    uint8_t hddActive;
    uint16_t hddStatus[KY_MAX_DISKS];
    uint32_t recStart;
    uint32_t recEnd;
    uint32_t recFlags;
    char sid[KY_SID_SIZE];
    uint8_t report;
    uint32_t protocoltype;
    KYUnitController *controller;
    QTreeWidgetItem *treeItem;
    QTreeWidgetItem *channelItems[KY_MAX_CHANNELS];
    int dstBias;
    int dstEndMonth;
    int dstEndDay;
    int dstEndTime;
    int timeOffset;        // unit clock minus the PC's UTC, seconds, from the last clock report
    uint8_t dst;
    char *camName; // camera slots of KY_CAMERA_NAME_SLOT bytes; owned by the registry's record
    int swVer;
    int hwVer;
    uint8_t motionW;
    uint8_t motionH;
    uint8_t ssl;
    // The unit sent a clock report: timeOffset holds its clock, also when
    // that offset is 0.
    uint8_t clockReported;
};

static_assert(std::is_trivially_copyable_v<siteInfo>, "records are copied as one block");
static_assert(std::is_standard_layout_v<siteInfo>, "records are plain data");

// --- text fields --------------------------------------------------------

// Stores bytes into a text field of the given capacity: at most capacity - 1
// bytes, never ending inside a UTF-8 sequence, the rest of the field zero.
void siteSetText(char *field, size_t capacity, const QByteArray &bytes);
// The bytes of a text field up to its first NUL, never past its capacity.
QByteArray siteTextBytes(const char *field, size_t capacity);

template<size_t N>
inline void siteSetText(char (&field)[N], const QByteArray &bytes)
{
    siteSetText(field, N, bytes);
}
template<size_t N>
inline void siteSetText(char (&field)[N], const QString &text)
{
    siteSetText(field, N, text.toUtf8());
}
template<size_t N>
inline void siteSetText(char (&field)[N], const char *text)
{
    siteSetText(field, N, QByteArray(text));
}
template<size_t N>
inline QByteArray siteTextBytes(const char (&field)[N])
{
    return siteTextBytes(field, N);
}
template<size_t N>
inline QString siteText(const char (&field)[N])
{
    return QString::fromUtf8(siteTextBytes(field, N));
}

// --- session id ---------------------------------------------------------

// Zeroes sid and stores at most KY_SID_SIZE bytes of the session id.
void siteSetSessionId(siteInfo &site, const QByteArray &sessionId);
// The session id text: the bytes up to the first NUL within the 40 bytes.
QByteArray siteSessionId(const siteInfo &site);

// --- camera names -------------------------------------------------------

// Replaces the record's camera-name block by a zero-filled one of `count`
// slots (none for 0); count is clamped to 0..KY_MAX_CHANNELS. False when the
// allocation failed (the record then has no block).
bool siteAllocCameraNames(siteInfo &site, int count);
// Frees the record's camera-name block; only for the registry's records.
void siteFreeCameraNames(siteInfo &site);
// Camera name of a channel; empty when the channel has no slot.
QString siteCameraName(const siteInfo &site, int channel);
QByteArray siteCameraNameBytes(const siteInfo &site, int channel);
// Writes a camera name (cut to 63 bytes); false when the channel has no slot.
bool siteSetCameraName(siteInfo &site, int channel, const QByteArray &name);
// "CAM%d" with the channel number counted from 1.
QByteArray siteDefaultCameraName(int channel);
// What a list shows for a channel: its camera name when the site has one for
// it, else "CAM%d" (also for a channel at or past the camera count).
QString siteCameraLabel(const siteInfo &site, int channel);

// --- records --------------------------------------------------------------

// A new zero-filled record on the heap; null when out of memory.
siteInfo *siteNewRecord();
// Frees a registry record together with its camera-name block.
void siteDeleteRecord(siteInfo *site);

// --- copies and state ---------------------------------------------------

// A tile's or connection's copy: every field, but no camera-name block, so
// the copy never owns or frees names. Names are read from the registry.
siteInfo siteCopyWithoutNames(const siteInfo &site);

// Both REACHED and LOGGED_IN set.
inline bool siteIsConnected(const siteInfo &site)
{
    return (site.status & KY_SITE_STATUS_CONNECTED_MASK) == KY_SITE_STATUS_CONNECTED_MASK;
}
// id equal to "undefined": no user name configured.
bool siteHasUndefinedLogin(const siteInfo &site);

// Clamps a channel count from a file or a unit to what the arrays hold.
inline int siteClampCameraCount(int count)
{
    return count < 0 ? 0 : (count > KY_MAX_CHANNELS ? KY_MAX_CHANNELS : count);
}
inline int siteClampRelayCount(int count)
{
    return count < 0 ? 0 : (count > KY_MAX_RELAYS ? KY_MAX_RELAYS : count);
}
inline int siteClampDiskCount(int count)
{
    return count < 0 ? 0 : (count > KY_MAX_DISKS ? KY_MAX_DISKS : count);
}
