/*
 * Tests the options object without its dialog, along the path that a value takes: the XML file is
 * read into a form, the apply step derives the variables from the form, and a save writes the form
 * back and then applies it. The cases cover the exact file text, the rules for odd numbers and
 * missing attributes, rejected files, failing writes, file and folder modes, and the accessors
 * that save a single choice. Before each case init() resets the user's folder, and most cases then
 * build their own options object, point it at that folder and load before they save.
 */
#include "common/options/kyoptionsfile.h"
#include "common/options/kysoftwareoptions.h"
#include "common/shell/kyuserdatafolder.h"
#include "tests/support/filemode.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The default file, written out by hand from the file format.
const char kDefaultFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<option>\n"
    "    <caption unitName=\"1\" chNum=\"1\" chName=\"1\" time=\"1\" event=\"1\" ips=\"0\" osdFontColor=\"0\""
    " screensaverOn=\"0\" GDI=\"0\" aspectRatio=\"1\"/>\n"
    "    <monitor autoShutdown=\"0\" min=\"60\" auto=\"1\" high=\"0\" mid=\"0\" low=\"0\" viewSubWin=\"1\""
    " playbackAudioDelayTime=\"3\" sysViewCount=\"1000\" afterDivisionDiscon=\"0\" singleSite=\"1\""
    " multiSites=\"0\" autoUpdate=\"0\" manualUpdate=\"0\" MajorVerUpdate=\"1\" viewTextPopup=\"1\"/>\n"
    "    <alarm popup=\"0\" alarmDuration=\"10\" display=\"0\" motion=\"0\" sensor=\"0\" favorite=\"0\" text=\"0\""
    " monitor=\"0\" buzzer=\"0\" buzzerDuration=\"10\" live=\"0\"/>\n"
    "    <sequence duration=\"10\"/>\n"
    "    <map mapInfoSync=\"1\" unitName=\"0\" deviceName=\"1\"/>\n"
    "    <report host=\"smtp.gmail.com\" port=\"465\" gmail=\"1\" id=\"\" pw=\"\" auth=\"0\" ssl=\"1\""
    " from=\"@gmail.com\" to=\"\" interval=\"60\" use=\"0\" info=\"0\" system=\"0\"/>\n"
    "</option>\n";

// The order matters, since a file with two of these elements swapped is rejected. optionsFile()
// writes them in this order.
const char *const kElementNames[] = {"caption", "monitor", "alarm", "sequence", "map", "report"};

// A file that cannot be opened and an empty file both come back as an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces the content of the file. The result is true only if the file opened and all the bytes
// were accepted.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}


// An options file made of the six elements with the given attributes.
QByteArray optionsFile(const QMap<QString, QString> &extra = {})
{
    // Keys have the form "element.attribute": {"monitor.min", "300"} gives <monitor min="300"/>
    // and leaves the other five elements bare. Values go in unescaped, so they must not contain
    // quotes or markup characters.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<option>\n";
    for (const char *name : kElementNames) {
        out += "<";
        out += name;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            const QStringList parts = it.key().split(QLatin1Char('.'));
            // The map is walked once per element, and only the keys whose part before the dot
            // names this element add an attribute.
            if (parts.first() == QLatin1String(name))
                out += " " + parts.last().toUtf8() + "=\"" + it.value().toUtf8() + "\"";
        }
        // An element without attributes comes out exactly as, for example, "<alarm/>" and a line
        // break, which is the text that badFiles_data() searches for.
        out += "/>\n";
    }
    return out + "</option>\n";
}

// The attribute names of each element of a file, in file order.
QList<QStringList> attributeOrder(const QByteArray &xml)
{
    // Each inner list starts with the element's name, followed by its attributes: <sequence
    // duration="10"/> gives "sequence", "duration". The root element is left out. A parse error
    // also ends the loop, because atEnd() is then true.
    QList<QStringList> elements;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != QLatin1String("option")) {
            QStringList names{reader.name().toString()};
            for (const QXmlStreamAttribute &a : reader.attributes())
                names << a.name().toString();
            elements << names;
        }
    }
    return elements;
}

} // namespace

// One temporary directory serves the whole class, and init() clears the part of it that holds the
// user's folder. The cases can therefore break that folder, even put a file in its place, without
// disturbing the next one.
class TestSoftwareOptions : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultFileIsExact();
    void freshFormShowsThePreset();
    void numberRule_data();
    void numberRule();
    void flagsAndFieldRules_data();
    void flagsAndFieldRules();
    void radioGroupsKeepOrTakeLastChoice();
    void badFiles_data();
    void badFiles();
    void missingFolderCannotCreate();
    void saveWritesFormInOrderAndApplies();
    void saveRoundTripOfAddresses();
    void failedSaveIsReportedAndChangesNothing();
    void writeErrorAfterOpenIsReported();
    void passwordFileIsPrivate();
    void userDataFolderIsPrivate();
    void applyStepDerivations();
    void accessorsSaveAndApply();
    void accessorFailureKeepsNewValueOnly();
    void unsavedChoiceOutlivesReload();
    void folderChecks();

