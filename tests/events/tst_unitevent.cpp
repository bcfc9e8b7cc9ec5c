// The unit event word: every one of the 32 bits with the alarm options off
// and on (row texts, the record's state, the common update, the live tiles'
// event, the alarm kind and start), channels outside the record, the clock
// report, the events dropped for their date, and the texts of a refill.
#include "common/events/kyeventword.h"
#include "common/events/kyunitevent.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimevents.h"

#include <QTest>

#include <cstring>

namespace {

// Names the array of the site record that a bit writes; None is for bits that leave all four
// alone.
enum class Flag { None, Motion, Sensor, NoVideo, Panic };
enum class Alarm { None, Motion, Sensor, Text };

// What one event bit must do when applied to channel 2. At most one of the two texts is filled,
// and everyBit() derives the expected view from which one it is.
struct BitSpec
{
    uint32_t bit;
    const char *eventText;  // with channel 2 (shown as 3)
    const char *systemText;
    Flag flag;
    // Also decides how recordFor() fills the record. It has no meaning with Flag::None.
    int value;              // the flag's value afterwards
    // Expected whatever the alarm options are.
    bool tileEvent;
    Alarm alarm;            // the option that gives it an alarm kind
    // Counts only while the option named by alarm is on; otherwise no start is expected.
    bool start;
};

// Ordered by bit: entry i must hold 1 << i, which everyBit() checks. Bits without an effect have
// entries too, so that they are shown to do nothing.
const BitSpec kBits[] = {
    {ZARIM_EVENT_MOTION_ON, "Motion 3 On", "", Flag::Motion, 1, false, Alarm::Motion, true},
    {ZARIM_EVENT_MOTION_OFF, "Motion 3 Off", "", Flag::Motion, 0, false, Alarm::Motion, false},
    {ZARIM_EVENT_ALARM_ON, "Alarm 3 On", "", Flag::Sensor, 1, false, Alarm::Sensor, true},
    {ZARIM_EVENT_ALARM_OFF, "Alarm 3 Off", "", Flag::Sensor, 0, false, Alarm::Sensor, false},
    {ZARIM_EVENT_RECORD_ON, "", "Record On", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_RECORD_OFF, "", "Record Off", Flag::None, 0, true, Alarm::None, false},
    {ZARIM_EVENT_TEXT_IN, "Text-In 3", "", Flag::None, 0, false, Alarm::Text, true},
    {ZARIM_EVENT_VIDEO_LOSS, "Video 3 Loss", "", Flag::NoVideo, 1, true, Alarm::None, false},
    {ZARIM_EVENT_VIDEO_RECOVERED, "Video 3 Recovered", "", Flag::NoVideo, 0, false, Alarm::None, false},
    {0x00000200, "", "", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_PANIC_ON, "", "Panic 3 On", Flag::Panic, 1, false, Alarm::None, false},
    {ZARIM_EVENT_PANIC_OFF, "", "Panic 3 Off", Flag::Panic, 0, false, Alarm::None, false},
    {ZARIM_EVENT_AUDIO_REC_ON, "", "", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_AUDIO_REC_OFF, "", "", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_DISCONNECTED, "", "Disk 3 Disconnected", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_READY, "", "Disk 3 Ready", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_FULL, "", "Disk Full", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_ALMOST_FULL, "", "Disk Almost Full", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_WRITE_READY, "", "Disk 3 Write Ready", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_OVER_TEMP, "", "Disk 3 Over Temp", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_TEMP_RECOVERED, "", "Disk 3 Temp Recovered", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_FAIL, "", "Disk 3 Fail", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_DISK_SMART_RECOVERED, "", "Disk 3 SMART Recovered", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_FAN_FAIL, "", "FAN 3 Fail", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_FAN_RECOVERED, "", "FAN 3 Recovered", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_LOGIN, "", "Login alice", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_LOGOUT, "", "Logout alice", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_CLEAR, "", "", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_NETWORK_ONLINE, "", "Network Online", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_NETWORK_OFFLINE, "", "Network Offline", Flag::None, 0, false, Alarm::None, false},
    {0x40000000, "", "", Flag::None, 0, false, Alarm::None, false},
    {ZARIM_EVENT_TIME_REPORT, "", "", Flag::None, 0, false, Alarm::None, false},
};
// Catches an entry added or lost; an exchange of two entries is found by the test itself.
static_assert(sizeof kBits / sizeof kBits[0] == 32, "one entry per bit");

constexpr uint kTime = 1700000000; // 2023-11-14 22:13:20 as the unit's wall clock
// 100 seconds after the unit's time, so a clock report must give the offset -100. A result of zero
// would look the same as an offset never written.
constexpr qint64 kNow = 1700000100;

// Lets the tests loop over the four arrays. None gives a null pointer, so the loops name only the
// four real flags.
uint8_t *flagArray(siteInfo &site, Flag flag)
{
    switch (flag) {
    case Flag::Motion:
        return site.motionOn;
    case Flag::Sensor:
        return site.sensorOn;
    case Flag::NoVideo:
        return site.noVideo;
    case Flag::Panic:
        return site.panicOn;
    default:
        return nullptr;
    }
}

// A record whose every flag holds the opposite of what the bit writes, so a
// change shows.
siteInfo recordFor(const BitSpec &spec)
{
    // Starts all zero, so the clock fields are known to be unset before the bit is applied.
    siteInfo site{};
    siteSetText(site.uuid, "{unit}");
    site.camera = 16;
    // A bit that clears its flag, such as motion off, starts from arrays full of 1; all others
    // start from 0. All four arrays get the same fill, so a write to the wrong one shows as well.
    const uint8_t fill = spec.flag != Flag::None && spec.value == 0 ? 1 : 0;
    for (Flag f : {Flag::Motion, Flag::Sensor, Flag::NoVideo, Flag::Panic})
        std::memset(flagArray(site, f), fill, KY_MAX_CHANNELS);
    return site;
}

// Alarm::None falls to the default: such a bit never gets an alarm kind, even with all options on.
bool optionFor(const KYEventAlarmOptions &o, Alarm alarm)
{
    switch (alarm) {
    case Alarm::Motion:
        return o.motion;
    case Alarm::Sensor:
        return o.sensor;
    case Alarm::Text:
        return o.text;
    default:
        return false;
    }
}

} // namespace

