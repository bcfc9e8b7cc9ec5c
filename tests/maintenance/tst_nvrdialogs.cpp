// The NVR upgrade dialog and the NVR set-up menu against emulated NVRs: the
// unit list from the web login and the status query (the same road in both
// dialogs, with their differences), hostile and missing replies, HTTPS with
// a pinned certificate; the upgrade's selection rules and runs; the set-up
// pages the menu opens.
#include "firmwarefiles.h"

#include "client/maintenance/buttoncolumndelegate.h"
#include "client/maintenance/kynvrchannel.h"
#include "client/maintenance/kynvrwebsession.h"
#include "client/maintenance/kywgnvrupgrade.h"
#include "client/maintenance/kywgupgradedialog.h"
#include "common/sites/siteinfo.h"
#include "common/unit/kycertificatepins.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/messagecapture.h"
#include "tests/support/modalanswer.h"
#include "tests/support/urlopener.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testcertificate.h"
#include "tests/support/modalexpectation.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// An upper bound, not a delay: the QTRY macros go on as soon as their condition holds, so the full
// 30 s is spent only by a run that is about to fail.
constexpr int kWaitMs = 30000;
// The reply period for the tests of missing and late replies. LateUnit answers after 1.5 s, five
// of these periods, so its dialog has warned before the reply comes.
constexpr int kShortReplyMs = 300;
constexpr int kSingleImageProtocol = 0x200;
const QByteArray kPassword = "~~~>???"; // Base64 "fn5+Pj8/Pw==": "+", "/" and "="

// The emulated units, in the order of the web settings.
enum Unit {
    // The values index both the array from webSettings() and m_sites, so their order is the
    // emulator's order. TableUnit is 0, which is why its texts read "Depot 0", "{nvr-0}" and
    // "unit0" further down.
    TableUnit,        // 34 channels of every kind
    DeniedUnit,       // every login answered "denied"
    SilentUnit,       // logins never answered
    LateUnit,         // logins answered after 1.5 s
    HostileUnit,      // a lookalike key and a huge channel count
    NulUnit,          // a NUL inside the status reply
    TokenUnit,        // a login reply "GRANT&abc" without a closing "&"
    EmptyUnit,        // empty login replies
    StatusDeniedUnit, // the status query answered "denied"
    SelfUnit,         // a small NVR the NVR-itself run reboots
    SmallUnit,        // a DVR on channel 1, channel 2 empty
    PasswordUnit,     // a password whose Base64 holds "+", "/" and "="
    // Stays last: it sizes the settings array and the site list, and initTestCase() compares it
    // with the number of units the emulator reports. A new unit goes above it and serves
    // smallNvr() unless webSettings() assigns it something else.
    UnitCount
};

// Version and MAC are the same for all channels, so entries differ in model code, name (with the
// site name made from it) and IP.
QJsonObject channel(const char *code, const char *name, const char *ip)
{
    return QJsonObject{{"modelcode", code}, {"modelname", name}, {"sitename", QString::fromLatin1(name) + " site"},
                       {"ver", "1.0"}, {"ip", ip}, {"mac", "00:00:00:00:00:01"}};
}

// The selection tests depend on this layout. By their assertions, codes starting with 03 count as
// cameras, 01 and 02 as the DVR/NVR group and 04 as another kind. The entry at index i becomes
// table row i + 1, below the NVR in row 0.
QJsonObject tableNvr()
{
    // Filled with empty objects first, so that indexes not assigned below stay channels without a
    // unit. Index 3 is one of them and gives the disabled row 4.
    QJsonArray channels;
    for (int i = 0; i < 34; ++i)
        channels.append(QJsonObject());
    channels[0] = channel("03000001", "IPC-A", "10.0.0.11");
    channels[1] = channel("01000010", "DVR-B", "10.0.0.12");
    channels[2] = channel("03000002", "IPC-C", "10.0.0.13");
    channels[4] = channel("02000003", "NVR-E", "10.0.0.15");
    channels[5] = channel("04000000", "OTHER-F", "10.0.0.16");
    channels[8] = channel("04000001", "OTHER-F", "10.0.0.16"); // the same unit on a second channel
    // Row 32 holds the last channel with a bit in the 32-bit channel mask (bit 31). Row 34 below
    // would need bit 33 and has none; the refusal tests use both.
    channels[31] = channel("03000004", "IPC-32", "10.0.0.32");
    channels[33] = channel("03000005", "IPC-34", "10.0.0.34");
    return QJsonObject{{"ver", "2.01.003"}, {"channels", channels}};
}

// Two channels, the second without a unit. With the NVR's own row this makes three table rows, the
// number the tests of the units that serve it wait for.
QJsonObject smallNvr()
{
    return QJsonObject{{"ver", "1.1"}, {"channels", QJsonArray{channel("01000001", "DVR-1", "10.0.1.1"), QJsonObject()}}};
}

QJsonArray webSettings()
{
    QJsonArray units;
    // Each assignment below replaces a unit's whole object instead of adding to it. That is why
    // LateUnit and PasswordUnit name smallNvr() again, and why SelfUnit and SmallUnit need no line
    // of their own.
    for (int i = 0; i < UnitCount; ++i)
        units.append(QJsonObject{{"nvr", smallNvr()}});
    units[TableUnit] = QJsonObject{{"nvr", tableNvr()}};
    units[DeniedUnit] = QJsonObject{{"login", "denied"}};
    units[SilentUnit] = QJsonObject{{"login", "silence"}};
    units[LateUnit] = QJsonObject{{"login_delay", 1.5}, {"nvr", smallNvr()}};
    // The "version" line begins with the same letters as "ver" and comes first, so matching by
    // prefix would show 9 instead of 1.2. The total of 99999 has to end up as KY_NVR_MAX_CHANNELS
    // channel rows.
    units[HostileUnit] = QJsonObject{
        {"nvr", QJsonObject{{"body", "status.nvr.info.version=9\nstatus.nvr.info.ver=1.2\nstatus.nvr.info.total=99999\n"}}}};
    // The NUL stands between the two lines. The test expects version 4 and no channel rows, so the
    // total of 3 behind it must not count. It is added as a QChar because a conversion from a
    // plain C string would stop there.
    units[NulUnit] = QJsonObject{
        {"nvr", QJsonObject{{"body", QStringLiteral("status.nvr.info.ver=4\n") + QChar(0)
                                         + QStringLiteral("status.nvr.info.total=3\n")}}}};
    units[TokenUnit] = QJsonObject{{"login", "GRANT&abc"}};
    units[EmptyUnit] = QJsonObject{{"login", ""}};
    units[StatusDeniedUnit] = QJsonObject{{"nvr", QJsonObject{{"status", "denied"}}}};
    units[PasswordUnit] = QJsonObject{{"password", QString::fromLatin1(kPassword)}, {"nvr", smallNvr()}};
    return units;
}

