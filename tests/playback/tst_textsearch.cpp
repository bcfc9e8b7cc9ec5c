// The text search dialog bound to a tile that carries a site, its replies
// fed as the control thread hands them over: binding, the DST box, the
// checks before a search, hits up to the limit, the hit pictures (line
// breaks, match colours, huge texts), the saved and exported files with
// their failures, a double click and closing during a search.
#include "client/clientglobals.h"
#include "client/forms/kytextsearchform.h"
#include "client/playback/kytextsearch.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/sites/filesizelimit.h"
#include "tests/support/modalanswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

// Builds a fixed UTC moment. Every time in these tests comes from here or from whole seconds
// derived from it, so the expected values don't depend on the zone of the PC.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Makes one reply header as the dialog receives it; the hit's bytes travel separately. The channel
// counts from 0 and is cut to eight bits. Match positions and lengths aren't set here, so a test
// that needs them writes them into the returned struct.
zarimResponseTextSearch reply(uint32_t id, uint32_t state, int channel = 0, uint32_t time = 0, uint32_t length = 0,
                              bool dst = false)
{
    zarimResponseTextSearch r;
    r.searchId = id;
    r.state = state;
    r.channel = uint8_t(channel);
    r.time = time;
    r.length = length;
    r.dst = dst ? 1 : 0;
    return r;
}

// A file that cannot be opened comes back as the marker text, so a comparison tells a file that
// was never made from one that is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Rows of a picture that hold dark (text) pixels.
QList<int> inkedLines(const QImage &picture, int lineHeight)
{
    // Looks only at the first 200 columns, since a hit picture is 1024 letter widths wide and a
    // full scan would be slow. The lines tested with this are short and start at the left.
    QList<int> lines;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 200 && x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 128) {
                const int line = (y - 2) / lineHeight;
                if (!lines.contains(line))
                    lines << line;
                // One dark pixel settles the pixel row; this leaves only the loop over the
                // columns.
                break;
            }
    return lines;
}

// Counts matching pixels in the same 200 left columns, so a coloured match has to lie near the
// start of the text to be seen.
int countPixels(const QImage &picture, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 200 && x < picture.width(); ++x)
            n += test(picture.pixel(x, y)) ? 1 : 0;
    return n;
}

// The limits leave room for softened glyph edges. Black text fails on the red part and the white
// ground fails on green and blue, so neither is counted.
bool reddish(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
}

} // namespace

// Drives the dialog without a control thread: a test binds a tile, starts a search or an export,
// and hands replies straight to resTextSearch. Qt Test runs init and cleanup around every test
// function and every data row, so each starts with a new tile and dialog whose search id is 0.
// Replies must carry the id of the running search, which is why the tests track when that id
// advances and when it stays.
class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bindResetsTheForm_data();
    void bindResetsTheForm();
    void dstBox_data();
    void dstBox();
    void searchChecks_data();
    void searchChecks();
    void hundredHitsThenCancel();
    void noneAndCountRestart();
    void hitPictureLines();
    void matchColours();
    void hugeHits_data();
    void hugeHits();
    void saveWritesTheRows();
    void exportWritesAsItGoes();
    void exportWriteFailureIsReported();
    void doubleClickAndClose();

private:
    void bind(int cameras);
    void startSearch(const QString &keyword = QStringLiteral("pump"));
    // Answers the next save dialog with `path`.
    void answerFileDialogs(ModalAnswer &answer, const QString &path);

    // Lives as long as the test object, not one test, so files stay between tests and each test
    // uses file names of its own.
    QTemporaryDir m_dir;
    // The tile is given the address of this struct. It is declared before the tile and the dialog
    // so that it outlives both.
    siteInfo m_site;
    std::unique_ptr<ZarimCanvas> m_tile;
    std::unique_ptr<KYTextSearch> m_dialog;
};

