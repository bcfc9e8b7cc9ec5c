/*
 * Stores the options form as an XML file and loads it back. Both write paths first build a table
 * of elements and attributes as plain strings, one from fixed defaults and one from a form, and
 * hand it to the same writer, which puts the text into a temporary file and swaps it in at the
 * end. Reading goes the other way: parse, check the root and the element order, then let one
 * reader per element fill a copy of the form, which replaces the caller's form last. Attribute
 * names are repeated in the builders and the readers and must match, because a missing attribute
 * reads as empty text or 0.
 */
#include "common/options/kyoptionsfile.h"

#include "platform/log/tracelog.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <climits>
#include <utility>
#include <vector>

const char KYOptionsFile::kFileName[] = "options.xml";

namespace {

const char kRoot[] = "option";
// The order matters twice: read() compares the file's children with this list one by one, and then
// hands elements[0] to elements[5] to the readers by position. Both document builders have to list
// their elements in the same order, or read() answers UnknownLayout for the files they produce.
const char *const kElements[] = {"caption", "monitor", "alarm", "sequence", "map", "report"};
constexpr int kElementCount = int(sizeof(kElements) / sizeof(kElements[0]));

// The mail password lives in this file: owner read and write only.
constexpr QFileDevice::Permissions kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

using Attributes = std::vector<std::pair<const char *, QString>>;
using Document = std::vector<std::pair<const char *, Attributes>>;

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString number(int value)
{
    return QString::number(value);
}

// These values are independent of the form's own initial ones: alarmDuration is 10 here but 1 in a
// new form. Some are positions, not quantities: playbackAudioDelayTime "3" is the combo index
// whose item also happens to read "3". The "from" value has an empty id, so splitAddress() turns
// it into "" and the preset domain.
Document defaultDocument()
{
    const QString preset = QString::fromLatin1(KYOptionsForm::kPresetHost);
    return {
        {"caption",
         {{"unitName", "1"}, {"chNum", "1"}, {"chName", "1"}, {"time", "1"}, {"event", "1"}, {"ips", "0"},
          {"osdFontColor", "0"}, {"screensaverOn", "0"}, {"GDI", "0"}, {"aspectRatio", "1"}}},
        {"monitor",
         {{"autoShutdown", "0"}, {"min", "60"}, {"auto", "1"}, {"high", "0"}, {"mid", "0"}, {"low", "0"},
          {"viewSubWin", "1"}, {"playbackAudioDelayTime", "3"}, {"sysViewCount", "1000"},
          {"afterDivisionDiscon", "0"}, {"singleSite", "1"}, {"multiSites", "0"}, {"autoUpdate", "0"},
          {"manualUpdate", "0"}, {"MajorVerUpdate", "1"}, {"viewTextPopup", "1"}}},
        {"alarm",
         {{"popup", "0"}, {"alarmDuration", "10"}, {"display", "0"}, {"motion", "0"}, {"sensor", "0"},
          {"favorite", "0"}, {"text", "0"}, {"monitor", "0"}, {"buzzer", "0"}, {"buzzerDuration", "10"},
          {"live", "0"}}},
        {"sequence", {{"duration", "10"}}},
        {"map", {{"mapInfoSync", "1"}, {"unitName", "0"}, {"deviceName", "1"}}},
        {"report",
         {{"host", preset}, {"port", QString::fromLatin1(KYOptionsForm::kPresetPort)}, {"gmail", "1"},
          {"id", QString()}, {"pw", QString()}, {"auth", "0"}, {"ssl", "1"},
          {"from", QStringLiteral("@") + QString::fromLatin1(KYOptionsForm::kPresetDomain)}, {"to", QString()},
          {"interval", "60"}, {"use", "0"}, {"info", "0"}, {"system", "0"}}},
    };
}

// The aspect ratio comes in as its own argument because the form has no field for it. Combo boxes
// are stored by index, so one without a current item is written as -1, and setCurrentIndex() turns
// that back into "no item" on reading.
Document formDocument(const KYOptionsForm &f, int aspectRatio)
{
    const int osd = KYOptionsForm::firstChecked(f.osdColor, KYOptionsForm::OsdColorCount);
    // The Both button is never tested: Main is asked first, then Sub, and anything else is stored
    // as MonitorBoth, which is 0. A group with no button checked is therefore written as 0 too.
    const int alarmMonitor = f.alarmMonitor[KYOptionsForm::MonitorMain]  ? KYOptionsForm::MonitorMain
                             : f.alarmMonitor[KYOptionsForm::MonitorSub] ? KYOptionsForm::MonitorSub
                                                                         : KYOptionsForm::MonitorBoth;
    return {
        {"caption",
         {{"unitName", flag(f.captionUnitName)}, {"chNum", flag(f.captionChannelNumber)},
          {"chName", flag(f.captionChannelName)}, {"time", flag(f.captionTime)}, {"event", flag(f.captionEvent)},
          {"ips", flag(f.captionIps)}, {"osdFontColor", number(osd < 0 ? 0 : osd)},
          {"screensaverOn", flag(f.screensaverOn)}, {"GDI", flag(f.videoGdi)}, {"aspectRatio", number(aspectRatio)}}},
        {"monitor",
         {{"autoShutdown", flag(f.monitorShutdown)}, {"min", number(f.shutdownMinutes.value)},
          {"auto", flag(f.resolution[KYOptionsForm::ResAuto])}, {"high", flag(f.resolution[KYOptionsForm::ResHigh])},
          {"mid", flag(f.resolution[KYOptionsForm::ResMid])}, {"low", flag(f.resolution[KYOptionsForm::ResLow])},
          {"viewSubWin", flag(f.subWindow)}, {"playbackAudioDelayTime", number(f.playbackAudioBuffering.currentIndex)},
          {"sysViewCount", number(f.sysViewMaxCount.value)}, {"afterDivisionDiscon", flag(f.afterDivisionDiscon)},
          {"singleSite", flag(f.conModeSingle)}, {"multiSites", flag(f.conModeMulti)},
          {"autoUpdate", flag(f.update[KYOptionsForm::UpdateAuto])},
          {"manualUpdate", flag(f.update[KYOptionsForm::UpdateManual])},
          {"MajorVerUpdate", flag(f.update[KYOptionsForm::UpdateMajor])}, {"viewTextPopup", flag(f.textPopup)}}},
        {"alarm",
         {{"popup", flag(f.alarmPopupOn)}, {"alarmDuration", number(f.alarmPopupDuration.value)},
          {"display", flag(f.alarmDisplayChannel)}, {"motion", flag(f.alarmMotion)}, {"sensor", flag(f.alarmSensor)},
          {"favorite", flag(f.alarmFavorite)}, {"text", flag(f.alarmText)}, {"monitor", number(alarmMonitor)},
          {"buzzer", flag(f.alarmBuzzerOn)}, {"buzzerDuration", number(f.alarmBuzzerDuration.value)},
          {"live", flag(f.alarmBlinkOn)}}},
        {"sequence", {{"duration", number(f.sequenceDuration.value)}}},
        {"map", {{"unitName", flag(f.mapUnitName)}, {"deviceName", flag(f.mapDeviceName)}}},
        {"report",
         {{"host", f.smtpHost}, {"port", f.smtpPort}, {"gmail", flag(f.gmail)}, {"id", f.smtpId}, {"pw", f.smtpPw},
          {"auth", number(f.smtpAuth.currentIndex)}, {"ssl", flag(f.smtpSsl)},
          {"from", QStringLiteral("%1@%2").arg(f.mailFromId, f.mailFromDomain)},
          {"to", QStringLiteral("%1@%2").arg(f.mailToId, f.mailToDomain)},
          {"interval", number(f.reportInterval.value)}, {"use", flag(f.reportUse)}, {"info", flag(f.reportInfo)},
          {"system", flag(f.reportSystem)}}},
    };
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so each early
// return here leaves an existing options file as it was.
KYOptionsFile::Status writeDocument(const QString &path, const Document &document)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        KY_WARN << "cannot open" << path << file.errorString();
        return KYOptionsFile::Status::CannotOpen;
    }
    // This has to come before the first byte is written, so that the password is never in a file
    // with wider permissions.
    if (!file.setPermissions(kFilePermissions)) {
        // Never leave the mail password readable by others.
        KY_WARN << "cannot restrict" << path << file.errorString();
        file.cancelWriting();
        return KYOptionsFile::Status::WriteFailed;
    }
    // The document is built in memory and written in one go, so a short
    // write or a failed flush is seen here and not lost inside commit().
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QLatin1String(kRoot));
    for (const auto &[element, attributes] : document) {
        xml.writeStartElement(QLatin1String(element));
        for (const auto &[name, value] : attributes)
            xml.writeAttribute(QLatin1String(name), value);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The order of the tests counts, since each step runs only if the one before it succeeded.
    // write() gives -1 or a smaller count on failure, and commit() comes last because it is the
    // step that replaces the target.
    if (xml.hasError() || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        KY_WARN << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return KYOptionsFile::Status::WriteFailed;
    }
    return KYOptionsFile::Status::Ok;
}