private:
    QString home() const { return m_dir.path(); }
    // The same layout that KYUserDataFolder::path() builds from a base directory and an account
    // name.
    QString folder() const { return home() + QStringLiteral("/tessiv/admin"); }
    QString optionsPath() const { return folder() + QStringLiteral("/options.xml"); }
    // Loads the file content given into a fresh options object.
    bool loadText(KYSoftwareOptions &options, const QByteArray &text);

    QTemporaryDir m_dir;
};

// Runs before each test function and each data row. It removes the parent folder too, so a regular
// file or a renamed folder left by a failing-save case goes with it, and then makes the user's
// folder afresh without an options file.
void TestSoftwareOptions::init()
{
    QVERIFY(m_dir.isValid());
    QDir(home() + QStringLiteral("/tessiv")).removeRecursively();
    QVERIFY(KYUserDataFolder::create(folder()));
}

// The folder must be set before loading, as the file is looked for there. False can mean that the
// text was not written or that it was rejected. The options object may be used for several calls
// in a row, and its form then carries over from one load to the next.
bool TestSoftwareOptions::loadText(KYSoftwareOptions &options, const QByteArray &text)
{
    options.setUserDataFolder(folder());
    if (!writeFile(optionsPath(), text))
        return false;
    return options.loadOptions();
}

// With no file present, loading must write the default file and read it back at once. The text is
// compared in full, so a changed attribute order or space also fails.
void TestSoftwareOptions::defaultFileIsExact()
{
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QSignalSpy warnings(&options, &KYSoftwareOptions::optionWarning);
    QVERIFY(!QFile::exists(optionsPath()));
    QVERIFY(options.loadOptions());
    // Creating a missing file is normal and gives no warning.
    QCOMPARE(warnings.count(), 0);
    QCOMPARE(QString::fromUtf8(readFile(optionsPath())), QString::fromUtf8(kDefaultFile));

    // The form shows the defaults, and the apply step gives the default values.
    const KYOptionsForm &f = options.form();
    QVERIFY(f.captionUnitName && f.captionTime && !f.captionIps);
    QVERIFY(f.videoDirectX && !f.videoGdi);
    QCOMPARE(f.playbackAudioBuffering.currentText(), QStringLiteral("3"));
    QVERIFY(f.update[KYOptionsForm::UpdateMajor] && !f.update[KYOptionsForm::UpdateManual]);
    QVERIFY(f.alarmMonitor[KYOptionsForm::MonitorBoth] && !f.alarmMonitor[KYOptionsForm::MonitorMain]);
    QCOMPARE(f.alarmPopupDuration.value, 10);
    QVERIFY(f.gmail && f.presetLocked && f.smtpSsl);
    // The file has from="@gmail.com"; the text is split at the "@", which leaves an empty id and
    // the domain "gmail.com".
    QCOMPARE(f.mailFromId, QString());
    QCOMPARE(f.mailFromDomain, QStringLiteral("gmail.com"));
    QVERIFY(!f.reportInfo && !f.reportSystem);

    QSignalSpy applied(&options, &KYSoftwareOptions::saveOptionVariable);
    options.applyOptionVariables();
    QCOMPARE(applied.count(), 1);
    // Ties three sets of defaults together: the file's text, read into the form and applied, must
    // give the same values as newly constructed variables.
    QVERIFY(options.variables() == KYOptionVariables());
}

// Needs no file: a new form already has the mail preset on, and setGmail() changes the dependent
// fields along with the flag.
void TestSoftwareOptions::freshFormShowsThePreset()
{
    KYOptionsForm form;
    QCOMPARE(form.smtpHost, QStringLiteral("smtp.gmail.com"));
    QCOMPARE(form.smtpPort, QStringLiteral("465"));
    QVERIFY(form.smtpSsl && form.presetLocked);
    form.smtpHost = QStringLiteral("typed");
    form.setGmail(false);
    // Switching off does not bring anything back or keep what was typed: host and domain become
    // empty, and port and SSL get their plain values.
    QVERIFY(form.smtpHost.isEmpty() && form.mailFromDomain.isEmpty());
    QCOMPARE(form.smtpPort, QStringLiteral("25"));
    QVERIFY(!form.smtpSsl && !form.presetLocked);
    form.setGmail(true);
    QCOMPARE(form.smtpHost, QStringLiteral("smtp.gmail.com"));
}

// The rule these rows describe: skip leading blanks, take one optional sign, then read digits up
// to the first other character. No digits give 0, and a number too large for an int stops at the
// nearest limit.
void TestSoftwareOptions::numberRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks and sign") << " \t+7" << 7;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("digits then letters") << "12ab" << 12;
    QTest::newRow("letters then digits") << "ab12" << 0;
    // The sign must touch the digits. Here a blank follows it, so no number is read and the result
    // is 0.
    QTest::newRow("blank after sign") << "- 3" << 0;
    // Reading stops at the point, so only the leading 0 counts.
    QTest::newRow("decimal point") << "0.5" << 0;
    QTest::newRow("too large") << "99999999999" << 2147483647;
    // Written as a subtraction because the literal 2147483648 does not fit an int.
    QTest::newRow("too small") << "-99999999999" << int(-2147483647 - 1);
}