void TestTextSearch::init()
{
    // As the main window takes it at start.
    g_dateTimeFormat = QLocale::system().dateTimeFormat(QLocale::ShortFormat);
    // Zeroing comes first so that fields not set below, such as the start of the DST rule, hold
    // zero and nothing is left from the test before.
    std::memset(static_cast<void *>(&m_site), 0, sizeof m_site);
    std::strcpy(m_site.uuid, "{yard}");
    std::strcpy(m_site.name, "Yard\tNorth");
    // The recording runs from 14 March 01:00 to 25 October 23:30; binding is expected to put
    // exactly these two times into the From and To fields.
    m_site.recStart = uint32_t(utc(2026, 3, 14, 1, 0).toSecsSinceEpoch());
    m_site.recEnd = uint32_t(utc(2026, 10, 25, 23, 30).toSecsSinceEpoch());
    m_site.dstBias = 3600;
    m_site.dstEndMonth = 10;
    m_site.dstEndDay = 25;
    // Seconds since midnight, so 3 * 3600 is 03:00. Together with the bias of 3600 seconds this
    // gives 04:00:00, the last second at which the DST tests expect the box.
    m_site.dstEndTime = 3 * 3600;
    m_tile = std::make_unique<ZarimCanvas>(nullptr, nullptr, false);
    m_dialog = std::make_unique<KYTextSearch>();
}

void TestTextSearch::cleanup()
{
    // The dialog goes first, while the tile it was bound to still exists.
    m_dialog.reset();
    m_tile.reset();
}

void TestTextSearch::bind(int cameras)
{
    // The camera count is written before the site is put on the tile, as binding derives the
    // enabled channel boxes from it. A failed check in this helper returns only from the helper;
    // the calling test runs on.
    m_site.camera = cameras;
    m_tile->setSite(&m_site, 0);
    QVERIFY(m_dialog->setCanvas(m_tile.get()));
}

void TestTextSearch::startSearch(const QString &keyword)
{
    // Changes nothing but the keyword. Binding has already ticked channel 1 and filled in a valid
    // time range, so the search passes its checks.
    m_dialog->form->editFind1->setText(keyword);
    // The same call starts and cancels: made while a search runs, it would stop that one. Use this
    // helper only when nothing is being searched.
    m_dialog->doSearch();
    QVERIFY(m_dialog->isSearching());
}

void TestTextSearch::answerFileDialogs(ModalAnswer &answer, const QString &path)
{
    // The path is captured by value because the handler runs later, after this function has
    // returned. Dialogs that are not file choosers are left alone by it.
    answer.setDialogHandler([path](QDialog *dialog) {
        if (auto *chooser = qobject_cast<QFileDialog *>(dialog)) {
            // Typed into the name field, as an operator does.
            auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(path);
            // Called by name because accept is protected in QFileDialog; the slot is found through
            // QDialog and still ends in the chooser's own version.
            QMetaObject::invokeMethod(chooser, "accept");
        }
    });
}

// ---- binding and the form ----------------------------------------------------------------------------

void TestTextSearch::bindResetsTheForm_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("enabled");
    QTest::newRow("4 channels") << 4 << 4;
    QTest::newRow("16 channels") << 16 << 16;
    // 64 channels: the 32 boxes, the mask's bits 0..31.
    QTest::newRow("64 channels") << 64 << 32;
}