// Clicks OK on every finished upgrade dialog, keeping what it showed.
class UpgradeDialogs : public QObject
{
public:
    // Polls every 20 ms from a timer, because the click that starts an upgrade does not return
    // until the run has ended; the timer still fires in the event loop that runs meanwhile. An
    // object of this class therefore has to exist before that click.
    UpgradeDialogs()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<KYWGUpgradeDialog *>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                // Counts sightings, not dialogs: one dialog that is open for 100 ms adds about
                // five. It is good for a comparison with 0 and nothing finer.
                ++shown;
                auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("btnOk"));
                // A dialog with OK still disabled is left for a later tick. The status text is
                // read before the click, since the click may close the dialog. A dialog that
                // closes by itself leaves no outcome.
                if (ok->isEnabled()) {
                    outcomes << dialog->findChild<QLabel *>(QStringLiteral("labelStatus"))->text();
                    ok->click();
                }
            }
        });
        m_timer.start(20);
    }
    QStringList outcomes;
    int shown = 0;

private:
    ModalExpectation m_expectation;
    QTimer m_timer;
};

// Keeps each warning box open for a while before it answers it, and counts
// how many were open at once.
class HeldBoxes : public QObject
{
public:
    // The first tick that sees a box stamps it and stores its text; later ticks answer it once
    // holdMs has passed. Each box therefore adds one text, however many ticks see it.
    explicit HeldBoxes(int holdMs) : m_holdMs(holdMs)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            int open = 0;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible())
                    continue;
                ++open;
                // The stamp is a property of the box itself, so each new box begins its own
                // holding time and no list of open boxes has to be kept.
                if (!box->property("heldSince").isValid()) {
                    box->setProperty("heldSince", QDateTime::currentMSecsSinceEpoch());
                    texts << box->text();
                } else if (QDateTime::currentMSecsSinceEpoch() - box->property("heldSince").toLongLong() >= m_holdMs) {
                    box->button(QMessageBox::Ok)->click();
                }
            }
            // The maximum is taken over the ticks. A second box that opens while the first is
            // still held raises it to 2, which is what the test looks for.
            mostOpenAtOnce = qMax(mostOpenAtOnce, open);
        });
        m_timer.start(20);
    }
    QStringList texts;
    int mostOpenAtOnce = 0;

private:
    int m_holdMs;
    ModalExpectation m_expectation;
    QTimer m_timer;
};


} // namespace

class TstNvrDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void unitList_data();
    void unitList();
    void replies_data();
    void replies();
    void noReplyWarnsOnceAtATime_data();
    void noReplyWarnsOnceAtATime();
    void lateReplyStillFillsTheTable();
    void requestLinesAsTheUnitTakesThem();
    void httpsLoginThenPlainStatus();
    void changedCertificateRefused();

    void groupBoxes();
    void nvrItselfLocksTheChannels();
    void rowsOfOneUnitTogether();
    void runRefusals_data();
    void runRefusals();
    void runsCameraGroupThenDvrGroup();
    void runNvrItself();

    void setupPages_data();
    void setupPages();
    void contextMenu();