void TestSoftwareOptions::numberRule()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(KYOptionsFile::leadingInt(text), value);
}

// An empty attribute column means a file of bare elements. The check column is a key that
// flagsAndFieldRules() maps to the field to look at, and expected is that field as a number.
void TestSoftwareOptions::flagsAndFieldRules_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("check");
    QTest::addColumn<int>("expected");

    // Flags: any non-zero leading number is on.
    QTest::newRow("flag 2") << "caption.ips" << "2" << "ips" << 1;
    QTest::newRow("flag -1") << "caption.ips" << "-1" << "ips" << 1;
    QTest::newRow("flag 1x") << "caption.ips" << "1x" << "ips" << 1;
    // No digit at the start means 0, so the flag is off although a 1 follows.
    QTest::newRow("flag x1") << "caption.ips" << "x1" << "ips" << 0;
    // Missing attributes read as 0 and the controls hold their ranges.
    QTest::newRow("sysViewCount missing") << "" << "" << "sysView" << 1000;
    QTest::newRow("sysViewCount 999") << "monitor.sysViewCount" << "999" << "sysView" << 1000;
    QTest::newRow("sysViewCount 20000") << "monitor.sysViewCount" << "20000" << "sysView" << 10000;
    // The same rule with another range: 0 is raised to 3. This differs from the 10 in the default
    // file, so a missing attribute does not mean the default.
    QTest::newRow("duration missing") << "" << "" << "sequence" << 3;
    QTest::newRow("min missing") << "" << "" << "min" << 1;
    QTest::newRow("min 300") << "monitor.min" << "300" << "min" << 256;
    QTest::newRow("monitor missing") << "" << "" << "alarmMonitor" << 0;
    QTest::newRow("monitor 2") << "alarm.monitor" << "2" << "alarmMonitor" << 2;
    // A number that matches no button gives index 1, while a missing attribute gives 0.
    QTest::newRow("monitor 5") << "alarm.monitor" << "5" << "alarmMonitor" << 1;
    QTest::newRow("auth missing") << "" << "" << "auth" << 0;
    QTest::newRow("auth 1") << "report.auth" << "1" << "auth" << 1;
    // A combo box given an index it does not have ends up with no selection, which is -1. It is
    // not limited to the nearest entry as the number fields are.
    QTest::newRow("auth 5") << "report.auth" << "5" << "auth" << -1;
    // Just past the end: index 10 is still accepted, as applyStepDerivations() shows.
    QTest::newRow("audio index 11") << "monitor.playbackAudioDelayTime" << "11" << "audio" << -1;
    QTest::newRow("osd 4") << "caption.osdFontColor" << "4" << "osd" << 4;
    // An unknown colour checks nothing new, so the choice of the fresh form, index 0, remains.
    QTest::newRow("osd 9") << "caption.osdFontColor" << "9" << "osd" << 0;
    QTest::newRow("aspect 3") << "caption.aspectRatio" << "3" << "aspect" << 3;
    // The aspect ratio is kept in the options object and not in the form. Missing, it becomes 0,
    // although the default file stores 1.
    QTest::newRow("aspect missing") << "" << "" << "aspect" << 0;
}

void TestSoftwareOptions::flagsAndFieldRules()
{
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QFETCH(QString, check);
    QFETCH(int, expected);

    KYSoftwareOptions options;
    QMap<QString, QString> attributes;
    if (!attribute.isEmpty())
        attributes.insert(attribute, value);
    QVERIFY(loadText(options, optionsFile(attributes)));
    const KYOptionsForm &f = options.form();
    // No row expects this value, so a check name without a branch below fails instead of passing
    // by chance.
    int actual = -100;
    if (check == QLatin1String("ips"))
        actual = f.captionIps ? 1 : 0;
    else if (check == QLatin1String("sysView"))
        actual = f.sysViewMaxCount.value;
    else if (check == QLatin1String("sequence"))
        actual = f.sequenceDuration.value;
    else if (check == QLatin1String("min"))
        actual = f.shutdownMinutes.value;
    else if (check == QLatin1String("alarmMonitor"))
        actual = KYOptionsForm::firstChecked(f.alarmMonitor, KYOptionsForm::MonitorCount);
    else if (check == QLatin1String("auth"))
        actual = f.smtpAuth.currentIndex;
    else if (check == QLatin1String("audio"))
        actual = f.playbackAudioBuffering.currentIndex;
    else if (check == QLatin1String("osd"))
        actual = KYOptionsForm::firstChecked(f.osdColor, KYOptionsForm::OsdColorCount);
    else if (check == QLatin1String("aspect"))
        actual = options.aspectRatio;
    QCOMPARE(actual, expected);
}