void TestTextSearch::bindResetsTheForm()
{
    QFETCH(int, cameras);
    QFETCH(int, enabled);
    // Both refusals are checked before anything is bound: no tile at all, and a tile without a
    // site.
    QVERIFY(!m_dialog->setCanvas(nullptr));
    QVERIFY(!m_dialog->setCanvas(m_tile.get())); // no site on it yet
    // What a previous binding left behind.
    m_dialog->form->ch[9]->setEnabled(true);
    // Box 10 suits both small cases: with 4 channels it must end up disabled and unticked, with 16
    // it stays enabled but must still lose its tick.
    m_dialog->form->ch[9]->setChecked(true);
    m_dialog->form->editFind1->setText(QStringLiteral("old"));
    m_dialog->form->cbCombination->setCurrentIndex(2);
    QCOMPARE(m_dialog->combination(), 2);
    QVERIFY(m_dialog->form->editFind2->isEnabled());
    bind(cameras);

    // Goes over all boxes, not just the site's channels, so a leftover beyond the camera count
    // shows up too. Only the first channel is ticked after binding.
    for (int i = 0; i < Ui_KYTextSearch::kChannelBoxes; ++i) {
        QCOMPARE(m_dialog->form->ch[i]->isEnabled(), i < enabled);
        QCOMPARE(m_dialog->form->ch[i]->isChecked(), i == 0);
    }
    // Labels count from 1 and are padded to two characters, hence the blank before the 1.
    QCOMPARE(m_dialog->form->ch[0]->text(), QStringLiteral(" 1"));
    QCOMPARE(m_dialog->form->ch[31]->text(), QStringLiteral("32"));
    QVERIFY(m_dialog->form->editFind1->text().isEmpty());
    QCOMPARE(m_dialog->form->cbCombination->currentIndex(), 0);
    QVERIFY(!m_dialog->form->editFind2->isEnabled());
    // The unit's clock as it stands, whatever the PC's zone (the test runs
    // in a zone 5:30 east of UTC).
    QCOMPARE(m_dialog->form->dtFrom->dateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
             QStringLiteral("2026-03-14 01:00"));
    QCOMPARE(m_dialog->form->dtTo->dateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
             QStringLiteral("2026-10-25 23:30"));
    // The window title keeps the tab of the site name; the saved and exported files turn it into a
    // blank.
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Text Search - Yard\tNorth"));
}

void TestTextSearch::dstBox_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<bool>("shown");
    // The rule holds a month, a day and a time but no year, so the same date in 2031 must show the
    // box as well.
    QTest::newRow("10/25 03:30 of another year") << utc(2031, 10, 25, 3, 30) << true;
    // The two rows around 04:00 pin the end of the range: the full hour still belongs to it, one
    // second later does not.
    QTest::newRow("04:00:00") << utc(2026, 10, 25, 4, 0, 0) << true;
    QTest::newRow("04:00:01") << utc(2026, 10, 25, 4, 0, 1) << false;
    QTest::newRow("10/24") << utc(2026, 10, 24, 3, 30) << false;
}

void TestTextSearch::dstBox()
{
    QFETCH(QDateTime, from);
    QFETCH(bool, shown);
    bind(4);
    m_dialog->form->dtTo->setDateTime(utc(2026, 12, 1));
    m_dialog->form->dtFrom->setDateTime(from);
    // The dialog is never shown in this test, so isVisible would be false in every case. isHidden
    // tells whether the box itself was hidden.
    QCOMPARE(!m_dialog->form->checkDst->isHidden(), shown);
    // Whenever the box appears it comes already ticked, so expected visibility and expected tick
    // are the same value.
    QCOMPARE(m_dialog->form->checkDst->isChecked(), shown);
    // A site without a rule never shows it.
    m_site.dstBias = 0;
    bind(4);
    m_dialog->form->dtFrom->setDateTime(from);
    QVERIFY(m_dialog->form->checkDst->isHidden());
}

void TestTextSearch::searchChecks_data()
{
    QTest::addColumn<QString>("keyword1");
    QTest::addColumn<int>("combination");
    QTest::addColumn<QString>("keyword2");
    QTest::addColumn<bool>("channel");
    QTest::addColumn<int>("toShift"); // seconds from From to To
    // An empty message means that the search must start; an empty focus means that the focus is
    // not checked.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no keyword") << "" << 0 << "" << true << 60 << "Please insert find string." << "editFind1";
    QTest::newRow("blanks only") << "   " << 0 << "" << true << 60 << "Please insert find string." << "editFind1";
    QTest::newRow("OR without keyword 2")
        << "pump" << 1 << " " << true << 60 << "Please insert find combination string." << "editFind2";
    QTest::newRow("no channel") << "pump" << 0 << "" << false << 60 << "Please select at least one more channel."
                                << "";
    // One second is enough to make the range invalid, while the next row shows that From and To
    // may be equal.
    QTest::newRow("To before From") << "pump" << 0 << "" << true << -1 << "Invalid range." << "dtTo";
    QTest::newRow("To equal to From") << "pump" << 0 << "" << true << 0 << "" << "";
    // Blanks around the keyword don't stop the search; only a keyword made of nothing but blanks
    // is refused.
    QTest::newRow("NONE ignores keyword 2") << " pump " << 0 << "" << true << 60 << "" << "";
}