// The functions under test take the record, the options and the PC's time as arguments, so no test
// needs a window, a connection or the real clock.
class TestUnitEvent : public QObject
{
    Q_OBJECT

private slots:
    void everyBit_data();
    void everyBit();
    void channelOutsideRecord_data();
    void channelOutsideRecord();
    void clockReport();
    void droppedDates_data();
    void droppedDates();
    void dateText();
    void refillTexts();
    void loginWithoutName();
};

// 32 bits with the options off and on make 64 rows, each named by its bit.
void TestUnitEvent::everyBit_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("optionsOn");
    for (int i = 0; i < 32; ++i) {
        for (bool on : {false, true})
            QTest::addRow("0x%08x options %s", kBits[i].bit, on ? "on" : "off") << i << on;
    }
}

void TestUnitEvent::everyBit()
{
    QFETCH(int, index);
    QFETCH(bool, optionsOn);
    const BitSpec &spec = kBits[index];
    // Ties the table's order to the bit numbers, so together with the size check each bit is
    // covered exactly once.
    QCOMPARE(spec.bit, 1u << index);
    // The three options are switched together; which of them applies to the bit comes from the
    // table.
    const KYEventAlarmOptions options{optionsOn, optionsOn, optionsOn};
    siteInfo site = recordFor(spec);
    // Kept to compare the flags that must not change.
    siteInfo before = site;
    constexpr int channel = 2;

    // Every bit gets the same name and channel. Only the login and logout texts use the name, and
    // texts with a number show channel 2 as 3.
    const KYEventBitResult r = KYUnitEvent::applyBit(site, spec.bit, channel, kTime, 0, "alice", options, kNow);

    QCOMPARE(r.eventText, QString::fromLatin1(spec.eventText));
    QCOMPARE(r.systemText, QString::fromLatin1(spec.systemText));
    // The view is derived from the expected texts, so the target and the text cannot drift apart
    // unnoticed.
    QCOMPARE(KYEventWord::target(spec.bit), *spec.eventText ? KYEventLogTarget::EventView
                                            : *spec.systemText ? KYEventLogTarget::SystemView
                                                               : KYEventLogTarget::None);
    // The state: only the bit's flag of its channel changes.
    for (Flag f : {Flag::Motion, Flag::Sensor, Flag::NoVideo, Flag::Panic}) {
        for (int ch = 0; ch < KY_MAX_CHANNELS; ++ch) {
            // One element may differ: the bit's own array at channel 2. Every other channel and
            // array keeps its fill.
            const uint8_t expected = f == spec.flag && ch == channel ? uint8_t(spec.value) : flagArray(before, f)[ch];
            QCOMPARE(flagArray(site, f)[ch], expected);
        }
    }
    // True just for the bits that write a flag.
    QCOMPARE(r.cameraChanged, spec.flag != Flag::None);
    QCOMPARE(r.tileEvent, spec.tileEvent);
    const bool alarm = optionFor(options, spec.alarm);
    // The alarm kind is the event bit itself, or 0 without an alarm.
    QCOMPARE(r.alarmKind, alarm ? spec.bit : 0u);
    QCOMPARE(r.alarmStart, alarm && spec.start);
    // Only the clock report touches the clock.
    const bool clock = spec.bit == ZARIM_EVENT_TIME_REPORT;
    QCOMPARE(site.clockReported, uint8_t(clock ? 1 : 0));
    // 1700000000 - 1700000100 = -100 for the clock report. Any other bit leaves the 0 of the new
    // record.
    QCOMPARE(site.timeOffset, clock ? int(kTime - kNow) : 0);
}