private:
    // The dialog is owned here, the three raw pointers are taken from it. They have to be treated
    // as dead once the dialog is reset, so nothing may use them after that.
    struct Opened
    {
        std::unique_ptr<QDialog> dialog;
        QStandardItemModel *model = nullptr;
        KYNvrWebSession *session = nullptr;
        QTableView *view = nullptr;
    };
    // Points into m_sites, and the dialogs are given this pointer. The list must not grow after
    // initTestCase(), because an append could move its records.
    siteInfo *site(int unit) { return &m_sites[unit]; }
    // Opens a dialog (false: the upgrade dialog, true: the set-up menu) for
    // the site and lets its first login go out.
    Opened open(bool setupMenu, siteInfo *site, int replyTimeoutMs = KYNvrWebSession::kReplyTimeoutMs,
                KYCertificatePins *pins = nullptr);
    // The upgrade dialog of the table NVR with its list shown and nothing selected.
    KywgNvrUpgrade *upgradeDialog();
    // This helper and the two below work on m_upgrade alone, so upgradeDialog() must have run
    // before them. Tests with a dialog of their own search that dialog instead.
    QCheckBox *box(const char *name) { return m_upgrade.dialog->findChild<QCheckBox *>(QLatin1String(name)); }
    Qt::CheckState rowState(int row) { return m_upgrade.model->item(row, 0)->checkState(); }
    // Writes to the model rather than clicking in the view, so the flags of a locked item do not
    // hold it back. The dialog's selection rules have to react to the model's change.
    void setRow(int row, bool on) { m_upgrade.model->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
    QString writeFile(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    TestCertificate m_certificate;
    QList<siteInfo> m_sites;
    siteInfo m_closed{};
    // Kept open across the selection and run tests: upgradeDialog() opens it once and reloads it
    // for each later caller.
    Opened m_upgrade;
};

// The steps build on each other: the certificate's paths are arguments of the emulator, and the
// site records need the ports it reports once it is ready. If a check fails here, QtTest runs none
// of the test functions.
void TstNvrDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(makeCertificate(m_dir.path(), "nvr", &m_certificate), "openssl could not make a certificate");
    const QString error = startWebUnits(m_emulator, m_dir.path(), webSettings(),
                                        {"--tls-cert", m_certificate.cert, "--tls-key", m_certificate.key,
                                         "--reboot-seconds", "1"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    // The enum values are about to be used as indexes into the reported units, so a different
    // count would give sites the wrong ports.
    QCOMPARE(units.size(), int(UnitCount));
    for (int i = 0; i < UnitCount; ++i) {
        // Value-initialised, so that fields without an assignment below, such as ssl, start out as
        // zero. The HTTPS tests set ssl on a copy of the record.
        siteInfo record{};
        // The certificate pins are looked up under this text: the HTTPS tests ask for "{nvr-0}",
        // the table unit.
        siteSetText(record.uuid, QStringLiteral("{nvr-%1}").arg(i));
        siteSetText(record.name, QStringLiteral("Depot %1").arg(i));
        siteSetText(record.model, "NVR-EMU");
        siteSetText(record.mac, "00:1a:2b:3c:4d:5e");
        siteSetText(record.ip, "127.0.0.1");
        siteSetText(record.id, "admin");
        // Has to agree with webSettings(), which gives the emulator the same constant for this
        // unit. The others log in with "admin".
        siteSetText(record.pw, i == PasswordUnit ? kPassword : QByteArray("admin"));
        record.port = unitPort(units, i);
        record.type = KY_UNIT_TYPE_NVR;
        record.protocoltype = kSingleImageProtocol;
        m_sites.append(record);
    }
    // Copied after the loop has filled the list. Only the port changes, so warnings about the
    // closed site still say "Depot 0".
    m_closed = m_sites[TableUnit];
    m_closed.port = closedPort();
}

void TstNvrDialogs::cleanupTestCase()
{
    // The shared dialog goes first, so that it is not still open when its unit stops answering.
    m_upgrade = Opened();
    m_emulator.stop();
}

// QtTest calls this after every test function and every data row. The locals of the test, its
// dialogs included, are gone by then, so an override cursor that is still set was left behind by
// that test or by the shared dialog.
void TstNvrDialogs::cleanup()
{
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Returns without waiting for a reply: the login goes out, but the table is still to be filled, so
// callers wait for the row count they expect. The record and the pins are passed by pointer and
// must outlive the dialog.
TstNvrDialogs::Opened TstNvrDialogs::open(bool setupMenu, siteInfo *record, int replyTimeoutMs,
                                          KYCertificatePins *pins)
{
    Opened opened;
    if (setupMenu) {
        auto *dialog = new KYNvrChannel(record, nullptr, pins);
        opened.dialog.reset(dialog);
        opened.model = dialog->tableModel();
        opened.session = dialog->webSession();
        opened.view = dialog->findChild<QTableView *>(QStringLiteral("table"));
    } else {
        auto *dialog = new KywgNvrUpgrade(record, nullptr, pins);
        opened.dialog.reset(dialog);
        opened.model = dialog->model;
        opened.session = dialog->webSession();
        opened.view = dialog->findChild<QTableView *>(QStringLiteral("infoTable"));
    }
    // Set before show() and before the event loop runs again, so that the short period already
    // holds for the first login.
    opened.session->setReplyTimeoutMs(replyTimeoutMs);
    opened.dialog->show();
    return opened;
}

QString TstNvrDialogs::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    // A failed write comes back as an empty path. The file field then stays empty and the test
    // fails on the message or the record it expects.
    return testfiles::writeAll(path, bytes) ? path : QString();
}

// ---------------------------------------------------------------- the unit list

void TstNvrDialogs::unitList_data()
{
    // noReplyWarnsOnceAtATime_data() uses these rows too, so a column added here also has to be
    // fetched or ignored there.
    QTest::addColumn<bool>("setupMenu");
    QTest::newRow("upgrade") << false;
    QTest::newRow("set-up menu") << true;
}

void TstNvrDialogs::unitList()
{
    QFETCH(bool, setupMenu);
    Opened o = open(setupMenu, site(TableUnit));
    // Taken straight after show(), before a reply can have been handled, as the height to compare
    // with once the 35 rows are in.
    const int heightBefore = o.dialog->height();
    // 35 is the NVR's own row plus 34 channels; channels without a unit count as rows as well.
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), 35, kWaitMs);
    QTRY_VERIFY(o.dialog->isEnabled());

    // The upgrade table begins with a check box column, which moves the shared columns one to the
    // right. The set-up menu has its button column at the end instead, so both tables have seven
    // columns.
    const int modelColumn = setupMenu ? 1 : 2;
    const int channelColumn = setupMenu ? 0 : 1;
    QStringList headers;
    for (int c = 0; c < 7; ++c)
        headers << o.model->headerData(c, Qt::Horizontal).toString();
    const QStringList expected = setupMenu
                                     ? QStringList{"Ch", "Model", "Site Name", "Ver.", "IP", "MAC", "Setup Menu"}
                                     : QStringList{"", "Ch", "Model", "Site Name", "Ver.", "IP", "MAC"};
    QCOMPARE(headers, expected);
    // Row 0 is the NVR from its record, with the version of the reply.
    QCOMPARE(o.model->item(0, channelColumn)->text(), QStringLiteral("-"));
    QCOMPARE(o.model->item(0, modelColumn)->text(), QStringLiteral("NVR-EMU"));
    // The kind is stored on the Model cell, not on the row, so code that needs a row's kind has to
    // go through this column.
    QCOMPARE(o.model->item(0, modelColumn)->data(KY_NVR_UNIT_KIND_ROLE).toInt(), KY_NVR_UNIT_NVR);
    QCOMPARE(o.model->item(0, modelColumn + 1)->text(), QStringLiteral("Depot 0"));
    QCOMPARE(o.model->item(0, modelColumn + 2)->text(), QStringLiteral("2.01.003"));
    QCOMPARE(o.model->item(0, modelColumn + 3)->text(), QStringLiteral("127.0.0.1"));
    // Channel keys count from 0, rows from 1.
    QCOMPARE(o.model->item(1, channelColumn)->text(), QStringLiteral("1"));
    QCOMPARE(o.model->item(1, modelColumn)->text(), QStringLiteral("IPC-A"));
    QCOMPARE(o.model->item(2, modelColumn)->data(KY_NVR_UNIT_KIND_ROLE).toInt(), KY_NVR_UNIT_DVR);
    // A channel without a unit: its number only, disabled.
    QCOMPARE(o.model->item(4, channelColumn)->text(), QStringLiteral("4"));
    QCOMPARE(o.model->item(4, channelColumn)->flags(), Qt::NoItemFlags);
    // There is no item at all here, not an empty one. The loops over all rows in the selection
    // tests use this null to skip channels without a unit.
    QVERIFY(!o.model->item(4, modelColumn));
    QCOMPARE(o.model->item(6, modelColumn)->data(KY_NVR_UNIT_KIND_ROLE).toInt(), 4);
    // A unit of another kind still gets its full row, just without an icon; the NVR on row 5 is
    // the counterpart that has one.
    QVERIFY(o.model->item(6, modelColumn)->icon().isNull());
    QVERIFY(!o.model->item(5, modelColumn)->icon().isNull());
    // Rows with a unit have a button in the last column and the empty row 4 has none. The upgrade
    // dialog has one Upgrade button for the whole table, enabled once the list is there.
    if (setupMenu)
        QVERIFY(ButtonColumnDelegate::isButtonCell(o.model->index(0, 6)) && !ButtonColumnDelegate::isButtonCell(o.model->index(4, 6)));
    else
        QVERIFY(o.dialog->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade"))->isEnabled());

    // 35 rows: no taller than before.
    QCOMPARE(o.dialog->height(), heightBefore);

    // Three rows: 100 (set-up menu) or 170 plus their heights.
    Opened small = open(setupMenu, site(SmallUnit));
    QTRY_COMPARE_WITH_TIMEOUT(small.model->rowCount(), 3, kWaitMs);
    // With rows 30 pixels high, for example, the set-up menu would have to be 100 + 3 * 30 = 190
    // high and the upgrade dialog 170 + 90 = 260.
    int height = setupMenu ? 100 : 170;
    for (int r = 0; r < 3; ++r)
        height += small.view->rowHeight(r);
    // If the layout's minimum were as large as the computed height, the next comparison could pass
    // or fail because of that minimum and say nothing about the fitting to the rows.
    QVERIFY2(small.dialog->minimumHeight() < height, qPrintable(QString::number(small.dialog->minimumHeight())));
    QCOMPARE(small.dialog->height(), height);
}

void TstNvrDialogs::replies_data()
{
    QTest::addColumn<bool>("setupMenu");
    QTest::addColumn<int>("unit");       // -1: a site whose port is closed
    QTest::addColumn<int>("rows");       // table rows afterwards
    QTest::addColumn<QString>("warning"); // empty: none
    QTest::addColumn<QString>("nvrVersion");
    QTest::addColumn<int>("answers"); // the login's reply, and the status query's when one follows

    // Used by the closed-port rows alone. That site is a copy of the table unit's record, hence
    // number 0.
    const QString noResponse = QStringLiteral("No response from \"Depot 0\"");
    // Seven cases for each dialog make 14 rows; the prefix keeps their names distinct.
    for (bool setupMenu : {false, true}) {
        const char *dialog = setupMenu ? "menu, " : "upgrade, ";
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow((QByteArray(dialog) + name).constData()); };
        // A denied login or status query brings a warning in the set-up menu, while the upgrade
        // dialog stays silent.
        const QString failed = setupMenu ? QStringLiteral("Failed to login.") : QString();
        row("denied") << setupMenu << int(DeniedUnit) << 0 << failed << QString() << 1;
        // The login succeeds here, so there are two answers. The upgrade dialog then still lists
        // the NVR itself, one row, while the set-up menu lists nothing.
        row("status denied") << setupMenu << int(StatusDeniedUnit) << (setupMenu ? 0 : 1) << failed << QString() << 2;
        // Neither granted nor denied: no status query follows, so there is one answer, an empty
        // table and no warning in either dialog.
        row("empty login reply") << setupMenu << int(EmptyUnit) << 0 << QString() << QString() << 1;
        // The login counts as granted and the status query goes out, but with a token the unit
        // does not know. Both dialogs end with the NVR's row alone and without a warning.
        row("token cut short") << setupMenu << int(TokenUnit) << 1 << QString() << QString() << 2;
        row("lookalike key, huge total") << setupMenu << int(HostileUnit) << 1 + KY_NVR_MAX_CHANNELS << QString()
                                         << QStringLiteral("1.2") << 2;
        row("NUL inside") << setupMenu << int(NulUnit) << 1 << QString() << QStringLiteral("4") << 2;
        // A refused connection also counts as one reply, and here both dialogs warn.
        row("port closed") << setupMenu << -1 << 0 << noResponse << QString() << 1;
    }
}