void TestTextSearch::searchChecks()
{
    QFETCH(QString, keyword1);
    QFETCH(int, combination);
    QFETCH(QString, keyword2);
    QFETCH(bool, channel);
    QFETCH(int, toShift);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    bind(4);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // A hit from before: a search clears the rows before its checks.
    startSearch();
    // A new dialog has search id 0, so this reply belongs to the search just started and adds a
    // row.
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, 100, 3), "abc");
    m_dialog->doSearch(); // cancel
    // Cancelling keeps the rows found so far. Without this check the later count of 0 could not
    // show that the next search cleared them.
    QCOMPARE(m_dialog->form->tableText->rowCount(), 1);

    m_dialog->form->editFind1->setText(keyword1);
    m_dialog->form->cbCombination->setCurrentIndex(combination);
    m_dialog->form->editFind2->setText(keyword2);
    m_dialog->form->ch[0]->setChecked(channel);
    m_dialog->form->dtFrom->setDateTime(utc(2026, 3, 14, 2));
    m_dialog->form->dtTo->setDateTime(utc(2026, 3, 14, 2).addSecs(toShift));
    // Made only now, so that it collects just the messages of the search under test and not those
    // of the setup.
    ModalAnswer answers;
    m_dialog->doSearch();
    // Holds for refused searches too: the old rows go even when a check then stops the search.
    QCOMPARE(m_dialog->form->tableText->rowCount(), 0);
    if (message.isEmpty()) {
        QVERIFY(answers.texts().isEmpty());
        QVERIFY(m_dialog->isSearching());
        QCOMPARE(m_dialog->form->searchState->text(), QStringLiteral("Searching..."));
        QCOMPARE(m_dialog->form->butSearch->text(), QStringLiteral("Cancel"));
        QVERIFY(!m_dialog->form->butExport->isEnabled() && !m_dialog->form->butSave->isEnabled());
        return;
    }
    // Comparing the whole list also proves that the checks stop at the first failure and show a
    // single message.
    QCOMPARE(answers.texts(), QStringList{message});
    QVERIFY(!m_dialog->isSearching());
    // Polls instead of comparing once, because the focus may need a turn of the event loop to
    // arrive.
    if (!focus.isEmpty())
        QTRY_COMPARE(m_dialog->focusWidget() ? m_dialog->focusWidget()->objectName() : QString(), focus);
}

// ---- hits --------------------------------------------------------------------------------------------