// One attribute read as a number, by the file's number rule.
int num(const QDomElement &element, const char *name)
{
    return KYOptionsFile::leadingInt(element.attribute(QLatin1String(name), QString()));
}

// Any non-zero number is on, so "1", "-1" and "7x" are on, while "0", "yes", "0.9" and a missing
// attribute are off.
bool isOn(const QDomElement &element, const char *name)
{
    return num(element, name) != 0;
}

QString text(const QDomElement &element, const char *name)
{
    return element.attribute(QLatin1String(name), QString());
}

// "id@domain": id before the first "@", domain after it; without "@" the
// whole text goes into both.
void splitAddress(const QString &address, QString &id, QString &domain)
{
    // Only the first "@" separates: "a@b@c" gives "a" and "b@c". Empty text has no "@" and so
    // leaves both parts empty.
    const int at = address.indexOf(QLatin1Char('@'));
    if (at < 0) {
        id = address;
        domain = address;
        return;
    }
    id = address.left(at);
    domain = address.mid(at + 1);
}

// The aspect ratio goes out through its own reference and is passed on without a range check,
// whereas the colour is checked against the group before a button is touched.
void readCaption(const QDomElement &e, KYOptionsForm &f, int &aspectRatio)
{
    f.captionUnitName = isOn(e, "unitName");
    f.captionChannelNumber = isOn(e, "chNum");
    f.captionChannelName = isOn(e, "chName");
    f.captionTime = isOn(e, "time");
    f.captionEvent = isOn(e, "event");
    f.captionIps = isOn(e, "ips");
    // A missing attribute reads as 0, which is a valid colour and checks White. Only a number
    // outside 0 to 5 keeps the earlier choice.
    const int osd = num(e, "osdFontColor");
    if (osd >= 0 && osd < KYOptionsForm::OsdColorCount)
        f.checkOsdColor(osd);
    f.screensaverOn = isOn(e, "screensaverOn");
    f.setVideoGdi(isOn(e, "GDI"));
    aspectRatio = num(e, "aspectRatio");
}