void TstNvrDialogs::replies()
{
    QFETCH(bool, setupMenu);
    QFETCH(int, unit);
    QFETCH(int, rows);
    QFETCH(QString, warning);
    QFETCH(QString, nvrVersion);
    QFETCH(int, answers);

    ModalAnswer boxes;
    // The emulator's log runs on through all tests. Its length at this point lets the checks below
    // look at what this row has added.
    const QString before = m_emulator.log();
    Opened o = open(setupMenu, unit < 0 ? &m_closed : site(unit));
    // Attaching the spy after open() misses nothing: open() does not wait, and replies are handled
    // by the event loop, which next runs inside the wait below.
    QSignalSpy replied(o.session, &KYNvrWebSession::replied);
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), answers, kWaitMs);
    // The table and the warnings come on later passes of the event loop,
    // however late a busy machine runs them.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), warning.isEmpty() ? QStringList() : QStringList{warning}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), rows, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(o.dialog->isEnabled(), kWaitMs);
    // Compared once more after the table, the warnings and the dialog have settled, so that a
    // surplus request answered in the meantime is noticed.
    QCOMPARE(replied.size(), answers);
    // The version column is one further right in the upgrade dialog, behind its check boxes.
    if (!nvrVersion.isEmpty())
        QCOMPARE(o.model->item(0, setupMenu ? 3 : 4)->text(), nvrVersion);
    if (unit == TokenUnit) {
        // "GRANT&abc" without a closing "&": the token loses its last letter.
        QCOMPARE(o.session->sessionToken(), QByteArray("ab"));
        QVERIFY(m_emulator.log().mid(before.size()).contains(QLatin1String("/status.cgi: unknown token")));
    }
    // One row is enough: with the NVR alone in the list Upgrade is available, with an empty table
    // it is not.
    if (!setupMenu)
        QCOMPARE(o.dialog->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade"))->isEnabled(), rows > 0);
}

void TstNvrDialogs::noReplyWarnsOnceAtATime_data()
{
    unitList_data();
}

void TstNvrDialogs::noReplyWarnsOnceAtATime()
{
    QFETCH(bool, setupMenu);
    captureMessages();
    // Each warning stays open for four reply periods before it is dismissed.
    HeldBoxes boxes(4 * kShortReplyMs);
    // A box is held for 1200 ms while a period lasts 300 ms, so several periods run out with the
    // first box still open. If each of them opened a box, mostOpenAtOnce would go above 1.
    Opened o = open(setupMenu, site(SilentUnit), kShortReplyMs);
    // The second text shows that the warning comes back after it has been dismissed, as long as
    // there is no reply.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts.size() >= 2, kWaitMs);
    restoreMessages();
    QCOMPARE(boxes.mostOpenAtOnce, 1);
    QCOMPARE(boxes.texts[0], QStringLiteral("No response from \"Depot 2\""));
    QVERIFY(o.dialog->isEnabled());
    QVERIFY(o.session->isWaitingForLogin()); // the request stays
    // Every period logs, also those whose warning was skipped.
    QVERIFY(capturedMessages().filter(QStringLiteral("No response nvr channel info.")).size() >= 5);
    // Closes the dialog with its login still unanswered. The wait cursor has to go even then, and
    // the check allows for it going on a later pass of the event loop.
    o.dialog.reset();
    QTRY_COMPARE(QApplication::overrideCursor(), nullptr);
}