void TestTextSearch::hundredHitsThenCancel()
{
    bind(4);
    startSearch();
    QCOMPARE(m_dialog->searchId(), 0);
    // The time travels as whole UTC seconds in 32 bits; adding i below gives each hit a time of
    // its own.
    const uint32_t t = uint32_t(utc(2026, 3, 14, 1, 20).toSecsSinceEpoch());
    // An empty hit is no row; a reply of another search is dropped.
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, t, 0), QByteArray());
    m_dialog->resTextSearch(reply(7, ZARIM_TEXT_SEARCH_RESULT, 0, t, 3), "old");
    QCOMPARE(m_dialog->hitCount(), 0);
    // Fills the table exactly to its limit. Channels cycle through 0 to 3 and only hit 5 carries
    // the DST flag, so the rows can be told apart below.
    for (int i = 0; i < KYTextSearch::kMaxHits; ++i)
        m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, i % 4, t + uint32_t(i), 4, i == 5), "PUMP");
    QTableWidget *table = m_dialog->form->tableText;
    QCOMPARE(table->rowCount(), 100);
    QCOMPARE(m_dialog->form->searchState->text(), QStringLiteral("Searching...100"));
    QCOMPARE(table->item(99, 0)->text(), QStringLiteral("100"));
    // Row 2 was sent with channel 2 % 4 = 2 and is shown as 3, since the table counts channels
    // from 1.
    QCOMPARE(table->item(2, 2)->text(), QStringLiteral("3"));
    QVERIFY(table->item(5, 1)->text().endsWith(QStringLiteral(" DST")));
    // The time cell also keeps the moment as data. The DST mark changes only the visible text, so
    // t + 5 comes back unshifted.
    QCOMPARE(table->item(5, 1)->data(Qt::UserRole).toDateTime().toSecsSinceEpoch(), qint64(t + 5));
    QCOMPARE(table->item(0, 3)->type(), int(KYTextSearch::kTextItemType));
    QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsSelectable));

    ModalAnswer answers;
    // Hit 101 is not added. It brings up the message and ends the search, and unlike a cancel by
    // the operator this moves the id on to 1.
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, t, 4), "PUMP");
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("The searched text count is over 100.")});
    QCOMPARE(table->rowCount(), 100);
    QVERIFY(!m_dialog->isSearching());
    QCOMPARE(m_dialog->searchId(), 1);
    QCOMPARE(m_dialog->form->searchState->text(), QStringLiteral("Searching...100"));
    QCOMPARE(m_dialog->form->butSearch->text(), QStringLiteral("Search"));
    QVERIFY(m_dialog->form->butSave->isEnabled() && m_dialog->form->butExport->isEnabled());
    // The end reply of that search comes later and changes nothing.
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_COMPLETE), QByteArray());
    // The late end reply carries id 0 while the dialog now stands at 1, so it is dropped;
    // otherwise the id would go on to 2.
    QCOMPARE(m_dialog->searchId(), 1);
}

void TestTextSearch::noneAndCountRestart()
{
    bind(4);
    startSearch();
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 1, 100, 3), "abc");
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_COMPLETE), QByteArray());
    // With at least one hit the end reply leaves the count standing; NONE is shown only after a
    // search without hits.
    QCOMPARE(m_dialog->form->searchState->text(), QStringLiteral("Searching...1"));
    QCOMPARE(m_dialog->searchId(), 1);
    startSearch();
    // The first search ended normally, so replies to the second must carry id 1. The count starts
    // again at 1 instead of going on to 2.
    m_dialog->resTextSearch(reply(1, ZARIM_TEXT_SEARCH_RESULT, 1, 100, 3), "abc");
    QCOMPARE(m_dialog->hitCount(), 1);
    QCOMPARE(m_dialog->form->searchState->text(), QStringLiteral("Searching...1"));
    // State 0 ends a run as well; a cancel does not advance the id.
    m_dialog->resTextSearch(reply(1, 0), QByteArray());
    QCOMPARE(m_dialog->searchId(), 2);
    startSearch();
    m_dialog->doSearch();
    // The cancelled search had id 2 and the next one uses 2 again, which is why the replies below
    // carry that number.
    QCOMPARE(m_dialog->searchId(), 2);
    startSearch();
    m_dialog->resTextSearch(reply(2, 9), QByteArray()); // another state: dropped
    QVERIFY(m_dialog->isSearching());
    m_dialog->resTextSearch(reply(2, ZARIM_TEXT_SEARCH_COMPLETE), QByteArray());
    QCOMPARE(m_dialog->form->searchState->text(), QStringLiteral("NONE"));
}