// One options object loads several files in turn, because the rule under test is about what stays
// in the form from the load before.
void TestSoftwareOptions::radioGroupsKeepOrTakeLastChoice()
{
    KYSoftwareOptions options;
    // auto and low both on: the last one wins.
    QVERIFY(loadText(options, optionsFile({{"monitor.auto", "1"}, {"monitor.low", "1"}})));
    QVERIFY(!options.form().resolution[KYOptionsForm::ResAuto]);
    QVERIFY(options.form().resolution[KYOptionsForm::ResLow]);
    // A group with no attribute on keeps what the form showed.
    QVERIFY(loadText(options, optionsFile({{"monitor.multiSites", "1"}, {"monitor.manualUpdate", "1"}})));
    QVERIFY(options.form().conModeMulti && !options.form().conModeSingle);
    QVERIFY(options.form().resolution[KYOptionsForm::ResLow]);
    // Bare elements switch neither connection button on, so the Multi choice from the previous
    // file stays, as does the manual update mode.
    QVERIFY(loadText(options, optionsFile()));
    QVERIFY(options.form().conModeMulti);
    QVERIFY(options.form().update[KYOptionsForm::UpdateManual]);
    // Two-button groups: zero checks Off.
    QVERIFY(!options.form().alarmPopupOn && options.form().alarmPopupOff);
    // An OSD colour out of range leaves the earlier choice.
    QVERIFY(loadText(options, optionsFile({{"caption.osdFontColor", "2"}})));
    QVERIFY(loadText(options, optionsFile({{"caption.osdFontColor", "9"}})));
    // The 2 from the file before is still checked.
    QCOMPARE(KYOptionsForm::firstChecked(options.form().osdColor, KYOptionsForm::OsdColorCount), 2);
}

// Two kinds of rejection with different messages: text that does not parse as XML, and well-formed
// XML whose root or sequence of elements is not the expected one.
void TestSoftwareOptions::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray good = optionsFile({{"caption.ips", "1"}});
    QByteArray swapped = good;
    // The placeholder is needed for the swap. Replacing the two names directly would turn both
    // elements into the same one.
    swapped.replace("<alarm/>", "<TMP/>").replace("<sequence/>", "<alarm/>").replace("<TMP/>", "<sequence/>");
    QByteArray comment = good;
    // Even a comment counts as a foreign node between the elements, although it carries no data.
    comment.replace("<alarm/>", "<!-- note --><alarm/>");
    QByteArray missing = good;
    missing.replace("<map/>\n", "");
    QByteArray root = good;
    // Both tags are renamed so that the text stays well-formed and only the name of the root is
    // wrong.
    root.replace("<option>", "<options>").replace("</option>", "</options>");
    QByteArray leadingComment = good;
    leadingComment.replace("<option>\n", "<option><!-- x -->");

    QTest::newRow("not xml") << QByteArray("<option><caption") << "Open Error";
    // An empty file is rejected like broken XML and is not treated as a missing one, for which
    // defaults would be written.
    QTest::newRow("empty file") << QByteArray() << "Open Error";
    QTest::newRow("elements swapped") << swapped << "Unknown Option File\n";
    QTest::newRow("comment between") << comment << "Unknown Option File\n";
    QTest::newRow("comment first") << leadingComment << "Unknown Option File\n";
    QTest::newRow("element missing") << missing << "Unknown Option File\n";
    QTest::newRow("wrong root") << root << "Unknown Option File\n";
}

void TestSoftwareOptions::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    KYSoftwareOptions options;
    QSignalSpy warnings(&options, &KYSoftwareOptions::optionWarning);
    // A copy and not a reference, so that it keeps the values from before the load.
    const KYOptionsForm before = options.form();
    QVERIFY(!loadText(options, content));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).toString(), message);
    // Nothing of a rejected file is taken over, and the file stays as it was.
    QCOMPARE(options.form().captionIps, before.captionIps);
    // Loading must not overwrite a rejected file with defaults, since that would destroy what the
    // user had.
    QCOMPARE(readFile(optionsPath()), content);
}

void TestSoftwareOptions::missingFolderCannotCreate()
{
    KYSoftwareOptions options;
    // This folder was not created. Loading does not create it either, so writing the default file
    // fails.
    options.setUserDataFolder(home() + QStringLiteral("/tessiv/nobody"));
    QSignalSpy warnings(&options, &KYSoftwareOptions::optionWarning);
    QVERIFY(!options.loadOptions());
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).toString(), QStringLiteral("Option File Create Error"));

    // A folder where the file should be cannot be opened for reading.
    QVERIFY(QDir().mkpath(optionsPath()));
    options.setUserDataFolder(folder());
    QVERIFY(!options.loadOptions());
    // The spy has been collecting since the first failure, so the second warning is at index 1.
    QCOMPARE(warnings.at(1).at(0).toString(), QStringLiteral("File Open Error"));

    // Extra attributes and anything after "report" are ignored.
    QDir(optionsPath()).removeRecursively();
    QByteArray extra = optionsFile({{"report.colour", "blue"}, {"map.unitName", "1"}});
    // The elements are checked up to "report" and no further, so a later one does no harm, unlike
    // a foreign node between the six.
    extra.replace("</option>", "<later/></option>");
    QVERIFY(loadText(options, extra));
    QVERIFY(options.form().mapUnitName);
}

