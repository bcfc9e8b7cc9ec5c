#pragma once

// The units' binary protocol: packet framing, the session preamble, the login
// and attach messages, and the catalogue of command and reply codes. Every
// integer on the wire is big-endian; the records below are byte images, read
// and written only through the helpers in common/wire/wirebytes.h.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// ---- Framing ---------------------------------------------------------------

constexpr char ZARIM_INDICATOR[] = "ZARIM";
constexpr size_t ZARIM_INDICATOR_SIZE = 5;
constexpr uint32_t ZARIM_PACKET_VERSION = 2;      // current units; older ones send 1
constexpr uint32_t ZARIM_PACKET_VERSION_OLD = 1;
constexpr uint32_t ZARIM_REPLY_BIT = 0x80000000u; // a reply is its request's code with this bit

constexpr size_t ZARIM_SESSION_ID_SIZE = 40;
constexpr size_t ZARIM_MAX_CHANNELS = 128;        // channel ids 0..127 fit every per-channel table

// 32 bytes in front of every packet, both directions.
struct zarimPacketHeader
{
    uint8_t version[4];   // 0 in requests
    uint8_t length[4];    // payload bytes that follow
    uint8_t command[4];   // ZARIM_CMD_* / ZARIM_RES_*
    uint8_t reserved[20]; // zero in requests, never read
};
static_assert(sizeof(zarimPacketHeader) == 32, "packet header is 32 bytes");
constexpr size_t ZARIM_HEADER_SIZE = sizeof(zarimPacketHeader);

// 48 bytes that open an attached connection (and, with a zero id, the login).
struct zarimHello
{
    uint8_t indicator[5]; // "ZARIM"
    uint8_t zero[3];
    uint8_t sessionId[ZARIM_SESSION_ID_SIZE];
};
static_assert(sizeof(zarimHello) == 48, "hello is 48 bytes");
constexpr size_t ZARIM_HELLO_SIZE = sizeof(zarimHello);

constexpr size_t ZARIM_LOGIN_PAYLOAD_SIZE = 100;
constexpr size_t ZARIM_LOGIN_TEXT_FIELD = 32;     // user name and password, NUL-terminated
constexpr size_t ZARIM_LOGIN_USER_OFFSET = 4;
constexpr size_t ZARIM_LOGIN_PASSWORD_OFFSET = 36;

struct zarimRequestLogin
{
    zarimHello hello;
    zarimPacketHeader header;
    uint8_t payload[ZARIM_LOGIN_PAYLOAD_SIZE];
};
static_assert(sizeof(zarimRequestLogin) == 180, "login request is 180 bytes");

struct zarimResponseLogin
{
    zarimPacketHeader header;      // not checked
    uint8_t sessionId[ZARIM_SESSION_ID_SIZE];
    uint8_t unread1[4];
    uint8_t status[4];             // ZARIM_LOGIN_*
    uint8_t unread2[32];
};
static_assert(sizeof(zarimResponseLogin) == 112, "login reply is 112 bytes");
constexpr size_t ZARIM_LOGIN_STATUS_OFFSET = 76; // from the start of the reply

constexpr uint32_t ZARIM_LOGIN_OK = 0;
constexpr uint32_t ZARIM_LOGIN_USER_COUNT = 3;

constexpr size_t ZARIM_CHANNEL_INFO_PAYLOAD_SIZE = 32;
constexpr size_t ZARIM_ATTACH_SIZE = ZARIM_HELLO_SIZE + ZARIM_HEADER_SIZE + ZARIM_CHANNEL_INFO_PAYLOAD_SIZE;
static_assert(ZARIM_ATTACH_SIZE == 112, "attach message is 112 bytes");

// ---- Channel-info reply ------------------------------------------------------

struct zarimUnitInfo
{
    uint8_t channelCount[4];
    uint8_t unread1[4];
    uint8_t sampleBits[4];
    uint8_t sampleRate[4];
    uint8_t unread2[24];
};
static_assert(sizeof(zarimUnitInfo) == 40, "unit info is 40 bytes");

struct zarimChannelInfo
{
    uint8_t channelId;
    uint8_t kept;
    uint8_t ptz;
    uint8_t streamCount;
    uint8_t audio;
    uint8_t unread[19];
};
static_assert(sizeof(zarimChannelInfo) == 24, "channel record is 24 bytes");

