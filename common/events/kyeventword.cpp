/*
 * Maps an event bit to its view and its text through one table, kEntries. Lookups expect exactly
 * one bit, so a caller holding a whole event word must split it first. The two view masks are
 * built from the same table, so changing an entry's target moves both its row and its mask bit.
 * Texts stay untranslated in the table and are translated at each call.
 */
#include "common/events/kyeventword.h"

#include "common/unit/zarimevents.h"

#include <QCoreApplication>

namespace {

// The translation context of every event text.
const char kContext[] = "MainWindow";

// The text is the English source, marked for the translation tools; it may hold %1 for the channel
// number.
struct BitEntry
{
    uint32_t bit;
    const char *text;
    KYEventLogTarget target;
};

// Bits that make rows; every other bit (0x200, the audio-recording and clear
// bits, 0x40000000 and the clock report) makes none.
const BitEntry kEntries[] = {
    {ZARIM_EVENT_MOTION_ON, QT_TRANSLATE_NOOP("MainWindow", "Motion %1 On"), KYEventLogTarget::EventView},
    {ZARIM_EVENT_MOTION_OFF, QT_TRANSLATE_NOOP("MainWindow", "Motion %1 Off"), KYEventLogTarget::EventView},
    {ZARIM_EVENT_ALARM_ON, QT_TRANSLATE_NOOP("MainWindow", "Alarm %1 On"), KYEventLogTarget::EventView},
    {ZARIM_EVENT_ALARM_OFF, QT_TRANSLATE_NOOP("MainWindow", "Alarm %1 Off"), KYEventLogTarget::EventView},
    {ZARIM_EVENT_RECORD_ON, QT_TRANSLATE_NOOP("MainWindow", "Record On"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_RECORD_OFF, QT_TRANSLATE_NOOP("MainWindow", "Record Off"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_TEXT_IN, QT_TRANSLATE_NOOP("MainWindow", "Text-In %1"), KYEventLogTarget::EventView},
    {ZARIM_EVENT_VIDEO_LOSS, QT_TRANSLATE_NOOP("MainWindow", "Video %1 Loss"), KYEventLogTarget::EventView},
    {ZARIM_EVENT_VIDEO_RECOVERED, QT_TRANSLATE_NOOP("MainWindow", "Video %1 Recovered"), KYEventLogTarget::EventView},
    {ZARIM_EVENT_PANIC_ON, QT_TRANSLATE_NOOP("MainWindow", "Panic %1 On"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_PANIC_OFF, QT_TRANSLATE_NOOP("MainWindow", "Panic %1 Off"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_DISCONNECTED, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Disconnected"),
     KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_READY, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Ready"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_FULL, QT_TRANSLATE_NOOP("MainWindow", "Disk Full"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_ALMOST_FULL, QT_TRANSLATE_NOOP("MainWindow", "Disk Almost Full"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_WRITE_READY, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Write Ready"),
     KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_OVER_TEMP, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Over Temp"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_TEMP_RECOVERED, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Temp Recovered"),
     KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_FAIL, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Fail"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_DISK_SMART_RECOVERED, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 SMART Recovered"),
     KYEventLogTarget::SystemView},
    {ZARIM_EVENT_FAN_FAIL, QT_TRANSLATE_NOOP("MainWindow", "FAN %1 Fail"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_FAN_RECOVERED, QT_TRANSLATE_NOOP("MainWindow", "FAN %1 Recovered"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_LOGIN, QT_TRANSLATE_NOOP("MainWindow", "Login "), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_LOGOUT, QT_TRANSLATE_NOOP("MainWindow", "Logout "), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_NETWORK_ONLINE, QT_TRANSLATE_NOOP("MainWindow", "Network Online"), KYEventLogTarget::SystemView},
    {ZARIM_EVENT_NETWORK_OFFLINE, QT_TRANSLATE_NOOP("MainWindow", "Network Offline"), KYEventLogTarget::SystemView},
};

// Compares the whole value, so 0 or a value with two bits set finds no entry and gives null.
const BitEntry *entryOf(uint32_t bit)
{
    for (const BitEntry &entry : kEntries)
        if (entry.bit == bit)
            return &entry;
    return nullptr;
}

uint32_t bitsOf(KYEventLogTarget target)
{
    uint32_t bits = 0;
    for (const BitEntry &entry : kEntries)
        if (entry.target == target)
            bits |= entry.bit;
    return bits;
}

QString translated(const char *text)
{
    // Translating at call time lets the text follow the translator installed at that moment.
    // Without a matching translation, Qt returns the source text itself.
    return QCoreApplication::translate(kContext, text);
}

// The text with %1 filled when it has one.
QString withChannel(const char *text, int channel)
{
    const QString t = translated(text);
    // The marker is looked for in the translated text, since arg() on a text without one makes Qt
    // print a warning. For channel 2, "Motion %1 On" gives "Motion 3 On", while "Record On" stays
    // as it is.
    return t.contains(QLatin1String("%1")) ? t.arg(KYEventWord::channelNumber(channel)) : t;
}

bool isLoginBit(uint32_t bit)
{
    return bit == ZARIM_EVENT_LOGIN || bit == ZARIM_EVENT_LOGOUT;
}

} // namespace

// Both masks may be filled during static initialisation, so static objects in other source files
// must not read them while they are being constructed.
const uint32_t KYEventWord::kEventViewBits = bitsOf(KYEventLogTarget::EventView);
const uint32_t KYEventWord::kSystemViewBits = bitsOf(KYEventLogTarget::SystemView);

KYEventLogTarget KYEventWord::target(uint32_t bit)
{
    const BitEntry *entry = entryOf(bit);
    return entry ? entry->target : KYEventLogTarget::None;
}

const char *KYEventWord::sourceText(uint32_t bit)
{
    // The text still contains its %1, if it has one.
    const BitEntry *entry = entryOf(bit);
    return entry ? entry->text : nullptr;
}

QString KYEventWord::channelNumber(int channel)
{
    // Widened before the addition, so 2147483647 gives 2147483648 instead of overflowing; -1 gives
    // 0.
    return QString::number(qint64(channel) + 1);
}

QString KYEventWord::userName(const QByteArray &login)
{
    // Only the bytes before the first NUL count: "ann", NUL, "xy" reads as "ann". A name without a
    // NUL is taken whole.
    const int end = login.indexOf('\0');
    return QString::fromLatin1(end >= 0 ? login.left(end) : login);
}

QString KYEventWord::eventViewText(uint32_t bit, int channel)
{
    const BitEntry *entry = entryOf(bit);
    // The target is tested as well as the entry, so for a given bit at most one of eventViewText()
    // and systemViewText() gives a text.
    if (!entry || entry->target != KYEventLogTarget::EventView)
        return QString();
    return withChannel(entry->text, channel);
}

QString KYEventWord::systemViewText(uint32_t bit, int channel, const QByteArray &login)
{
    const BitEntry *entry = entryOf(bit);
    if (!entry || entry->target != KYEventLogTarget::SystemView)
        return QString();
    // The name is appended rather than filled in with arg(), so a "%1" inside a user name stays as
    // typed. An empty name leaves just "Login " or "Logout ".
    if (isLoginBit(bit))
        return translated(entry->text) + userName(login);
    return withChannel(entry->text, channel);
}

QString KYEventWord::systemEventText(uint32_t bit, int channel, const QByteArray &login)
{
    // Panic bits must be caught before the general path, because their table texts carry the
    // number: for channel 2, systemViewText() gives "Panic 3 On" and this gives "Panic On". The
    // other bits read the same in both functions.
    if (bit == ZARIM_EVENT_PANIC_ON)
        return translated(QT_TRANSLATE_NOOP("MainWindow", "Panic On"));
    if (bit == ZARIM_EVENT_PANIC_OFF)
        return translated(QT_TRANSLATE_NOOP("MainWindow", "Panic Off"));
    return systemViewText(bit, channel, login);
}