// Changes fields of several kinds through the form, saves once, and then checks the three results
// in turn: the variables, the text of the file, and a second object that reads that file.
void TestSoftwareOptions::saveWritesFormInOrderAndApplies()
{
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QVERIFY(options.loadOptions());
    KYOptionsForm &f = options.form();
    f.captionIps = true;
    f.checkOsdColor(KYOptionsForm::Blue);
    f.setVideoGdi(true);
    f.checkResolution(KYOptionsForm::ResMid);
    f.setConnectionMulti(true);
    f.checkAlarmMonitor(KYOptionsForm::MonitorSub);
    f.playbackAudioBuffering.setCurrentIndex(0);
    f.sequenceDuration.setValue(42);
    f.smtpPw = QStringLiteral("s3cret");
    // Set on the object itself, because the form has no such field; the save still writes it into
    // the caption element.
    options.aspectRatio = 2;

    QSignalSpy applied(&options, &KYSoftwareOptions::saveOptionVariable);
    QVERIFY(options.optionSave());
    // A successful save runs the apply step itself, so the variables below are right without a
    // separate call.
    QCOMPARE(applied.count(), 1);
    QVERIFY(options.osdFontColor == 4 && options.useGdi && options.multiSites);
    QCOMPARE(options.globalResolution, int(KY_GLOBAL_RES_MID));
    QCOMPARE(options.alarmMonitor, int(KY_ALARM_MONITOR_SUB));
    QCOMPARE(options.playbackAudioDelay, 0);
    QCOMPARE(options.sequenceDuration, 42);
    QCOMPARE(options.smtpPw, QStringLiteral("s3cret"));

    const QByteArray saved = readFile(optionsPath());
    const QList<QStringList> order = attributeOrder(saved);
    QCOMPARE(order.size(), 6);
    // The first word of each expected list is the element's name, as attributeOrder() returns it.
    QCOMPARE(order.at(0), QString("caption unitName chNum chName time event ips osdFontColor screensaverOn GDI "
                                  "aspectRatio").split(' '));
    QCOMPARE(order.at(1), QString("monitor autoShutdown min auto high mid low viewSubWin playbackAudioDelayTime "
                                  "sysViewCount afterDivisionDiscon singleSite multiSites autoUpdate manualUpdate "
                                  "MajorVerUpdate viewTextPopup").split(' '));
    QCOMPARE(order.at(2), QString("alarm popup alarmDuration display motion sensor favorite text monitor buzzer "
                                  "buzzerDuration live").split(' '));
    QCOMPARE(order.at(3), QString("sequence duration").split(' '));
    // mapInfoSync is gone after the first save.
    QCOMPARE(order.at(4), QString("map unitName deviceName").split(' '));
    QCOMPARE(order.at(5), QString("report host port gmail id pw auth ssl from to interval use info system").split(' '));
    QVERIFY(saved.contains("osdFontColor=\"4\""));
    QVERIFY(saved.contains("aspectRatio=\"2\""));
    // Checked as one piece of text, which proves that Mid is on and also that the other three
    // levels are off.
    QVERIFY(saved.contains("auto=\"0\" high=\"0\" mid=\"1\" low=\"0\""));
    QVERIFY(saved.contains("text=\"0\" monitor=\"2\""));
    QVERIFY(saved.contains("playbackAudioDelayTime=\"0\""));

    // What was saved reads back into an equal form.
    KYSoftwareOptions again;
    again.setUserDataFolder(folder());
    QVERIFY(again.loadOptions());
    // Loading fills the form; the variables compared below follow from it only through the apply
    // step.
    again.applyOptionVariables();
    QVERIFY(again.variables() == options.variables());
}

// An address is stored as one text but held as id and domain. The case follows addresses that do
// not divide cleanly into the two.
void TestSoftwareOptions::saveRoundTripOfAddresses()
{
    KYSoftwareOptions options;
    QVERIFY(loadText(options, optionsFile({{"report.from", "nodomain"}, {"report.to", ""}})));
    // Without an "@" the whole text lands in both halves, so the next save writes it twice, joined
    // by "@".
    QCOMPARE(options.form().mailFromId, QStringLiteral("nodomain"));
    QCOMPARE(options.form().mailFromDomain, QStringLiteral("nodomain"));
    QVERIFY(options.saveOptions());
    const QByteArray saved = readFile(optionsPath());
    QVERIFY(saved.contains("from=\"nodomain@nodomain\""));
    // Joining adds the "@" even when both halves are empty, so an empty address does not come back
    // as empty text.
    QVERIFY(saved.contains("to=\"@\""));
    QCOMPARE(options.mailTo, QStringLiteral("@"));

    // The preset is applied before the file's own host, port and domain.
    QVERIFY(loadText(options, optionsFile({{"report.gmail", "1"}, {"report.host", "mail.local"},
                                           {"report.from", "me@example.org"}})));
    // The flag gmail="1" first fills in the preset's host and domain, and the file's own values
    // then replace them. The fields stay locked all the same.
    QCOMPARE(options.form().smtpHost, QStringLiteral("mail.local"));
    QCOMPARE(options.form().mailFromDomain, QStringLiteral("example.org"));
    QVERIFY(options.form().presetLocked);
}