void TstNvrDialogs::lateReplyStillFillsTheTable()
{
    ModalAnswer boxes;
    Opened o = open(false, site(LateUnit), kShortReplyMs);
    // Reached first, because the reply needs 1.5 s and the period is 300 ms. The rows awaited next
    // show that the login was not given up after the warning.
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts().isEmpty(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), 3, kWaitMs);
    const int warnings = boxes.texts().size();
    // Four further periods: a repetition that was still running would have added a warning by the
    // end of them.
    QTest::qWait(4 * kShortReplyMs);
    QCOMPARE(boxes.texts().size(), warnings); // the reply stopped the repetition

    // A reload keeps the rows, with Upgrade off, until the new list is built.
    auto *upgrade = o.dialog->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade"));
    // Back to the normal period before the reload, since this unit takes 1.5 s for each login and
    // would bring up warnings again with the short one.
    o.session->setReplyTimeoutMs(KYNvrWebSession::kReplyTimeoutMs);
    QTest::mouseClick(o.dialog->findChild<QPushButton *>(QStringLiteral("pushBtnUpdate")), Qt::LeftButton);
    // Checked right after the click, before the reload can have been answered: the old rows are
    // still there while Upgrade is already off. upgradeDialog() relies on this order.
    QCOMPARE(o.model->rowCount(), 3);
    QVERIFY(!upgrade->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(upgrade->isEnabled(), kWaitMs);
    QCOMPARE(o.model->rowCount(), 3);
}

void TstNvrDialogs::requestLinesAsTheUnitTakesThem()
{
    // The Base64 texts go into the path as they are; the status query carries the token first.
    const QString before = m_emulator.log();
    Opened o = open(false, site(PasswordUnit));
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), 3, kWaitMs);
    const QString log = m_emulator.log().mid(before.size());
    // "YWRtaW4=" is "admin". Percent-encoding would turn "+", "/" and "=" into %2B, %2F and %3D,
    // and this line would no longer match.
    QVERIFY2(log.contains(QLatin1String("web http request GET /login.cgi?username=YWRtaW4=&password=fn5+Pj8/Pw== HTTP/1.1")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("web http request GET /status.cgi?%1&status.nvr.info.all HTTP/1.1")
                              .arg(QString::fromLatin1(o.session->sessionToken()))),
             qPrintable(log));
}

void TstNvrDialogs::httpsLoginThenPlainStatus()
{
    captureMessages();
    // Both the pins and the copied record are declared before the dialog, so they are destroyed
    // after it and its pointers to them stay valid. The pin file is new, which makes this the
    // first contact.
    KYCertificatePins pins(m_dir.filePath(QStringLiteral("pins.txt")));
    siteInfo secure = m_sites[TableUnit];
    secure.ssl = KY_SSL_WEB_ONLY;
    const QString before = m_emulator.log();
    Opened o = open(true, &secure, KYNvrWebSession::kReplyTimeoutMs, &pins);
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), 35, kWaitMs);
    restoreMessages();
    const QString log = m_emulator.log().mid(before.size());
    // The positions in the log show the order as well as the protocols: the login over HTTPS, then
    // the status query over plain HTTP.
    const qsizetype login = log.indexOf(QLatin1String("web https login user 'admin': granted"));
    const qsizetype status = log.indexOf(QLatin1String("web http: NVR status"));
    QVERIFY2(login >= 0 && status > login, qPrintable(log));
    // First contact pins the certificate.
    QCOMPARE(pins.fingerprint(QStringLiteral("{nvr-0}")), m_certificate.sha256);
    // The token and the login reply never reach the log in the clear.
    const QByteArray token = o.session->sessionToken();
    // Tested first because an empty token is contained in every string, and the filter below would
    // then return all captured messages.
    QVERIFY(!token.isEmpty());
    QVERIFY(capturedMessages().filter(QString::fromLatin1(token)).isEmpty());
}

void TstNvrDialogs::changedCertificateRefused()
{
    KYCertificatePins pins(m_dir.filePath(QStringLiteral("otherpins.txt")));
    // A made-up fingerprint as long as a SHA-256 value, stored under the table unit's uuid, makes
    // the emulator's real certificate look like a changed one.
    QVERIFY(pins.setFingerprint(QStringLiteral("{nvr-0}"), QByteArray(32, '\x42')));
    siteInfo secure = m_sites[TableUnit];
    secure.ssl = KY_SSL_WEB_ONLY;
    ModalAnswer boxes;
    const QString before = m_emulator.log();
    Opened o = open(false, &secure, KYNvrWebSession::kReplyTimeoutMs, &pins);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().size(), 1, kWaitMs);
    QVERIFY2(boxes.texts()[0].contains(QLatin1String("certificate")), qPrintable(boxes.texts()[0]));
    // Leaves time for a login or status query that must not come; without it the log could be read
    // too early to show one.
    QTest::qWait(300);
    QCOMPARE(o.model->rowCount(), 0);
    // The unit has seen no login at all, so the password was not sent over the refused connection.
    const QString log = m_emulator.log().mid(before.size());
    QVERIFY2(!log.contains(QLatin1String("login user")) && !log.contains(QLatin1String("NVR status")), qPrintable(log));
}

// ---------------------------------------------------------------- selection

KywgNvrUpgrade *TstNvrDialogs::upgradeDialog()
{
    // The first caller opens the dialog and later ones reload it, so a test does not depend on the
    // selection left by the one before. Pointers to the dialog stay valid across calls.
    if (!m_upgrade.dialog) {
        m_upgrade = open(false, site(TableUnit));
        // The QTRY macros leave with a plain return, which does not compile in a function that
        // returns a pointer, hence the lambda. A timeout marks the test as failed but does not
        // stop the caller, which still gets the dialog.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(m_upgrade.model->rowCount(), 35, kWaitMs); }();
    } else {
        // A reload starts the selection over.
        auto *upgrade = m_upgrade.dialog->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade"));
        QTest::mouseClick(m_upgrade.dialog->findChild<QPushButton *>(QStringLiteral("pushBtnUpdate")), Qt::LeftButton);
        // The click switches Upgrade off at once, so its coming back on means that the new list is
        // in place. The row count could not tell, since the old rows stay during a reload.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(upgrade->isEnabled(), kWaitMs); }();
    }
    return static_cast<KywgNvrUpgrade *>(m_upgrade.dialog.get());
}