void TestUnitEvent::channelOutsideRecord_data()
{
    QTest::addColumn<uint>("bit");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("row");
    // One row text for channel 64 and one for -1. The shown number is the channel plus 1, which
    // gives 65 and 0.
    const struct { uint32_t bit; const char *text64; const char *textAll; } bits[] = {
        {ZARIM_EVENT_MOTION_ON, "Motion 65 On", "Motion 0 On"},
        {ZARIM_EVENT_ALARM_ON, "Alarm 65 On", "Alarm 0 On"},
        {ZARIM_EVENT_VIDEO_LOSS, "Video 65 Loss", "Video 0 Loss"},
        {ZARIM_EVENT_PANIC_ON, "Panic 65 On", "Panic 0 On"},
        {ZARIM_EVENT_TEXT_IN, "Text-In 65", "Text-In 0"},
        {ZARIM_EVENT_RECORD_OFF, "Record Off", "Record Off"},
    };
    for (const auto &b : bits) {
        QTest::addRow("0x%x channel 64", b.bit) << uint(b.bit) << 64 << QString::fromLatin1(b.text64);
        // The wire's 0xFFFFFFFF arrives as -1.
        QTest::addRow("0x%x channel 0xFFFFFFFF", b.bit) << uint(b.bit) << -1 << QString::fromLatin1(b.textAll);
    }
    // The number must be computed in a wider type than int, as 2147483647 + 1 would overflow it.
    QTest::addRow("largest channel") << uint(ZARIM_EVENT_MOTION_ON) << int(0x7FFFFFFF) << "Motion 2147483648 On";
}

void TestUnitEvent::channelOutsideRecord()
{
    QFETCH(uint, bit);
    QFETCH(int, channel);
    QFETCH(QString, row);
    siteInfo site{};
    // Channels run from 0 to 63, so 64 is the first one outside.
    site.camera = 64;
    const siteInfo before = site;
    // All options are on, so a missing alarm can come only from the channel. The same goes for the
    // tile event of video loss and record off, which everyBit() expects for channel 2.
    const KYEventBitResult r =
        KYUnitEvent::applyBit(site, bit, channel, kTime, 0, QByteArray(), KYEventAlarmOptions{true, true, true}, kNow);
    // The row stays; nothing else happens.
    QCOMPARE(r.eventText.isEmpty() ? r.systemText : r.eventText, row);
    QVERIFY(!r.cameraChanged);
    QVERIFY(!r.tileEvent);
    QCOMPARE(r.alarmKind, 0u);
    // Compares the whole record byte by byte, so a write past a flag array into a neighbouring
    // field is found too.
    QVERIFY(std::memcmp(&site, &before, sizeof site) == 0);
}