// A save must succeed on disk before anything is applied. If it fails, there is one warning, no
// apply signal, and the variables keep their old values.
void TestSoftwareOptions::failedSaveIsReportedAndChangesNothing()
{
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QVERIFY(options.loadOptions());
    options.applyOptionVariables();
    const KYOptionVariables before = options.variables();

    // Even root cannot create a file inside a regular file.
    QVERIFY(QDir(folder()).removeRecursively());
    // A regular file now stands where the folder was, so no path below it can be opened. Removing
    // write permission would not stop root.
    QVERIFY(writeFile(folder(), "not a folder"));
    options.form().captionIps = true;
    QSignalSpy applied(&options, &KYSoftwareOptions::saveOptionVariable);
    QSignalSpy warnings(&options, &KYSoftwareOptions::optionWarning);
    QVERIFY(!options.optionSave());
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).toString(), QStringLiteral("Save Error"));
    QCOMPARE(applied.count(), 0);
    // The edit remains in the form only. The variables in use still match the file that was last
    // written.
    QVERIFY(options.variables() == before);
    QCOMPARE(readFile(folder()), QByteArray("not a folder"));

    // Nor can the default file be written there.
    QVERIFY(!options.writeDefaultOptions(optionsPath()));
}

// Covers a save that fails halfway, where the target could be opened. The earlier file must
// survive it, since it may be the only copy of the user's settings.
void TestSoftwareOptions::writeErrorAfterOpenIsReported()
{
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QVERIFY(options.loadOptions());
    const QByteArray before = readFile(optionsPath());

    // A file size limit makes the writes fail after a successful open, the
    // way a full disk does.
    struct rlimit saved {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default, exceeding the limit raises a signal that ends the process. When it is ignored,
    // the write returns an error instead, which is the case wanted here. The earlier handler is
    // kept so that it can be put back.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Far less than an options file needs. Only the soft limit is lowered, because an unprivileged
    // process may raise that again up to the unchanged hard limit.
    small.rlim_cur = 64;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    QSignalSpy warnings(&options, &KYSoftwareOptions::optionWarning);
    QSignalSpy applied(&options, &KYSoftwareOptions::saveOptionVariable);
    options.form().captionIps = true;
    // The result is kept and checked later. A failing QVERIFY returns from the function at once
    // and would leave the limit in place for the following tests.
    const bool ok = options.saveOptions();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!ok);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).toString(), QStringLiteral("Save Error"));
    QCOMPARE(applied.count(), 0);
    // The earlier file is whole, and no temporary file is left beside it.
    QCOMPARE(readFile(optionsPath()), before);
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would also be found.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("options.xml")});
}