void TstNvrDialogs::groupBoxes()
{
    KywgNvrUpgrade *d = upgradeDialog();
    QVERIFY(d->model->rowCount() == 35);
    // DVR/NVR: the DVR and NVR rows, not cameras; All only with Camera too.
    QTest::mouseClick(box("ckBoxDvr"), Qt::LeftButton);
    QCOMPARE(rowState(2), Qt::Checked);
    QCOMPARE(rowState(5), Qt::Checked);
    QCOMPARE(rowState(1), Qt::Unchecked);
    QCOMPARE(rowState(6), Qt::Unchecked);
    QVERIFY(!box("ckBoxAll")->isChecked());
    // Bit n stands for row n + 1: rows 2 and 5 set bits 1 and 4, 0x02 + 0x10 = 0x12. A wrong mask
    // would send the image to other channels.
    QCOMPARE(d->checkedChannelMask(KY_NVR_UNIT_DVR), quint32(0x12));
    QTest::mouseClick(box("ckBoxIPCam"), Qt::LeftButton);
    QVERIFY(box("ckBoxAll")->isChecked());
    // Bits 0, 2 and 31: 1 + 4 + 0x80000000. Row 34 is a camera too, but 32 bits have no place for
    // it.
    QCOMPARE(d->checkedChannelMask(KY_NVR_UNIT_IPCAM), quint32(0x80000005)); // rows 1, 3 and 32 (34 has no bit)

    // Clearing a DVR/NVR row clears its box and All; a camera row its own.
    setRow(5, false);
    QVERIFY(!box("ckBoxDvr")->isChecked());
    QVERIFY(!box("ckBoxAll")->isChecked());
    QVERIFY(box("ckBoxIPCam")->isChecked());
    setRow(3, false);
    QVERIFY(!box("ckBoxIPCam")->isChecked());
    // Checking a row checks no box.
    setRow(3, true);
    // All cameras are checked again at this point, yet the box stays off: rows switch group boxes
    // off, not on.
    QVERIFY(!box("ckBoxIPCam")->isChecked());

    // All on and off.
    QTest::mouseClick(box("ckBoxAll"), Qt::LeftButton);
    QVERIFY(box("ckBoxDvr")->isChecked() && box("ckBoxIPCam")->isChecked());
    QTest::mouseClick(box("ckBoxAll"), Qt::LeftButton);
    // Starts at 1 because row 0 is the NVR itself, which has a box of its own. Rows without a
    // Model item have no unit and are passed over.
    for (int row = 1; row < 35; ++row) {
        if (d->model->item(row, 2))
            QCOMPARE(rowState(row), Qt::Unchecked);
    }
    // A row of another kind clears the Camera box.
    QTest::mouseClick(box("ckBoxIPCam"), Qt::LeftButton);
    // Row 6 belongs to neither group, and no camera row changes here. Clearing it still counts as
    // leaving the state the Camera box stands for.
    setRow(6, true);
    setRow(6, false);
    QVERIFY(!box("ckBoxIPCam")->isChecked());

    // The masks of the rules: cameras 1 and 3 give 5, DVR/NVR 2 and 5 give 0x12.
    upgradeDialog();
    // The reload just before has cleared the selection, so the masks below come from these four
    // rows alone. They are set one by one here, not through the group boxes.
    setRow(1, true);
    setRow(3, true);
    setRow(2, true);
    setRow(5, true);
    QCOMPARE(d->checkedChannelMask(KY_NVR_UNIT_IPCAM), quint32(5));
    QCOMPARE(d->checkedChannelMask(KY_NVR_UNIT_DVR), quint32(0x12));
}

void TstNvrDialogs::nvrItselfLocksTheChannels()
{
    KywgNvrUpgrade *d = upgradeDialog();
    // Two rows are checked beforehand, a camera and a DVR, so that entering the mode has something
    // to clear.
    setRow(1, true);
    setRow(2, true);
    QTest::mouseClick(box("ckBoxSelfNvr"), Qt::LeftButton);
    QCOMPARE(rowState(0), Qt::Checked);
    QVERIFY(!d->findChild<QGroupBox *>(QStringLiteral("channelBox"))->isEnabled());
    for (int row = 1; row < 35; ++row) {
        if (!d->model->item(row, 2))
            continue;
        QCOMPARE(rowState(row), Qt::Unchecked);
        // All seven cells lose their flags, not just the check box, so the whole row looks
        // disabled and cannot be selected.
        for (int c = 0; c < 7; ++c)
            QCOMPARE(d->model->item(row, c)->flags(), Qt::NoItemFlags);
    }
    QCOMPARE(d->model->item(4, 1)->flags(), Qt::NoItemFlags); // a channel without a unit is untouched
    // Clearing row 0 in the table leaves the mode, rows unlocked and clear.
    setRow(0, false);
    QVERIFY(!box("ckBoxSelfNvr")->isChecked());
    QVERIFY(d->findChild<QGroupBox *>(QStringLiteral("channelBox"))->isEnabled());
    // The flags come back but the earlier check marks do not: row 1 was checked before the mode
    // was entered and is clear now.
    QVERIFY(d->model->item(1, 0)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(rowState(1), Qt::Unchecked);
    // Checking row 0 in the table enters the mode as the box does.
    setRow(0, true);
    QVERIFY(box("ckBoxSelfNvr")->isChecked());
    QCOMPARE(d->model->item(1, 0)->flags(), Qt::NoItemFlags);
}

void TstNvrDialogs::rowsOfOneUnitTogether()
{
    upgradeDialog();
    // Rows 6 and 9 are channels 5 and 8 of tableNvr(): same name and IP, different model codes.
    // Checking goes from the first to the second, clearing the other way, and row 1 stays out of
    // it.
    setRow(6, true);
    QCOMPARE(rowState(9), Qt::Checked);
    setRow(9, false);
    QCOMPARE(rowState(6), Qt::Unchecked);
    QCOMPARE(rowState(1), Qt::Unchecked);
}

void TstNvrDialogs::runRefusals_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("dvrFile");  // "missing", "plain" (no magic) or "firmware"
    QTest::addColumn<QString>("camFile");  // "missing" or "image"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("fileDialog"); // the image choice that opens afterwards

    // Messages are compared by their beginning, so the texts here may stop before the end of what
    // the box shows.
    QTest::newRow("nothing selected") << QList<int>{} << "firmware" << "image" << "Not selected channel." << "";
    // Row 6 can be checked, but its kind is in neither group, so the run treats it like an empty
    // selection.
    QTest::newRow("only another kind") << QList<int>{6} << "firmware" << "image" << "Not selected channel." << "";
    // A missing file brings the message and then the file dialog for choosing one. A file of the
    // wrong kind, in the next row, brings the message alone.
    QTest::newRow("NVR, no file") << QList<int>{0} << "missing" << "image" << "Not found DVR/NVR Image file."
                                  << "Upgrade DVR/NVR Image File";
    QTest::newRow("NVR, not firmware") << QList<int>{0} << "plain" << "image" << "Unknown DVR/NVR Image file." << "";
    // Both files are wrong here and one message is expected, the one about the DVR/NVR file. That
    // fixes the order of the checks.
    QTest::newRow("both groups, no camera file, DVR file checked first")
        << QList<int>{1, 2} << "plain" << "missing" << "Unknown DVR/NVR Image file." << "";
    QTest::newRow("both groups, no camera file") << QList<int>{1, 2} << "firmware" << "missing"
                                                 << "Not found IPCAM Image file." << "Upgrade IPCAM Image File";
    // Channel 34 would need bit 33 of the 32-bit mask. The run is refused as a whole, although
    // channel 1 could have been upgraded.
    QTest::newRow("channel 34") << QList<int>{1, 34} << "firmware" << "image"
                                << "Channel 34 cannot be upgraded through the NVR" << "";
    // Alone, this channel gives the mask 0x80000000 and is refused. Together with channel 1 the
    // mask is 0x80000001 and is accepted, as the next row shows.
    QTest::newRow("channel 32 alone") << QList<int>{32} << "firmware" << "image"
                                      << "Channel 32 cannot be upgraded alone" << "";
    // Channel 32 among others keeps its bit: the run goes on to the files.
    QTest::newRow("channel 32 with channel 1") << QList<int>{1, 32} << "firmware" << "missing"
                                               << "Not found IPCAM Image file." << "Upgrade IPCAM Image File";
}