// One stream a channel offers; read through the accessors below.
struct zarimStreamInfo
{
    uint8_t bytes[64];

    bool enabled() const { return bytes[0] != 0; }
    uint8_t kind() const { return bytes[1]; }
    uint8_t rankByte() const { return bytes[3]; }
    uint32_t rankWord() const;
    uint8_t streamId() const { return bytes[12]; }
    uint32_t capabilities() const;
};
static_assert(sizeof(zarimStreamInfo) == 64, "stream entry is 64 bytes");

constexpr uint8_t ZARIM_STREAM_KIND_VIDEO = 1;
constexpr uint8_t ZARIM_STREAM_KIND_JPEG = 2;
constexpr uint32_t ZARIM_STREAM_CAP_PRIMARY = 0x1000;
constexpr uint32_t ZARIM_STREAM_CAP_SECONDARY_LOW = 0x2000;
constexpr uint32_t ZARIM_STREAM_CAP_SECONDARY = 0x4000;

// Stream roles a tile asks for.
constexpr int ZARIM_STREAM_PRIMARY = 0;
constexpr int ZARIM_STREAM_SECONDARY = 1;
constexpr int ZARIM_STREAM_JPEG = 2;
constexpr int ZARIM_STREAM_ROLES = 3;

// ---- Media frame header ------------------------------------------------------

struct zarimFrameHeader
{
    uint8_t bytes[64];
};
static_assert(sizeof(zarimFrameHeader) == 64, "frame header is 64 bytes");
constexpr size_t ZARIM_FRAME_HEADER_SIZE = sizeof(zarimFrameHeader);
constexpr size_t ZARIM_FRAME_CHANNEL_OFFSET = 4;
constexpr size_t ZARIM_FRAME_FLAGS_OFFSET = 8;
constexpr size_t ZARIM_FRAME_KIND_OFFSET = 12;
constexpr size_t ZARIM_FRAME_WIDTH_OFFSET = 16;
constexpr size_t ZARIM_FRAME_HEIGHT_OFFSET = 20;
constexpr size_t ZARIM_FRAME_SIZE_OFFSET = 24;
constexpr size_t ZARIM_FRAME_TIME_OFFSET = 28;
constexpr size_t ZARIM_FRAME_EVENT_OFFSET = 36;
constexpr size_t ZARIM_FRAME_DST_OFFSET = 45;

constexpr uint32_t ZARIM_FRAME_COVERT = 0x8000;
constexpr uint32_t ZARIM_FRAME_VIDEO = 0x1;
constexpr uint32_t ZARIM_FRAME_AUDIO = 0x2;
constexpr uint32_t ZARIM_FRAME_KEY = 0x100;
constexpr uint32_t ZARIM_FRAME_CODEC_MASK = 0x70000;
constexpr uint32_t ZARIM_VIDEO_H264 = 0x10000;
constexpr uint32_t ZARIM_AUDIO_PCM = 0x10000;
constexpr uint32_t ZARIM_AUDIO_ADPCM_32K = 0x20000;
constexpr uint32_t ZARIM_AUDIO_G723_24K = 0x40000;

// ---- Command and reply codes ---------------------------------------------------

constexpr uint32_t ZARIM_CMD_LOGIN = 0x00000001;
constexpr uint32_t ZARIM_CMD_KEEP_ALIVE = 0x00000003;
constexpr uint32_t ZARIM_CMD_CHANNEL_INFO = 0x00000010;
constexpr uint32_t ZARIM_CMD_DEVICE_INFO = 0x00000011;
constexpr uint32_t ZARIM_CMD_PTZ_CONTROL = 0x00000020;
constexpr uint32_t ZARIM_CMD_STREAM_CHANGE = 0x00000030;
constexpr uint32_t ZARIM_CMD_MIC_CONTROL = 0x00000031;
constexpr uint32_t ZARIM_CMD_RELAY_CONTROL = 0x00000032;
constexpr uint32_t ZARIM_CMD_PLAYBACK_CONTROL = 0x00000033;
constexpr uint32_t ZARIM_CMD_EVENT_LOG = 0x00000103;
constexpr uint32_t ZARIM_CMD_RECORD_INFO = 0x00000104;
constexpr uint32_t ZARIM_CMD_TEXT_SEARCH = 0x00000107;
constexpr uint32_t ZARIM_CMD_SMART_SEARCH_DATA = 0x00000108;
constexpr uint32_t ZARIM_CMD_SMART_SEARCH_JPEG = 0x00000109;
constexpr uint32_t ZARIM_CMD_EVENT_MASK = 0x00001000;
constexpr uint32_t ZARIM_CMD_STREAM_OPEN = 0x00001010;
constexpr uint32_t ZARIM_CMD_RECORD_STATUS = 0x00001020;
constexpr uint32_t ZARIM_CMD_DISK_INFO = 0x00002000;
constexpr uint32_t ZARIM_CMD_COPY = 0x00002001;
constexpr uint32_t ZARIM_CMD_ESTIMATE = 0x00002002;
constexpr uint32_t ZARIM_CMD_SYSTEM = 0x0F000000;
constexpr uint32_t ZARIM_CMD_FIRMWARE_UPLOAD = 0x0F000002;