void TestUnitEvent::clockReport()
{
    siteInfo site{};
    // A unit clock equal to the PC's UTC: offset 0, still a reported clock.
    KYEventBitResult r = KYUnitEvent::applyBit(site, ZARIM_EVENT_TIME_REPORT, 0, uint(kNow), 1, QByteArray(), {}, kNow);
    // A clock report changes the record but gives no row and no alarm.
    QVERIFY(r.eventText.isEmpty() && r.systemText.isEmpty() && !r.cameraChanged && r.alarmKind == 0);
    QCOMPARE(site.timeOffset, 0);
    QCOMPARE(site.dst, uint8_t(1));
    QCOMPARE(site.clockReported, uint8_t(1));
    // Far from the PC's clock: the offset saturates instead of wrapping.
    KYUnitEvent::applyBit(site, ZARIM_EVENT_TIME_REPORT, 0, 0xFFFFFFFFu, 0, QByteArray(), {}, -5000000000LL);
    // 4294967295 + 5000000000 is 9294967295, far above the largest int, 2147483647.
    QCOMPARE(site.timeOffset, std::numeric_limits<int>::max());
    // Each report replaces the dst flag: the 1 from the first report is gone.
    QCOMPARE(site.dst, uint8_t(0));
}

void TestUnitEvent::droppedDates_data()
{
    QTest::addColumn<uint>("time");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("0") << 0u << true;
    QTest::newRow("end of 1970") << 31535999u << true;
    // 365 days of 86400 seconds are 31536000, the first second of 1971 and the first time that is
    // kept.
    QTest::newRow("1971") << 31536000u << false;
    QTest::newRow("2023") << kTime << false;
    QTest::newRow("largest") << 0xFFFFFFFFu << false;
}

void TestUnitEvent::droppedDates()
{
    QFETCH(uint, time);
    QFETCH(bool, dropped);
    QCOMPARE(KYUnitEvent::isDroppedTime(time), dropped);
}

void TestUnitEvent::dateText()
{
    // The unit's wall clock, shown without any conversion.
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QCOMPARE(KYUnitEvent::dateText(kTime, 0, format), QStringLiteral("2023-11-14 22:13:20"));
    // The flag adds the suffix and leaves the hour as it was.
    QCOMPARE(KYUnitEvent::dateText(kTime, 1, format), QStringLiteral("2023-11-14 22:13:20 DST"));
}

void TestUnitEvent::refillTexts()
{
    // Panic rows lose their number when a view is refilled; the rest stay.
    QCOMPARE(KYEventWord::systemViewText(ZARIM_EVENT_PANIC_ON, 4, QByteArray()), QStringLiteral("Panic 5 On"));
    // systemViewText() above gives the text of a new row, systemEventText() that of a refill.
    // Channel 4 shows as 5 only in the first.
    QCOMPARE(KYEventWord::systemEventText(ZARIM_EVENT_PANIC_ON, 4, QByteArray()), QStringLiteral("Panic On"));
    QCOMPARE(KYEventWord::systemEventText(ZARIM_EVENT_PANIC_OFF, 4, QByteArray()), QStringLiteral("Panic Off"));
    QCOMPARE(KYEventWord::systemEventText(ZARIM_EVENT_DISK_FAIL, 4, QByteArray()), QStringLiteral("Disk 5 Fail"));
    // A bit that belongs to the other view gives an empty text.
    QCOMPARE(KYEventWord::systemEventText(ZARIM_EVENT_MOTION_ON, 4, QByteArray()), QString());
    QCOMPARE(KYEventWord::eventViewText(ZARIM_EVENT_RECORD_ON, 4), QString());
    // Every bit is in at most one view.
    QCOMPARE(KYEventWord::kEventViewBits & KYEventWord::kSystemViewBits, 0u);
    // Bits 0 to 3 for motion and alarm, and 6 to 8 for text-in, video loss and recovery. Bits 4
    // and 5, recording, belong to the system view.
    QCOMPARE(KYEventWord::kEventViewBits, 0x000001CFu);
}

void TestUnitEvent::loginWithoutName()
{
    // Without a name the text keeps its trailing space.
    QCOMPARE(KYEventWord::systemViewText(ZARIM_EVENT_LOGIN, 0, QByteArray()), QStringLiteral("Login "));
    QCOMPARE(KYEventWord::systemEventText(ZARIM_EVENT_LOGOUT, 0, QByteArray()), QStringLiteral("Logout "));
    // 8-bit names, read as Latin-1 up to a NUL.
    QCOMPARE(KYEventWord::systemViewText(ZARIM_EVENT_LOGIN, 0, QByteArray("J\xf6rg\0rest", 9)),
             QString::fromUtf8("Login J\u00f6rg"));
}

// Only texts and plain records are tested, so an application without a GUI is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestUnitEvent)
#include "tst_unitevent.moc"