void TstNvrDialogs::runRefusals()
{
    QFETCH(QList<int>, rows);
    QFETCH(QString, dvrFile);
    QFETCH(QString, camFile);
    QFETCH(QString, message);
    QFETCH(QString, fileDialog);

    KywgNvrUpgrade *d = upgradeDialog();
    for (int row : rows)
        setRow(row, true);
    const QString firmware = writeFile(QStringLiteral("nvr.bin"), firmwareFile({{"x", randomBytes(100, 1)}}));
    const QString plain = writeFile(QStringLiteral("plain.bin"), randomBytes(300, 2));
    const QString image = writeFile(QStringLiteral("cam.img"), randomBytes(300, 3));
    // "missing" means a path to a file that does not exist here, but an empty field for the camera
    // image below, so both ways of having no file are covered.
    d->findChild<QLineEdit *>(QStringLiteral("lineEditNvrDvrBrowse"))
        ->setText(dvrFile == QLatin1String("missing") ? m_dir.filePath(QStringLiteral("none.bin"))
                  : dvrFile == QLatin1String("plain") ? plain
                                                      : firmware);
    d->findChild<QLineEdit *>(QStringLiteral("lineEditIPCamBrowse"))
        ->setText(camFile == QLatin1String("missing") ? QString() : image);

    ModalAnswer boxes;
    QStringList fileDialogs;
    // File dialogs are noted by title and cancelled. That ends the run without a file, and the
    // modal dialog does not block the test.
    boxes.setDialogHandler([&](QDialog *dialog) {
        if (qobject_cast<QFileDialog *>(dialog)) {
            fileDialogs << dialog->windowTitle();
            dialog->reject();
        }
    });
    UpgradeDialogs upgrades;
    // Earlier tests may already have left upload records, so the check at the end compares with
    // this count and not with 0.
    const int uploads = upgradeRecords(m_emulator.log()).size();
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade")), Qt::LeftButton);
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts()[0].startsWith(message), qPrintable(boxes.texts()[0]));
    // The file dialog may open after the click has returned, so it is waited for. Where none is
    // expected, a short pause gives an unwanted one the time to appear.
    if (!fileDialog.isEmpty())
        QTRY_COMPARE(fileDialogs, QStringList{fileDialog});
    else
        QTest::qWait(100);
    QVERIFY(fileDialogs.size() <= 1);
    QCOMPARE(upgrades.shown, 0);
    QCOMPARE(upgradeRecords(m_emulator.log()).size(), uploads);
}

void TstNvrDialogs::runsCameraGroupThenDvrGroup()
{
    KywgNvrUpgrade *d = upgradeDialog();
    d->setUpgradeTiming(KYWGUpgradeTiming{30, 3000, {}});
    // Cameras and DVR/NVR rows together. The uploads below come one per group, cameras first, each
    // with the mask of all its channels.
    for (int row : {1, 3, 2, 5})
        setRow(row, true);
    // Two different contents, so the hashes in the emulator's records tell which image went to
    // which group.
    const QByteArray dvrImage = firmwareFile({{"x", randomBytes(5000, 4)}});
    const QByteArray camImage = randomBytes(7000, 5);
    d->findChild<QLineEdit *>(QStringLiteral("lineEditNvrDvrBrowse"))->setText(writeFile(QStringLiteral("d.bin"), dvrImage));
    d->findChild<QLineEdit *>(QStringLiteral("lineEditIPCamBrowse"))->setText(writeFile(QStringLiteral("c.img"), camImage));

    ModalAnswer boxes;
    // Has to exist before the click: the DVR/NVR upload's dialog waits for OK, and without this
    // object the click would not return.
    UpgradeDialogs upgrades;
    const int before = upgradeRecords(m_emulator.log()).size();
    // Returns when the run has ended: the camera upload closed its dialog by
    // itself, the DVR/NVR upload's dialog waited for OK.
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade")), Qt::LeftButton);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('|')));
    // One outcome for two uploads, because the camera upload's dialog closes by itself and was
    // never seen with OK enabled.
    QCOMPARE(upgrades.outcomes, QStringList{QStringLiteral("Upgrade Completed, Rebooting System now.")});

    const QList<QJsonObject> records = upgradeRecords(m_emulator.log()).mid(before);
    QCOMPARE(records.size(), 2); // no reboot: both went to sub-units
    // The first record is the camera group: mask 5 for rows 1 and 3. The DVR/NVR group follows
    // with 0x12 for rows 2 and 5.
    QCOMPARE(records[0].value("name").toString(), QStringLiteral("Firmware_SUB"));
    QCOMPARE(records[0].value("mask").toInt(), 5);
    QCOMPARE(records[0].value("sha256").toString().toLatin1(), sha256Hex(camImage));
    QCOMPARE(records[1].value("mask").toInt(), 0x12);
    QCOMPARE(records[1].value("sha256").toString().toLatin1(), sha256Hex(dvrImage));
    // The run changes neither the table nor the selection.
    QCOMPARE(d->checkedChannelMask(KY_NVR_UNIT_IPCAM), quint32(5));
}