void TestTextSearch::hitPictureLines()
{
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QFontMetrics metrics(font);
    // The length is given explicitly, as the hit is a run of bytes and not a terminated string.
    const QByteArray text("A\r\nB\r\n", 6);
    zarimResponseTextSearch r = reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, 0, 6);
    const QImage picture = KYTextSearch::hitPicture(font, text, r);
    // CR and LF each break the line, so the four break bytes make four lines: A, an empty one, B
    // and another empty one. The empty rest after the last break is not counted, and five pixels
    // are added as margin.
    QCOMPARE(picture.height(), 4 * metrics.height() + 5);
    QCOMPARE(picture.width(), 1024 * metrics.horizontalAdvance(QLatin1Char('Q')));
    QCOMPARE(inkedLines(picture, metrics.height()), QList<int>({0, 2}));
    // Each break byte becomes one blank, which keeps the length at six.
    QCOMPARE(KYTextSearch::flatText(text, false), QByteArray("A  B  "));
    // With the second argument true a tab becomes a blank and the text ends at the zero byte, so
    // the c behind it is lost.
    QCOMPARE(KYTextSearch::flatText(QByteArray("a\tb\0c", 5), true), QByteArray("a b"));

    bind(4);
    startSearch();
    m_dialog->resTextSearch(r, text);
    QTableWidgetItem *item = m_dialog->form->tableText->item(0, 3);
    // The cell shows a picture and has no text of its own. The flattened text is kept under the
    // accessible text role, where the size test for huge hits reads it as well.
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), QStringLiteral("A  B  "));
    QCOMPARE(item->data(Qt::SizeHintRole).toSize().height(),
             4 * QFontMetrics(m_dialog->form->tableText->font()).height() + 5);
    QVERIFY(item->text().isEmpty());
}

void TestTextSearch::matchColours()
{
    const QFont font(QStringLiteral("DejaVu Sans"), 12);
    const QByteArray text = "XMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
    zarimResponseTextSearch r = reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, 0, uint32_t(text.size()));
    // Baseline without a match: it proves that plain text yields no reddish pixels, so the counts
    // below can only come from match colours.
    QCOMPARE(countPixels(KYTextSearch::hitPicture(font, text, r), reddish), 0);
    r.matchPos[0] = 0;
    // Index 0 belongs to keyword 1 and index 1 to keyword 2; a length of 0 means no match.
    r.matchLen[0] = 1; // keyword 1, one byte: red
    QVERIFY(countPixels(KYTextSearch::hitPicture(font, text, r), reddish) > 0);
    r.matchLen[0] = 0;
    r.matchPos[1] = 0;
    r.matchLen[1] = 1; // keyword 2, one byte: black
    QCOMPARE(countPixels(KYTextSearch::hitPicture(font, text, r), reddish), 0);
    // From two bytes on, a match of keyword 2 is coloured; a single byte stays black, unlike with
    // keyword 1.
    r.matchLen[1] = 2;
    QVERIFY(countPixels(KYTextSearch::hitPicture(font, text, r), reddish) > 0);
}

void TestTextSearch::hugeHits_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");
    QByteArray line;
    // Each piece has 10 bytes, so 60 000 pieces give exactly 600 000 bytes without any break.
    while (line.size() < 600000)
        line += "PUMP 3 ON ";
    QTest::newRow("600 000 bytes on one line") << line.left(600000) << 1;
    QTest::newRow("100 000 line feeds") << QByteArray(100000, '\n') << KYTextSearch::kMaxDrawnLines;
    QByteArray mixed;
    // 5000 lines with CR and LF make 10 000 breaks, so the limit on drawn lines must also hold
    // when there is text between them.
    for (int i = 0; i < 5000; ++i)
        mixed += "line " + QByteArray::number(i) + "\r\n";
    QTest::newRow("10 000 breaks with text") << mixed << KYTextSearch::kMaxDrawnLines;
}