constexpr uint32_t ZARIM_RES_DEVICE_INFO = 0x80000011;
constexpr uint32_t ZARIM_RES_MIC_CONTROL = 0x80000031;
constexpr uint32_t ZARIM_RES_RELAY_STATUS = 0x80000032;
constexpr uint32_t ZARIM_RES_EVENT_LOG = 0x80000103;
constexpr uint32_t ZARIM_RES_RECORD_INFO = 0x80000104;
constexpr uint32_t ZARIM_RES_TEXT_SEARCH = 0x80000107;
constexpr uint32_t ZARIM_RES_SMART_SEARCH_DATA = 0x80000108;
constexpr uint32_t ZARIM_RES_SMART_SEARCH_JPEG = 0x80000109;
constexpr uint32_t ZARIM_RES_EVENT = 0x80001000;
constexpr uint32_t ZARIM_RES_STREAM_FRAME = 0x80001010;
constexpr uint32_t ZARIM_RES_STREAM_FRAME2 = 0x80001011;
constexpr uint32_t ZARIM_FRAME_EVENT = 0x80001013;
constexpr uint32_t ZARIM_RES_RECORD_STATUS = 0x80001020;
constexpr uint32_t ZARIM_RES_PLAYBACK_STATUS = 0x80001021;
constexpr uint32_t ZARIM_RES_DISK_INFO = 0x80002000;
constexpr uint32_t ZARIM_RES_COPY = 0x80002001;
constexpr uint32_t ZARIM_RES_ESTIMATE = 0x80002002;
constexpr uint32_t ZARIM_RES_COPY_DATA = 0x80002004;
constexpr uint32_t ZARIM_RES_COPY_DATA_ACK = 0x80002005;
constexpr uint32_t ZARIM_RES_FIRMWARE_UPLOAD = 0x8F000002;

static_assert(ZARIM_RES_DEVICE_INFO == (ZARIM_CMD_DEVICE_INFO | ZARIM_REPLY_BIT), "reply rule");
static_assert(ZARIM_RES_STREAM_FRAME == (ZARIM_CMD_STREAM_OPEN | ZARIM_REPLY_BIT), "reply rule");
static_assert(ZARIM_RES_COPY == (ZARIM_CMD_COPY | ZARIM_REPLY_BIT), "reply rule");

// True for both media frame codes, which every reader treats alike.
constexpr bool zarimIsStreamFrame(uint32_t command)
{
    return command == ZARIM_RES_STREAM_FRAME || command == ZARIM_RES_STREAM_FRAME2;
}

// ---- Request payload sizes -------------------------------------------------------

constexpr size_t ZARIM_DEVICE_INFO_PAYLOAD_SIZE = 8;
constexpr size_t ZARIM_PTZ_PAYLOAD_SIZE = 88;
constexpr size_t ZARIM_STREAM_CHANGE_PAYLOAD_SIZE = 64;
constexpr size_t ZARIM_MIC_PAYLOAD_SIZE = 28;
constexpr size_t ZARIM_RELAY_PAYLOAD_SIZE = 4;
constexpr size_t ZARIM_PLAYBACK_PAYLOAD_SIZE = 284;
constexpr size_t ZARIM_EVENT_LOG_PAYLOAD_SIZE = 536;
constexpr size_t ZARIM_RECORD_INFO_PAYLOAD_SIZE = 544;
constexpr size_t ZARIM_TEXT_SEARCH_PAYLOAD_SIZE = 92;
constexpr size_t ZARIM_SMART_DATA_PAYLOAD_SIZE = 40;
constexpr size_t ZARIM_SMART_JPEG_PAYLOAD_SIZE = 108;
constexpr size_t ZARIM_EVENT_MASK_PAYLOAD_SIZE = 520;
constexpr size_t ZARIM_STREAM_OPEN_HEAD_SIZE = 36;
constexpr size_t ZARIM_STREAM_OPEN_ENTRY_SIZE = 48;
constexpr size_t ZARIM_STREAM_OPEN_PAYLOAD_SIZE =
    ZARIM_STREAM_OPEN_HEAD_SIZE + ZARIM_MAX_CHANNELS * ZARIM_STREAM_OPEN_ENTRY_SIZE;