void readMonitor(const QDomElement &e, KYOptionsForm &f)
{
    f.monitorShutdown = isOn(e, "autoShutdown");
    // setValue() clamps to the spin box's range of 1 to 256: "300" becomes 256, and a missing
    // attribute reads as 0 and becomes 1.
    f.shutdownMinutes.setValue(num(e, "min"));
    // Only a non-zero attribute acts, so the last one of a group wins.
    const char *const resolutions[] = {"auto", "high", "mid", "low"};
    // The loop index is both the position in the name list and the Resolution value, so the list
    // must follow the enum's order. With "auto" and "low" both 1, the loop checks ResAuto and then
    // ResLow, and Low stays.
    for (int i = 0; i < KYOptionsForm::ResolutionCount; ++i) {
        if (isOn(e, resolutions[i]))
            f.checkResolution(i);
    }
    f.subWindow = isOn(e, "viewSubWin");
    // The attribute is an item index, not a time: 0 selects "0.5" and 10 selects "10". With eleven
    // items, 11 or more leaves the combo box without a current item.
    f.playbackAudioBuffering.setCurrentIndex(num(e, "playbackAudioDelayTime"));
    constexpr int kSysViewFloor = 1000;
    const int sysView = num(e, "sysViewCount");
    // The lower bound is applied here and the upper one by the spin box: 0 becomes 1000 and 20000
    // becomes 10000.
    f.sysViewMaxCount.setValue(sysView < kSysViewFloor ? kSysViewFloor : sysView);
    f.afterDivisionDiscon = isOn(e, "afterDivisionDiscon");
    // Two separate tests instead of an else: with both attributes on, the second call wins and the
    // mode is multi; with both off, the form keeps the mode it had.
    if (isOn(e, "singleSite"))
        f.setConnectionMulti(false);
    if (isOn(e, "multiSites"))
        f.setConnectionMulti(true);
    const char *const updates[] = {"autoUpdate", "manualUpdate", "MajorVerUpdate"};
    // As with the resolutions, the index doubles as the Update value, so the names must stay in
    // the enum's order.
    for (int i = 0; i < KYOptionsForm::UpdateCount; ++i) {
        if (isOn(e, updates[i]))
            f.checkUpdate(i);
    }
    f.textPopup = isOn(e, "viewTextPopup");
}