void TestTextSearch::hugeHits()
{
    QFETCH(QByteArray, text);
    QFETCH(int, lines);
    bind(4);
    startSearch();
    zarimResponseTextSearch r = reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, 100, uint32_t(text.size()));
    r.matchPos[0] = 0;
    // The match spans the entire text, so the colouring has to cope with a range far larger than
    // what is drawn.
    r.matchLen[0] = uint32_t(text.size());
    m_dialog->resTextSearch(r, text);
    QTableWidgetItem *item = m_dialog->form->tableText->item(0, 3);
    QVERIFY(item);
    const QFontMetrics metrics(m_dialog->form->tableText->font());
    const QSize size = item->data(Qt::SizeHintRole).toSize();
    // The height grows only up to the limit of drawn lines and the width is fixed, so the size of
    // the picture does not depend on the length of the hit.
    QCOMPARE(size.height(), lines * metrics.height() + 5);
    QCOMPARE(size.width(), 1024 * metrics.horizontalAdvance(QLatin1Char('Q')));
    // The text stays whole for the file.
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString().size(), text.size());
}

// ---- files ----------------------------------------------------------------------------------------------

void TestTextSearch::saveWritesTheRows()
{
    bind(4);
    const QString empty = m_dir.filePath(QStringLiteral("empty.xls"));
    ModalAnswer answers;
    answerFileDialogs(answers, empty);
    // Saving without any search is allowed and writes just the two heading lines.
    m_dialog->saveSearch();
    // The site name's tab is a blank: the file stays two columns wide.
    QCOMPARE(readFile(empty), QByteArray("Site Name :\tYard North\nChannel\tDate/Time\tText\n"));

    startSearch();
    const uint32_t t = uint32_t(utc(2026, 3, 14, 1, 20).toSecsSinceEpoch());
    // Thirteen bytes with everything that could disturb the columns: a tab, a CR LF pair and a
    // byte above 127.
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 1, t, 13), QByteArray("PUMP\t3\r\nON \xe9x", 13));
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, t + 60, 4, true), "gate");
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_COMPLETE), QByteArray());
    const QString path = m_dir.filePath(QStringLiteral("hits.xls"));
    answerFileDialogs(answers, path);
    m_dialog->saveSearch();
    const QString first = m_dialog->form->tableText->item(0, 1)->text();
    const QString second = m_dialog->form->tableText->item(1, 1)->text();
    // The tab becomes one blank and CR LF two, so each hit stays on one line with three columns.
    // The byte e9 must arrive unchanged and not recoded as UTF-8. Channels are written counted
    // from 1.
    QCOMPARE(readFile(path), QByteArray("Site Name :\tYard North\nChannel\tDate/Time\tText\n") + "2\t" +
                                 first.toUtf8() + "\tPUMP 3  ON \xe9x\n" + "1\t" + second.toUtf8() + "\tgate\n");
    QVERIFY(second.endsWith(QStringLiteral(" DST")));
    QVERIFY(answers.texts().isEmpty());

    // A file that cannot be made is reported and nothing else is touched.
    answerFileDialogs(answers, m_dir.filePath(QStringLiteral("no-such-folder/hits.xls")));
    m_dialog->saveSearch();
    // The list holds exactly one entry, so the two successful saves before it showed no message.
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("File Create Failed!")});
}