static_assert(ZARIM_STREAM_OPEN_PAYLOAD_SIZE == 6180, "stream open is 6180 bytes");
constexpr size_t ZARIM_DISK_INFO_PAYLOAD_SIZE = 4;
constexpr size_t ZARIM_COPY_PAYLOAD_SIZE = 312;
constexpr size_t ZARIM_ESTIMATE_PAYLOAD_SIZE = 168;
constexpr size_t ZARIM_COPY_ACK_PAYLOAD_SIZE = 64;

// ---- Request constants -----------------------------------------------------------

constexpr uint32_t ZARIM_MULTI_OPEN_MARK = 0x00090000;
constexpr uint32_t ZARIM_OLD_UNIT_EVENT_MASK = 0x00003FBF;
constexpr uint32_t ZARIM_ALL_EVENTS_MASK = 0xFFFFFFFF;
constexpr uint32_t ZARIM_WHOLE_UNIT = 0xFFFFFFFF; // talk addressed to the unit, not a channel

// PTZ codes; a shifted preset sets ZARIM_PTZ_SHIFT in the code word.
constexpr uint32_t ZARIM_PTZ_STOP = 1;
constexpr uint32_t ZARIM_PTZ_MOVE = 2;
constexpr uint32_t ZARIM_PTZ_ZOOM_IN = 3;
constexpr uint32_t ZARIM_PTZ_ZOOM_OUT = 4;
constexpr uint32_t ZARIM_PTZ_FOCUS_IN = 5;
constexpr uint32_t ZARIM_PTZ_FOCUS_OUT = 6;
constexpr uint32_t ZARIM_PTZ_IRIS_IN = 7;
constexpr uint32_t ZARIM_PTZ_IRIS_OUT = 8;
constexpr uint32_t ZARIM_PTZ_ON = 9;
constexpr uint32_t ZARIM_PTZ_OFF = 10;
constexpr uint32_t ZARIM_PTZ_ALARM = 11;
constexpr uint32_t ZARIM_PTZ_TOUR = 100;
constexpr uint32_t ZARIM_PTZ_PATTERN = 101;
constexpr uint32_t ZARIM_PTZ_HOME = 102;
constexpr uint32_t ZARIM_PTZ_SCAN = 103;
constexpr uint32_t ZARIM_PTZ_PRESET = 104;
constexpr uint32_t ZARIM_PTZ_MENU = 1000;
constexpr uint32_t ZARIM_PTZ_ENTER = 1002;
constexpr uint32_t ZARIM_PTZ_ESC = 1003;
constexpr uint32_t ZARIM_PTZ_EASY_FOCUS = 1011;
constexpr uint32_t ZARIM_PTZ_SHIFT = 0x10000000;
constexpr uint8_t ZARIM_PTZ_DIR_PLUS = 0x01;
constexpr uint8_t ZARIM_PTZ_DIR_MINUS = 0x80;

// The 88-byte PTZ block a caller fills and the client sends unchanged.
struct zarimRequestPtz
{
    uint8_t bytes[ZARIM_PTZ_PAYLOAD_SIZE];
};
static_assert(sizeof(zarimRequestPtz) == 88, "PTZ block is 88 bytes");

// Playback control words.
constexpr uint32_t ZARIM_PB_PLAY = 0x0000000C;
constexpr uint32_t ZARIM_PB_STEP = 0x00000204;
constexpr uint32_t ZARIM_PB_PAUSE = 0x00000010;
constexpr uint32_t ZARIM_PB_AUDIO_ON = 0x00000001;
constexpr uint32_t ZARIM_PB_AUDIO_OFF = 0x00000005;
constexpr uint32_t ZARIM_PB_JUMP = 0x00000080;
constexpr uint32_t ZARIM_PB_JUMP_BACK = 0x00000480;
constexpr uint32_t ZARIM_PB_CHANNELS = 0x00000100;
constexpr uint32_t ZARIM_PB_AUDIO_NONE = 0x80000000;