void TstNvrDialogs::runNvrItself()
{
    // A unit of its own, because this run reboots it; the shared dialog's unit stays up.
    Opened o = open(false, site(SelfUnit));
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), 3, kWaitMs);
    auto *d = static_cast<KywgNvrUpgrade *>(o.dialog.get());
    QTest::mouseClick(d->findChild<QCheckBox *>(QStringLiteral("ckBoxSelfNvr")), Qt::LeftButton);
    const QByteArray image = firmwareFile({{"x", randomBytes(3000, 6)}});
    d->findChild<QLineEdit *>(QStringLiteral("lineEditNvrDvrBrowse"))->setText(writeFile(QStringLiteral("s.bin"), image));
    // A camera image is filled in although this mode has no use for it. The two records below, an
    // upload and a reboot, show that it was not sent.
    d->findChild<QLineEdit *>(QStringLiteral("lineEditIPCamBrowse"))->setText(writeFile(QStringLiteral("s.img"), "cam"));

    UpgradeDialogs upgrades;
    const int before = upgradeRecords(m_emulator.log()).size();
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade")), Qt::LeftButton);
    QCOMPARE(upgrades.outcomes, QStringList{QStringLiteral("Upgrade Completed, Rebooting System now.")});
    const QList<QJsonObject> records = upgradeRecords(m_emulator.log()).mid(before);
    QCOMPARE(records.size(), 2);
    // "Firmware" without the "_SUB" of the channel uploads: the image is for the NVR itself, and
    // the reboot record follows it.
    QCOMPARE(records[0].value("name").toString(), QStringLiteral("Firmware"));
    QCOMPARE(records[0].value("sha256").toString().toLatin1(), sha256Hex(image));
    QCOMPARE(records[1].value("event").toString(), QStringLiteral("reboot"));
}

// ---------------------------------------------------------------- set-up menu

void TstNvrDialogs::setupPages_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("page"); // empty: nothing opens
    // The NVR's page ends in "?" because the session token is appended to it. Channel pages carry
    // no token, and their number is the table row.
    QTest::newRow("the NVR") << 0 << "/tessiv_config.html?";
    QTest::newRow("channel 2") << 2 << "/ch2/index.html";
    QTest::newRow("channel 34") << 34 << "/ch34/index.html";
    QTest::newRow("channel 4 without a unit") << 4 << "";
}

void TstNvrDialogs::setupPages()
{
    QFETCH(int, row);
    QFETCH(QString, page);
    // Collects the http pages the dialog opens, so it has to be in place before the signal below
    // is sent.
    UrlOpener opener(QStringLiteral("http"));
    Opened o = open(true, site(TableUnit));
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), 35, kWaitMs);
    QTRY_VERIFY(o.dialog->isEnabled());
    // Counted once the table is filled, so the login that fetched the list is already included and
    // the difference belongs to the set-up request.
    const int logins = m_emulator.log().count(QLatin1String("login user"));

    // What the live button's click asks for.
    emit static_cast<KYNvrChannel *>(o.dialog.get())->delegate()->sigClickedSetup(o.model->index(row, 6));
    if (page.isEmpty()) {
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
        // wrong login or page time to show up.
        QTest::qWait(300);
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(m_emulator.log().count(QLatin1String("login user")), logins); // no login at all
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened.size(), 1, kWaitMs);
        QCOMPARE(m_emulator.log().count(QLatin1String("login user")), logins + 1); // a fresh login
        const QUrl url = opener.opened[0];
        const QString expected = QStringLiteral("http://127.0.0.1:%1%2").arg(site(TableUnit)->port).arg(page);
        if (row == 0) {
            // The token is read after the page has opened, so it is the one from the fresh login
            // and not the one that fetched the list.
            QCOMPARE(url.toString(), expected + QString::fromLatin1(o.session->sessionToken()));
            // The unit takes the token: the page is served.
            QNetworkAccessManager web;
            // Declared after the manager, so the reply is deleted before it; the manager would
            // otherwise delete its child first and the pointer would delete it again.
            std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(url)));
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWaitMs);
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QVERIFY(reply->readAll().contains("Setup of unit0"));
        } else {
            QCOMPARE(url.toString(), expected);
        }
        QCOMPARE(o.model->rowCount(), 35); // the table stays
    }
}

void TstNvrDialogs::contextMenu()
{
    Opened o = open(true, site(TableUnit));
    QTRY_COMPARE_WITH_TIMEOUT(o.model->rowCount(), 35, kWaitMs);
    auto *menu = static_cast<KYNvrChannel *>(o.dialog.get());
    // Begins with the row without a unit. The same action must be enabled again for the next row,
    // so its state has to be worked out each time the menu opens.
    for (const auto &[row, enabled] : {std::pair{4, false}, std::pair{1, true}, std::pair{0, true}}) {
        // The current row and the position of the request are set separately, to the same row,
        // because emitting the signal does not move the current index as a real click would.
        o.view->setCurrentIndex(o.model->index(row, 0));
        emit o.view->customContextMenuRequested(o.view->visualRect(o.model->index(row, 0)).center());
        QTRY_VERIFY(menu->menu()->isVisible());
        QCOMPARE(menu->action()->isEnabled(), enabled);
        // Hidden again so that the next round's visibility check sees a newly opened menu and not
        // this one.
        menu->menu()->hide();
    }
    QVERIFY(!o.dialog->findChild<QPushButton *>(QStringLiteral("pushBtnSetup"))->isVisible());
    QCOMPARE(o.dialog->windowTitle(), QStringLiteral("NVR Setup Menu - Depot 0"));
}

QTEST_MAIN(TstNvrDialogs)
#include "tst_nvrdialogs.moc"