void TestTextSearch::exportWritesAsItGoes()
{
    bind(4);
    const QString path = m_dir.filePath(QStringLiteral("export.xls"));
    ModalAnswer answers;
    answerFileDialogs(answers, path);
    // Binding has emptied the keyword field and the export starts all the same; it does not need a
    // keyword.
    m_dialog->doExport();
    QVERIFY(m_dialog->isExporting());
    QCOMPARE(m_dialog->form->butExport->text(), QStringLiteral("Export Stop"));
    QVERIFY(!m_dialog->form->butSearch->isEnabled());
    const uint32_t t = uint32_t(utc(2026, 3, 14, 1, 20).toSecsSinceEpoch());
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 1, t, 5), QByteArray("a\tb\r\n", 5));
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, t, 0), QByteArray());
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 3, t, 3, true), "xyz");
    const QString time = m_dialog->form->searchState->text();
    // The empty hit counts here, whereas a search would have skipped it: an export writes a line
    // for every reply that carries a result.
    QCOMPARE(time, QStringLiteral("Exporting...3"));
    // Written as the lines came.
    const QByteArray header("Site Name :\tYard North\nChannel\tDate/Time\tText\n");
    const QString stamp = QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toString(g_dateTimeFormat);
    // Read while the export is still running, so each line must already have reached the file and
    // not wait in a buffer. The second line ends right after its tab because that hit was empty.
    QCOMPARE(readFile(path), header + "2\t" + stamp.toUtf8() + "\ta b  \n1\t" + stamp.toUtf8() + "\t\n4\t" +
                                 stamp.toUtf8() + " DST\txyz\n");
    // Export Stop: the unit's further lines are dropped, the file keeps its lines.
    m_dialog->doExport();
    QVERIFY(!m_dialog->isExporting());
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 3, t, 3), "late");
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_COMPLETE), QByteArray());
    // The stop and the end reply together advance the id by one, not by two.
    QCOMPARE(m_dialog->searchId(), 1);
    QVERIFY(readFile(path).endsWith(" DST\txyz\n"));
    QVERIFY(answers.texts().isEmpty());
}

void TestTextSearch::exportWriteFailureIsReported()
{
    bind(4);
    const QString path = m_dir.filePath(QStringLiteral("full.xls"));
    ModalAnswer answers;
    answerFileDialogs(answers, path);
    m_dialog->doExport();
    // The export has to be running before the limit is set, so that making the file and writing
    // its heading succeed.
    QVERIFY(m_dialog->isExporting());
    {
        // The disk is full after 4 kB: a long hit cannot be written.
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        // 20 000 bytes are well beyond the limit of 4096, so this write must fail. The limit ends
        // with the block, before the results are checked.
        m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, 100, 20000), QByteArray(20000, 'x'));
    }
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("File Write Failed!")});
    QVERIFY(!m_dialog->isExporting());
    // A failed write ends the export and moves the id on without waiting for an end reply, so
    // further lines with id 0 no longer belong to it.
    QCOMPARE(m_dialog->searchId(), 1);
    QCOMPARE(m_dialog->form->butExport->text(), QStringLiteral("Export Start"));
    // What was written before stays.
    QVERIFY(readFile(path).startsWith("Site Name :"));
}

void TestTextSearch::doubleClickAndClose()
{
    bind(4);
    QSignalSpy times(m_dialog.get(), &KYTextSearch::textSearchTime);
    QSignalSpy closed(m_dialog.get(), &KYTextSearch::sigClosedTextSearch);
    startSearch();
    const uint32_t t = uint32_t(utc(2026, 3, 14, 1, 20).toSecsSinceEpoch());
    m_dialog->resTextSearch(reply(0, ZARIM_TEXT_SEARCH_RESULT, 0, t, 4), "PUMP");
    // Any cell of the row, the number too: the tile has no playback, so no jump.
    m_dialog->textSearch(0, 0);
    // The signal goes out exactly once although the tile has no playback, and its first value is
    // the time of the hit in UTC seconds.
    QCOMPARE(times.size(), 1);
    QCOMPARE(times.first().at(0).toLongLong(), qint64(t));
    QCOMPARE(times.first().at(1).toBool(), false);
    // A dialog that was never shown already counts as hidden, so without this the isHidden check
    // below would prove nothing.
    m_dialog->show();
    QVERIFY(m_dialog->isSearching());
    m_dialog->close();
    // Closing cancels the running search the way the button does: the button text goes back and
    // the id stays at 0.
    QVERIFY(!m_dialog->isSearching());
    QCOMPARE(m_dialog->form->butSearch->text(), QStringLiteral("Search"));
    QCOMPARE(closed.size(), 1);
    QVERIFY(m_dialog->isHidden());
    QCOMPARE(m_dialog->searchId(), 0); // a cancel keeps the id
}

// Supplies main with an application object, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