// DST words of the playback and search requests.
constexpr uint32_t ZARIM_DST_ON = 0x00090000;
constexpr uint32_t ZARIM_DST_OFF_PLAYBACK = 0x00080000;
constexpr uint32_t ZARIM_SEARCH_DST = 0x00090000;
constexpr uint32_t ZARIM_SEARCH_STOP = 0x00000001;

constexpr uint32_t ZARIM_CALENDAR_TIMEUNIT_HOUR = 2;
constexpr uint32_t ZARIM_CALENDAR_TIMEUNIT_MINUTE = 3;
constexpr uint16_t ZARIM_CALENDAR_ALL_EVENTS = 0xFFFF;

constexpr uint32_t ZARIM_TEXT_SEARCH_NONE = 0;
constexpr uint32_t ZARIM_TEXT_SEARCH_OR = 1;
constexpr uint32_t ZARIM_TEXT_SEARCH_AND = 2;
constexpr size_t ZARIM_TEXT_KEYWORD_FIELD = 32;

struct zarimRequestTextSearch
{
    uint8_t bytes[ZARIM_TEXT_SEARCH_PAYLOAD_SIZE];
};
static_assert(sizeof(zarimRequestTextSearch) == 92, "text search block is 92 bytes");

constexpr size_t ZARIM_SMART_GRID_CELLS = 512;
constexpr size_t ZARIM_SMART_AREA_WORDS = 16;

// Download.
constexpr uint32_t ZARIM_COPY_START = 1;
constexpr uint32_t ZARIM_COPY_STOP = 4;
constexpr uint32_t ZARIM_COPY_EJECT = 5;
constexpr uint32_t ZARIM_COPY_TYPE_NATIVE = 2;
constexpr uint32_t ZARIM_COPY_TYPE_MP4 = 3;
constexpr size_t ZARIM_COPY_FILE_NAME_FIELD = 128;
constexpr uint8_t ZARIM_DOWNLOAD_DST_ALWAYS = 0x80;
constexpr uint8_t ZARIM_DOWNLOAD_DST_FROM = 0x01;
constexpr uint8_t ZARIM_DOWNLOAD_DST_TO = 0x02;
constexpr size_t ZARIM_CHANNEL_MASK_BITS = 32;

// Talk audio: one frame holds at most this many bytes of sound.
constexpr size_t ZARIM_TALK_BUFFER_SIZE = 86528;
constexpr size_t ZARIM_TALK_MAX_AUDIO = ZARIM_TALK_BUFFER_SIZE - ZARIM_HEADER_SIZE - ZARIM_FRAME_HEADER_SIZE;

// ---- Framing helpers ---------------------------------------------------------------

namespace zarim {

// A whole packet: header (version 0, the payload's length, command, zero
// reserved bytes) followed by the payload.
QByteArray packet(uint32_t command, const QByteArray &payload);

uint32_t headerVersion(const uint8_t *header);
uint32_t headerLength(const uint8_t *header);
uint32_t headerCommand(const uint8_t *header);

// 48-byte hello with the id copied byte for byte (at most 40 bytes, rest zero).
QByteArray hello(const QByteArray &sessionId);

// The 180-byte login request, or an empty array when the user name or the
// password does not fit its 32-byte field with its NUL (31 bytes of text).
QByteArray loginRequest(const QByteArray &user, const QByteArray &password);

struct LoginReply
{
    QByteArray sessionId; // 40 bytes: text up to the first NUL, zero-filled
    uint32_t status = 0;
    bool ok() const { return status == ZARIM_LOGIN_OK; }
};
// Reads a 112-byte login reply; false when fewer bytes are given.
bool parseLoginReply(const uint8_t *data, size_t size, LoginReply *out);

// Keeps a session id as text of at most 40 bytes: up to its first NUL, the
// rest zero.
QByteArray normalisedSessionId(const QByteArray &raw);

// The 112-byte attach message: hello with the id, then the channel-info request.
QByteArray attachMessage(const QByteArray &sessionId);

} // namespace zarim