// The file holds the mail password as plain text, so its mode must be 0600 after each way of
// touching it: loading, saving and creating.
void TestSoftwareOptions::passwordFileIsPrivate()
{
    // A file left readable by others is narrowed when it is loaded, and again
    // by the next save.
    QVERIFY(writeFile(optionsPath(), kDefaultFile));
    // Mode 0644: the owner reads and writes, group and others read.
    QVERIFY(QFile::setPermissions(optionsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QVERIFY(options.loadOptions());
    QCOMPARE(modeOf(optionsPath()), 0600);
    // Opened up again, to 0604, so that the next check tests the save and not the earlier load.
    QVERIFY(QFile::setPermissions(optionsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ReadOther));
    options.form().smtpPw = QStringLiteral("mail-pass");
    QVERIFY(options.saveOptions());
    QCOMPARE(modeOf(optionsPath()), 0600);
    QVERIFY(readFile(optionsPath()).contains("pw=\"mail-pass\""));

    // A new default file is private from the start.
    QVERIFY(QFile::remove(optionsPath()));
    QVERIFY(options.loadOptions());
    QCOMPARE(modeOf(optionsPath()), 0600);
    QCOMPARE(modeOf(folder()), 0700);
}

void TestSoftwareOptions::userDataFolderIsPrivate()
{
    const QString base = home() + QStringLiteral("/other");
    QCOMPARE(KYUserDataFolder::path(base, QStringLiteral("op")), base + QStringLiteral("/tessiv/op"));
    // An account name becomes one folder name. Names that would climb out of the base, add a level
    // or name nothing give an empty path.
    QVERIFY(KYUserDataFolder::path(base, QStringLiteral("..")).isEmpty());
    QVERIFY(KYUserDataFolder::path(base, QStringLiteral("a/b")).isEmpty());
    QVERIFY(KYUserDataFolder::path(base, QString()).isEmpty());

    const QString made = KYUserDataFolder::path(base, QStringLiteral("op"));
    QVERIFY(KYUserDataFolder::create(made));
    QCOMPARE(modeOf(made), 0700);
    // The level in between is created as well and must be just as closed as the user's own folder.
    QCOMPARE(modeOf(base + QStringLiteral("/tessiv")), 0700);
    // An existing open folder is narrowed.
    QVERIFY(QFile::setPermissions(made, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // For a folder that exists, create() also succeeds, but it first brings the mode, 0705 here,
    // back to 0700.
    QVERIFY(KYUserDataFolder::create(made));
    QCOMPARE(modeOf(made), 0700);
    // A file in the way is no folder.
    QVERIFY(writeFile(base + QStringLiteral("/file"), "x"));
    QVERIFY(!KYUserDataFolder::create(base + QStringLiteral("/file")));

    // An unfit account name gives no path, so loading says it cannot create.
    KYSoftwareOptions options;
    // The name contains a slash and dots, so no folder results from it. Loading reports this with
    // the same message as a missing folder.
    options.setUserName(QStringLiteral("../x"));
    QSignalSpy warnings(&options, &KYSoftwareOptions::optionWarning);
    QVERIFY(!options.loadOptions());
    QCOMPARE(warnings.at(0).at(0).toString(), QStringLiteral("Option File Create Error"));
}

// Works on the form alone, without loading or saving, and puts it into states that the controls
// would hardly produce, to see what the apply step makes of them.
void TestSoftwareOptions::applyStepDerivations()
{
    KYSoftwareOptions options;
    KYOptionsForm &f = options.form();
    // No resolution button checked: the lowest level.
    for (bool &b : f.resolution)
        b = false;
    // Neither Main nor Sub: Both, whether or not Both is checked.
    for (bool &b : f.alarmMonitor)
        b = false;
    // The id of a fresh form is empty as well, so only the "@" between the halves is left.
    f.mailFromDomain.clear();
    f.mailToId = QStringLiteral("ops");
    // The port is text in the form and a number in the variables; without leading digits it
    // becomes 0.
    f.smtpPort = QStringLiteral("abc");
    // The combo box has no entry 7, so its index becomes -1, and that is passed on unchanged.
    f.smtpAuth.setCurrentIndex(7);
    f.playbackAudioBuffering.setCurrentIndex(10);
    options.applyOptionVariables();
    QCOMPARE(options.globalResolution, int(KY_GLOBAL_RES_LOW));
    QCOMPARE(options.alarmMonitor, int(KY_ALARM_MONITOR_BOTH));
    QCOMPARE(options.mailFrom, QStringLiteral("@"));
    QCOMPARE(options.mailTo, QStringLiteral("ops@"));
    QCOMPARE(options.smtpPort, 0);
    QCOMPARE(options.smtpAuth, -1);
    QCOMPARE(options.playbackAudioDelay, 10);
}

// Each accessor changes one choice in the form, writes the whole file and applies it. The running
// count of the apply signal shows that every call does this once.
void TestSoftwareOptions::accessorsSaveAndApply()
{
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QVERIFY(options.loadOptions());
    QSignalSpy applied(&options, &KYSoftwareOptions::saveOptionVariable);

    options.setGlobalResolution(KY_GLOBAL_RES_MID);
    QCOMPARE(applied.count(), 1);
    QVERIFY(readFile(optionsPath()).contains("auto=\"0\" high=\"0\" mid=\"1\" low=\"0\""));
    QCOMPARE(KYOptionsForm::firstChecked(options.form().resolution, KYOptionsForm::ResolutionCount), 2);
    QCOMPARE(options.globalResolution, int(KY_GLOBAL_RES_MID));

    // A level outside 0..3 checks no button; the apply step reads MJPEG.
    options.setGlobalResolution(9);
    QCOMPARE(options.globalResolution, int(KY_GLOBAL_RES_LOW));

    // The same value still writes and applies once.
    QVERIFY(options.viewSubWin);
    // With the file removed, its presence afterwards proves that the call wrote it, although the
    // value did not change.
    QFile::remove(optionsPath());
    options.setViewSubWindow(true);
    // Two calls for the resolution and this one.
    QCOMPARE(applied.count(), 3);
    QVERIFY(readFile(optionsPath()).contains("viewSubWin=\"1\""));

    options.setViewTextPopup(false);
    QCOMPARE(applied.count(), 4);
    QVERIFY(!options.viewTextPopup && !options.form().textPopup);
    QVERIFY(readFile(optionsPath()).contains("viewTextPopup=\"0\""));
}

// Shows the order inside an accessor: its own variable and form field are set first, then the save
// is tried, and the remaining variables follow only if it succeeds.
void TestSoftwareOptions::accessorFailureKeepsNewValueOnly()
{
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QVERIFY(options.loadOptions());
    options.applyOptionVariables();
    QVERIFY(QDir(folder()).removeRecursively());
    QVERIFY(writeFile(folder(), "x"));
    QSignalSpy applied(&options, &KYSoftwareOptions::saveOptionVariable);
    // A pending edit that a mistaken apply step would carry into the variables, where the last
    // check would notice it.
    options.form().captionIps = true;
    options.setViewSubWindow(false);
    QCOMPARE(applied.count(), 0);
    QVERIFY(!options.viewSubWin && !options.form().subWindow);
    QVERIFY(!options.captionIps); // the other variables did not move
}

// A choice of the main window that no save could write stays in the form
// over a reload of the older file, until a save writes it; a choice that
// was saved is simply the file's again.
void TestSoftwareOptions::unsavedChoiceOutlivesReload()
{
    KYSoftwareOptions options;
    options.setUserDataFolder(folder());
    QVERIFY(options.loadOptions());
    options.applyOptionVariables();
    // The starting values must differ from the choices made below, or a reload could not be told
    // from a kept choice.
    QVERIFY(options.form().subWindow && options.form().textPopup);
    QCOMPARE(KYOptionsForm::firstChecked(options.form().resolution, KYOptionsForm::ResolutionCount), 0);
    QSignalSpy choices(&options, &KYSoftwareOptions::choiceSet);

    const QString away = folder() + QStringLiteral(".away");
    // The folder with the older file is moved aside and a regular file takes its name. The three
    // accessor calls thus cannot save, yet the old file stays intact for later.
    QVERIFY(QDir().rename(folder(), away));
    QVERIFY(writeFile(folder(), "x"));
    options.setViewSubWindow(false);
    options.setViewTextPopup(false);
    options.setGlobalResolution(KY_GLOBAL_RES_LOW);
    // Each choice is announced even though none of them could be stored.
    QCOMPARE(choices.count(), 3);
    QVERIFY(QFile::remove(folder()));
    QVERIFY(QDir().rename(away, folder()));
    QVERIFY(readFile(optionsPath()).contains("viewSubWin=\"1\""));

    // The dialog's next opening reads the file: the choices stay.
    options.form().captionIps = !options.form().captionIps;
    QVERIFY(options.loadOptions());
    QVERIFY(!options.form().subWindow && !options.form().textPopup);
    QCOMPARE(KYOptionsForm::firstChecked(options.form().resolution, KYOptionsForm::ResolutionCount),
             int(KY_GLOBAL_RES_LOW));
    QCOMPARE(options.form().captionIps, options.captionIps); // the rest is the file's
    // Applied by the next save, which writes them.
    QVERIFY(options.saveOptions());
    QVERIFY(!options.viewSubWin && !options.viewTextPopup);
    QCOMPARE(options.globalResolution, int(KY_GLOBAL_RES_LOW));
    QVERIFY(readFile(optionsPath()).contains("viewSubWin=\"0\""));

    // Written: from now on the file's value is the one read.
    QVERIFY(writeFile(optionsPath(), optionsFile({{"monitor.viewSubWin", "1"}})));
    QVERIFY(options.loadOptions());
    QVERIFY(options.form().subWindow);
}

// A folder is checked exactly when none of its sites is unchecked.
void TestSoftwareOptions::folderChecks()
{
    QTreeWidget tree;
    // Adds a folder with one site per given state and returns it. The items belong to the tree,
    // which deletes them.
    auto folderWith = [&tree](const QString &name, const QList<Qt::CheckState> &sites) {
        auto *folder = new QTreeWidgetItem(&tree, QStringList{name});
        folder->setCheckState(0, Qt::Unchecked);
        for (Qt::CheckState state : sites) {
            auto *site = new QTreeWidgetItem(folder, QStringList{QStringLiteral("site")});
            site->setCheckState(0, state);
        }
        return folder;
    };
    QTreeWidgetItem *mixed = folderWith(QStringLiteral("mixed"), {Qt::Checked, Qt::Unchecked, Qt::Checked});
    QTreeWidgetItem *all = folderWith(QStringLiteral("all"), {Qt::Checked, Qt::Checked});
    QTreeWidgetItem *empty = folderWith(QStringLiteral("empty"), {});
    // Starts with the wrong mark on purpose, as does "all", which was created unchecked. The
    // update has to clear the one and set the other.
    mixed->setCheckState(0, Qt::Checked);

    KYSoftwareOptions options;
    options.updateFolderChecks(); // no tree yet: nothing happens
    // The object only points to the tree. The tree is declared earlier in this function and so is
    // destroyed after it.
    options.siteTree = &tree;
    options.updateFolderChecks();
    QCOMPARE(mixed->checkState(0), Qt::Unchecked);
    QCOMPARE(all->checkState(0), Qt::Checked);
    // With no sites there is no unchecked one, so an empty folder becomes checked.
    QCOMPARE(empty->checkState(0), Qt::Checked);
}

// The tree widget in folderChecks() needs the application object that this macro creates.
QTEST_MAIN(TestSoftwareOptions)
#include "tst_softwareoptions.moc"