// Each On/Off pair is set from a single attribute, so exactly one of the two buttons is checked
// afterwards. Unlike the radio groups in readMonitor(), a missing attribute does not keep the old
// state but selects Off.
void readAlarm(const QDomElement &e, KYOptionsForm &f)
{
    f.alarmPopupOn = isOn(e, "popup");
    f.alarmPopupOff = !f.alarmPopupOn;
    f.alarmPopupDuration.setValue(num(e, "alarmDuration"));
    f.alarmDisplayChannel = isOn(e, "display");
    f.alarmMotion = isOn(e, "motion");
    f.alarmSensor = isOn(e, "sensor");
    f.alarmFavorite = isOn(e, "favorite");
    f.alarmText = isOn(e, "text");
    // The numbers are the AlarmWindows values that formDocument() stores: 0 Both, 1 Main, 2 Sub. A
    // missing attribute reads as 0 and checks Both.
    const int monitor = num(e, "monitor");
    if (monitor >= 0 && monitor < KYOptionsForm::MonitorCount)
        f.checkAlarmMonitor(monitor);
    f.alarmBuzzerOn = isOn(e, "buzzer");
    f.alarmBuzzerOff = !f.alarmBuzzerOn;
    f.alarmBuzzerDuration.setValue(num(e, "buzzerDuration"));
    f.alarmBlinkOn = isOn(e, "live");
    f.alarmBlinkOff = !f.alarmBlinkOn;
}

void readSequence(const QDomElement &e, KYOptionsForm &f)
{
    // The range is 3 to 99, so a missing or zero duration becomes 3, not the form's initial 10.
    f.sequenceDuration.setValue(num(e, "duration"));
}

void readMap(const QDomElement &e, KYOptionsForm &f)
{
    // "mapInfoSync" is not read.
    f.mapUnitName = isOn(e, "unitName");
    f.mapDeviceName = isOn(e, "deviceName");
}

void readReport(const QDomElement &e, KYOptionsForm &f)
{
    // The preset first, so the file's own host, port and sender domain win.
    f.gmail = isOn(e, "gmail");
    // Besides host, port and sender domain this sets smtpSsl and presetLocked. The file's "ssl"
    // replaces the first further down, but presetLocked stays as set here and so follows "gmail".
    // The texts are taken over even when empty, so a missing "host" clears the preset's host.
    f.setGmail(f.gmail);
    f.smtpHost = text(e, "host");
    f.smtpPort = text(e, "port");
    f.smtpId = text(e, "id");
    f.smtpPw = text(e, "pw");
    // 0 is PLAIN and 1 is LOGIN; any other number leaves no current item.
    f.smtpAuth.setCurrentIndex(num(e, "auth"));
    f.smtpSsl = isOn(e, "ssl");
    splitAddress(text(e, "from"), f.mailFromId, f.mailFromDomain);
    splitAddress(text(e, "to"), f.mailToId, f.mailToDomain);
    f.reportInterval.setValue(num(e, "interval"));
    f.reportUse = isOn(e, "use");
    f.reportInfo = isOn(e, "info");
    f.reportSystem = isOn(e, "system");
}

} // namespace

KYOptionsFile::Status KYOptionsFile::writeDefaults(const QString &path)
{
    return writeDocument(path, defaultDocument());
}

KYOptionsFile::Status KYOptionsFile::write(const QString &path, const KYOptionsForm &form, int aspectRatio)
{
    return writeDocument(path, formDocument(form, aspectRatio));
}

// A failure can only be reported before the readers run. They have no error result: odd values are
// clamped, ignored or read as 0.
KYOptionsFile::Status KYOptionsFile::read(const QString &path, KYOptionsForm &form, int &aspectRatio)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        KY_WARN << "cannot open" << path << file.errorString();
        return Status::CannotOpen;
    }
    QDomDocument document;
    QString error;
    int line = 0;
    if (!document.setContent(&file, &error, &line)) {
        KY_WARN << "not well-formed" << path << error << "line" << line;
        return Status::NotWellFormed;
    }

    // The whole layout is checked before anything is taken over, so a bad
    // file leaves the form as it was.
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String(kRoot)) {
        KY_WARN << "root is not" << kRoot << path;
        return Status::UnknownLayout;
    }
    QDomElement elements[kElementCount];
    // toElement() on a node that is not an element, such as a comment, gives a null element with
    // an empty tag name. A comment before or between the six elements, or a missing element,
    // therefore ends in UnknownLayout. Anything after the sixth is not looked at.
    QDomElement element = root.firstChild().toElement();
    for (int i = 0; i < kElementCount; ++i) {
        if (element.tagName() != QLatin1String(kElements[i])) {
            KY_WARN << "expected" << kElements[i] << "found" << element.tagName() << path;
            return Status::UnknownLayout;
        }
        elements[i] = element;
        element = element.nextSibling().toElement();
    }

    // The copy starts from the caller's form and not from a fresh one, because the readers leave
    // some radio groups untouched and those must keep the caller's choice.
    KYOptionsForm next = form;
    int nextAspect = aspectRatio;
    readCaption(elements[0], next, nextAspect);
    readMonitor(elements[1], next);
    readAlarm(elements[2], next);
    readSequence(elements[3], next);
    readMap(elements[4], next);
    readReport(elements[5], next);
    form = next;
    aspectRatio = nextAspect;
    return Status::Ok;
}

// Traced: " -7x" skips the blank, notes the sign, reads 7, stops at "x" and gives -7. "abc" and ""
// never enter the digit loop and give 0.
int KYOptionsFile::leadingInt(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    // C's isspace in the "C" locale.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    long long value = 0;
    // The negation is done in long long because -INT_MIN does not fit an int. The limit is
    // 2147483648 after a minus sign and 2147483647 otherwise.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        // Cutting back to the limit after every digit keeps the next multiplication far inside
        // long long, however long the text is. "-99999999999" sticks at 2147483648 and comes out
        // as INT_MIN.
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit;
    }
    return static_cast<int>(negative ? -value : value);
}
