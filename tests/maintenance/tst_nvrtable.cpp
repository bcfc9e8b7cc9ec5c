// The NVR status reply as both NVR dialogs read it, the rows they build from
// it, and the set-up menu's button column.
#include "client/maintenance/buttoncolumndelegate.h"
#include "client/maintenance/kynvrunittable.h"
#include "common/maintenance/kynvrstatus.h"
#include "common/sites/siteinfo.h"
#include "common/web/webcgi.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// Joins the given lines into a reply body, putting the common key prefix before each and a line
// feed after it: "ver=1" becomes "status.nvr.info.ver=1\n". Cases that need a damaged prefix, a
// missing line feed or a carriage return spell out their bytes instead.
QByteArray statusLines(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += "status.nvr.info." + line + '\n';
    return out;
}

} // namespace

// Qt Test pairs the slots by name: before values() it calls values_data(), then runs values() once
// per row added there. A data slot must therefore keep the name of its test plus "_data", and each
// QFETCH must repeat a column's name and exact type. Slots without such a partner run once.
class TstNvrTable : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void numbers_data();
    void numbers();
    void channelCount_data();
    void channelCount();
    void channelRows();
    void lookalikeLinesGiveTheRealRows();
    void nvrRowFromTheRecord();
    void rows_data();
    void rows();
    void buttonCells_data();
    void buttonCells();
    void liveButtonFollowsThePointer();
    void liveButtonReportsItsCell();
};

// Each row holds a reply body, the key asked for without the common prefix, and the bytes expected
// back. An expected QByteArray() stands for both a missing key and an empty value, because
// QCOMPARE treats null and empty byte arrays as equal.
void TstNvrTable::values_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("plain") << statusLines({"ver=2.01.003"}) << QByteArray("ver") << QByteArray("2.01.003");
    // "version" begins with "ver", so a match on the key's letters alone would stop at the first
    // line. The "=" has to follow the key directly for the result to be 1.2.
    QTest::newRow("longer key first") << statusLines({"version=9", "ver=1.2"}) << QByteArray("ver")
                                      << QByteArray("1.2");
    // The text from "status" onwards would match, but a key counts only at the very start of a
    // line. The next rows hold the same rule for a key quoted in a value and for one behind a
    // single blank.
    QTest::newRow("prefix inside a line") << QByteArray("xstatus.nvr.info.ver=3\n") << QByteArray("ver")
                                          << QByteArray();
    QTest::newRow("key inside another line's value")
        << QByteArray("note=status.nvr.info.ver=9\nstatus.nvr.info.ver=1\n") << QByteArray("ver") << QByteArray("1");
    QTest::newRow("key after a blank") << QByteArray(" status.nvr.info.ver=9\n") << QByteArray("ver") << QByteArray();
    // The search for "=" must not run past the line feed. If it did, the "=" of the note line
    // would be taken and the answer would be 2 instead of nothing.
    QTest::newRow("= on the next line only") << QByteArray("status.nvr.info.ver\nnote=2\n") << QByteArray("ver")
                                             << QByteArray();
    QTest::newRow("first line wins") << statusLines({"ver=1", "ver=2"}) << QByteArray("ver") << QByteArray("1");
    // Only the line feed ends a value, so a reply with CRLF line ends hands the "\r" on to the
    // caller. The numbers test has " 7\r" as input for this reason: the number readers have to
    // tolerate it.
    QTest::newRow("carriage return kept") << QByteArray("status.nvr.info.ver=1\r\n") << QByteArray("ver")
                                          << QByteArray("1\r");
    QTest::newRow("no line feed at the end") << QByteArray("status.nvr.info.ver=7") << QByteArray("ver")
                                             << QByteArray("7");
    // The percent escape comes back as it was sent; value() returns the raw bytes.
    QTest::newRow("not decoded") << statusLines({"ch0.sitename=Gate%20A"}) << QByteArray("ch0.sitename")
                                 << QByteArray("Gate%20A");
    // The dot after the channel number keeps the two keys apart, even though the line for ch11
    // comes first.
    QTest::newRow("ch1 is not ch11") << statusLines({"ch11.ver=11", "ch1.ver=1"}) << QByteArray("ch1.ver")
                                     << QByteArray("1");
    QTest::newRow("absent") << statusLines({"total=1"}) << QByteArray("ver") << QByteArray();
    QTest::newRow("key without its =") << QByteArray("status.nvr.info.ver\n") << QByteArray("ver") << QByteArray();
    QTest::newRow("empty value") << statusLines({"ver="}) << QByteArray("ver") << QByteArray();
    // The length is passed because a QByteArray built from a bare literal would end at the NUL by
    // itself and the case would test nothing. The count is 23 bytes for the total line, 1 for the
    // NUL and 21 for the ver line, 45 together. It must be recounted if the text changes.
    QTest::newRow("text after a NUL is gone") << cgiReplyText(QByteArray("status.nvr.info.total=1\0status.nvr.info.ver=5", 45))
                                              << QByteArray("ver") << QByteArray();
}

void TstNvrTable::values()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QCOMPARE(KYNvrStatusReply(body).value(key), value);
}

// Each text is read twice, once as decimal and once as hexadecimal, and 0 is the answer for
// whatever cannot be read. A caller thus cannot tell a sent 0 from an unreadable value.
void TstNvrTable::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("decimal");
    QTest::addColumn<int>("hex");

    // The same digits give 12 in decimal and 18 in hexadecimal, which shows that neither reader
    // guesses the base.
    QTest::newRow("12") << QByteArray("12") << 12 << 0x12;
    QTest::newRow("blanks around") << QByteArray(" 7\r") << 7 << 7;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    // All three letters are hexadecimal digits, so this is a word to one reader and 2748 to the
    // other.
    QTest::newRow("word") << QByteArray("abc") << 0 << 0xABC;
    QTest::newRow("0x prefix") << QByteArray("0x01000000") << 0 << 0x01000000;
    QTest::newRow("0X prefix") << QByteArray("0X2a") << 0 << 42;
    QTest::newRow("negative") << QByteArray("-3") << -3 << 0;
    // This is the top of the int range in decimal. Read as hexadecimal, its ten digits go far
    // beyond 32 bits, hence 0.
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647 << 0;
    QTest::newRow("too large") << QByteArray("2147483648") << 0 << 0;
    QTest::newRow("7FFFFFFF") << QByteArray("7FFFFFFF") << 0 << 0x7FFFFFFF;
    // As decimal this is eighty million and fits. As hexadecimal it is 2147483648, one more than
    // an int can hold, and the result is 0 rather than a negative number.
    QTest::newRow("80000000 does not fit") << QByteArray("80000000") << 80000000 << 0;
    // One bad character spoils the whole text: the leading 12, or 12abc in hexadecimal, is not
    // kept.
    QTest::newRow("trailing text") << QByteArray("12abcz") << 0 << 0;
}

void TstNvrTable::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, decimal);
    QFETCH(int, hex);
    QCOMPARE(KYNvrStatusReply::decimalNumber(text), decimal);
    QCOMPARE(KYNvrStatusReply::hexNumber(text), hex);
}

void TstNvrTable::channelCount_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::newRow("absent") << statusLines({"ver=1"}) << 0;
    QTest::newRow("not a number") << statusLines({"total=many"}) << 0;
    // -4 is a readable number, so the lower bound has to come from channelCount() itself; the
    // number reader would pass it on.
    QTest::newRow("negative") << statusLines({"total=-4"}) << 0;
    // The count is decimal; read as hexadecimal it would be 22.
    QTest::newRow("sixteen") << statusLines({"total=16"}) << 16;
    // 2000000000 still fits an int, so the cap decides here and not a failed conversion. It bounds
    // the rows built from a total that the reply alone supplies.
    QTest::newRow("huge, capped") << statusLines({"total=2000000000"}) << KY_NVR_MAX_CHANNELS;
    QTest::newRow("lookalike totals") << statusLines({"totals=9", "total=2"}) << 2;
}

void TstNvrTable::channelCount()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QCOMPARE(KYNvrStatusReply(body).channelCount(), count);
}

void TstNvrTable::channelRows()
{
    // Keys count from 0; rows from 1. Codes outside 0x01000000..0x7FFFFFFF
    // hold no unit, and the text keys of such a channel are not read.
    const QByteArray body = statusLines({"total=8", "ch0.modelcode=01000010", "ch0.modelname=DVR-16",
                                         "ch0.sitename=Hall", "ch0.ver=3.1", "ch0.ip=10.0.0.2", "ch0.mac=aa",
                                         "ch1.modelcode=00FFFFFF", "ch1.modelname=ghost", "ch2.modelcode=0x03000000",
                                         "ch3.modelcode=04000000", "ch4.modelcode=7FFFFFFF", "ch5.modelcode=80000000",
                                         "ch6.modelcode=zz", "ch7.modelcode=02000000"});
    const QList<KYNvrUnitRow> rows = KYNvrStatusReply(body).channelRows();
    QCOMPARE(rows.size(), 8);
    // The kind is the top byte of the hexadecimal model code: 01000010 gives 1, 7FFFFFFF gives
    // 127, and 00FFFFFF gives 0. 80000000 does not fit an int and zz is no number, so both read as
    // 0 and end as channels without a unit. Channels 2, 6 and 7 still get a row.
    const int kinds[] = {1, 0, 3, 4, 127, 0, 0, 2};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(rows[i].kind, kinds[i]);
        QCOMPARE(rows[i].channel, QString::number(i + 1));
    }
    QCOMPARE(rows[0].model, QStringLiteral("DVR-16"));
    QCOMPARE(rows[0].siteName, QStringLiteral("Hall"));
    QCOMPARE(rows[0].version, QStringLiteral("3.1"));
    QCOMPARE(rows[0].ip, QStringLiteral("10.0.0.2"));
    QCOMPARE(rows[0].mac, QStringLiteral("aa"));
    QVERIFY(rows[1].model.isEmpty()); // "ghost" is not read
}

// Keys quoted inside other lines' values, before and after the real lines,
// change nothing: channel 2 stays the camera its own lines describe, and a
// quoted key of a channel without lines gives it no unit.
void TstNvrTable::lookalikeLinesGiveTheRealRows()
{
    // Each line carries its own line feed, so the real lines that follow still start at the
    // beginning of a line. Putting the block on both sides of them catches a reader that takes the
    // first match as well as one that takes the last.
    const QByteArray lookalikes = "note=status.nvr.info.ch1.modelcode=0x01000000\n"
                                  "x status.nvr.info.total=9\n"
                                  "status.nvr.infox.ch0.ip=6.6.6.6\n"
                                  "comment=status.nvr.info.ch1.modelname=DVR-Fake\n"
                                  "note=status.nvr.info.ch2.modelcode=0x02000000\n";
    const QByteArray body = lookalikes +
                            statusLines({"total=3", "ch0.modelcode=0x01000010", "ch0.modelname=DVR-16", "ch0.ip=10.0.0.2",
                                         "ch1.modelcode=0x03000001", "ch1.modelname=Cam-4", "ch1.sitename=Door",
                                         "ch1.ver=2.0", "ch1.ip=10.0.0.3", "ch1.mac=bb"}) +
                            lookalikes;
    const QList<KYNvrUnitRow> rows = KYNvrStatusReply(body).channelRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].kind, KY_NVR_UNIT_DVR);
    QCOMPARE(rows[0].model, QStringLiteral("DVR-16"));
    QCOMPARE(rows[0].ip, QStringLiteral("10.0.0.2"));
    QCOMPARE(rows[1].kind, KY_NVR_UNIT_IPCAM);
    QCOMPARE(rows[1].model, QStringLiteral("Cam-4"));
    QCOMPARE(rows[1].siteName, QStringLiteral("Door"));
    QCOMPARE(rows[1].version, QStringLiteral("2.0"));
    QCOMPARE(rows[1].ip, QStringLiteral("10.0.0.3"));
    QCOMPARE(rows[1].mac, QStringLiteral("bb"));
    // The only text naming a model code for ch2 is a quoted one. The total of 3 still calls for a
    // row, so the channel appears, but without a unit.
    QCOMPARE(rows[2].kind, KY_NVR_UNIT_NONE);
    QVERIFY(rows[2].model.isEmpty());
}

// The recorder's own row mixes two sources: the version comes from the reply's "ver" line, and
// model, name and addresses come from the site record. The ch0 model name and the total of 0 are
// there to show that neither affects this row.
void TstNvrTable::nvrRowFromTheRecord()
{
    siteInfo site{};
    siteSetText(site.model, "NVR-32");
    siteSetText(site.name, "Depot");
    siteSetText(site.ip, "192.0.2.7");
    siteSetText(site.mac, "00:11:22:33:44:55");
    const KYNvrUnitRow row =
        KYNvrStatusReply(statusLines({"ver=5.5", "ch0.modelname=other", "total=0"})).nvrRow(site);
    QCOMPARE(row.kind, KY_NVR_UNIT_NVR);
    QCOMPARE(row.channel, QStringLiteral("-"));
    QCOMPARE(row.model, QStringLiteral("NVR-32"));
    QCOMPARE(row.siteName, QStringLiteral("Depot"));
    QCOMPARE(row.version, QStringLiteral("5.5"));
    QCOMPARE(row.ip, QStringLiteral("192.0.2.7"));
    QCOMPARE(row.mac, QStringLiteral("00:11:22:33:44:55"));
}

// A row with a unit has seven items in both layouts. Upgrade puts a check box in column 0, which
// moves the channel to 1 and the model to 2; the set-up menu starts with the channel and keeps
// column 6 for its button. Without a unit the row ends after the channel, at two items or one.
void TstNvrTable::rows_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("modelColumn");  // -1: none
    QTest::addColumn<bool>("icon");

    const int upgrade = KYNvrUnitTable::Upgrade, setup = KYNvrUnitTable::SetupMenu;
    QTest::newRow("upgrade, DVR") << upgrade << KY_NVR_UNIT_DVR << 7 << 2 << true;
    QTest::newRow("upgrade, NVR") << upgrade << KY_NVR_UNIT_NVR << 7 << 2 << true;
    QTest::newRow("upgrade, camera") << upgrade << KY_NVR_UNIT_IPCAM << 7 << 2 << true;
    // Kind 4 is neither of the extremes: it counts as a unit and gets the full row, but there is
    // no icon for it.
    QTest::newRow("upgrade, kind 4") << upgrade << 4 << 7 << 2 << false;
    QTest::newRow("upgrade, no unit") << upgrade << KY_NVR_UNIT_NONE << 2 << -1 << false;
    QTest::newRow("setup, DVR") << setup << KY_NVR_UNIT_DVR << 7 << 1 << true;
    QTest::newRow("setup, kind 4") << setup << 4 << 7 << 1 << false;
    QTest::newRow("setup, no unit") << setup << KY_NVR_UNIT_NONE << 1 << -1 << false;
}

void TstNvrTable::rows()
{
    QFETCH(int, layout);
    QFETCH(int, kind);
    QFETCH(int, items);
    QFETCH(int, modelColumn);
    QFETCH(bool, icon);

    const KYNvrUnitRow row{kind, QStringLiteral("4"), QStringLiteral("M"), QStringLiteral("S"), QStringLiteral("V"),
                           QStringLiteral("10.1.1.1"), QStringLiteral("ff")};
    QStandardItemModel model;
    // The layout travels through the data table as an int and is cast back here. The model starts
    // empty, so its column count afterwards equals the number of items in this one row.
    model.appendRow(KYNvrUnitTable::makeRow(KYNvrUnitTable::Layout(layout), row));
    QCOMPARE(model.columnCount(), items);
    const bool upgrade = layout == KYNvrUnitTable::Upgrade;
    const QStandardItem *channel = model.item(0, upgrade ? 1 : 0);
    QCOMPARE(channel->text(), QStringLiteral("4"));
    if (modelColumn < 0) {
        // The number alone, disabled and not selectable; no check box.
        QCOMPARE(channel->flags(), Qt::NoItemFlags);
        if (upgrade) {
            QVERIFY(!model.item(0, 0)->isCheckable());
            QVERIFY(model.item(0, 0)->flags() & Qt::ItemIsEnabled);
        }
        // The row has no items beyond the channel, so model.item() would return null for the cells
        // checked below.
        return;
    }
    const QStandardItem *modelCell = model.item(0, modelColumn);
    QCOMPARE(modelCell->text(), QStringLiteral("M"));
    QCOMPARE(modelCell->data(KY_NVR_UNIT_KIND_ROLE).toInt(), kind);
    QCOMPARE(!modelCell->icon().isNull(), icon);
    // Address columns are counted from the model cell, which makes one pair of checks serve both
    // layouts: 2 + 3 = 5 and 6 for Upgrade, 1 + 3 = 4 and 5 for the set-up menu.
    QCOMPARE(model.item(0, modelColumn + 3)->text(), QStringLiteral("10.1.1.1"));
    QCOMPARE(model.item(0, modelColumn + 4)->text(), QStringLiteral("ff"));
    if (upgrade) {
        QVERIFY(model.item(0, 0)->isCheckable());
        QCOMPARE(model.item(0, 0)->checkState(), Qt::Unchecked);
    } else {
        QVERIFY(ButtonColumnDelegate::isButtonCell(model.index(0, 6)));
        // The marker that makes this a button cell is kept under a data role, not as display text.
        QVERIFY(model.item(0, 6)->text().isEmpty());
    }
}

// A button cell needs both the right column and the exact marker text; each of the last three rows
// breaks one of the two.
void TstNvrTable::buttonCells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<bool>("button");
    QTest::newRow("column 6 with the marker") << 6 << QVariant(QStringLiteral("Setup Menu")) << true;
    QTest::newRow("column 6 without data") << 6 << QVariant() << false;
    QTest::newRow("column 6, other text") << 6 << QVariant(QStringLiteral("Setup")) << false;
    QTest::newRow("column 5 with the marker") << 5 << QVariant(QStringLiteral("Setup Menu")) << false;
}

void TstNvrTable::buttonCells()
{
    QFETCH(int, column);
    QFETCH(QVariant, data);
    QFETCH(bool, button);
    QStandardItemModel model(1, 7);
    auto *item = new QStandardItem;
    // In rows built by makeRow this role holds an int kind in the model cell; in the button column
    // the same role carries the marker string.
    item->setData(data, KY_NVR_UNIT_KIND_ROLE);
    model.setItem(0, column, item);
    QCOMPARE(ButtonColumnDelegate::isButtonCell(model.index(0, column)), button);
    QVERIFY(!ButtonColumnDelegate::isButtonCell(QModelIndex()));

    // What the cell shows: the painted button, or what the plain delegate draws.
    QTableView view;
    auto *delegate = new ButtonColumnDelegate(&view);
    view.setModel(&model);
    view.resize(700, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect cell = view.visualRect(model.index(0, column));
    // The cell is grabbed with the view's default delegate first, then again after the switch.
    // Model, size and cell stay the same between the two, so a difference in the pixels can only
    // come from the delegate's painting.
    const QImage plain = view.viewport()->grab(cell).toImage();
    view.setItemDelegate(delegate);
    const QImage shown = view.viewport()->grab(cell).toImage();
    QCOMPARE(shown != plain, button);
}

// Calls cellEntered() directly, so the order of cells is fixed and no pointer is needed. At most
// one live button may be open: entering a cell closes the previous one before another opens.
void TstNvrTable::liveButtonFollowsThePointer()
{
    QStandardItemModel model;
    // Rows 0 and 1 get kind 3 and a button cell; row 2 gets kind 0 and therefore only its channel
    // item.
    for (int r = 0; r < 3; ++r)
        model.appendRow(KYNvrUnitTable::makeRow(KYNvrUnitTable::SetupMenu,
                                                {r == 2 ? 0 : 3, QString::number(r), QStringLiteral("m"),
                                                 QStringLiteral("s"), QStringLiteral("v"), QStringLiteral("i"),
                                                 QStringLiteral("c")}));
    QTableView view;
    auto *delegate = new ButtonColumnDelegate(&view);
    // Checked before the delegate is installed, so constructing it on the view must be enough.
    // Without tracking, Qt reports moves only while a mouse button is held, and hovering would
    // open nothing.
    QVERIFY(view.hasMouseTracking());
    view.setModel(&model);
    view.setItemDelegate(delegate);
    view.show();

    delegate->cellEntered(model.index(0, 6));
    QVERIFY(view.isPersistentEditorOpen(model.index(0, 6)));
    auto *live = qobject_cast<QPushButton *>(view.indexWidget(model.index(0, 6)));
    QVERIFY(live);
    QCOMPARE(live->text(), QStringLiteral("Setup"));

    delegate->cellEntered(model.index(1, 6));
    QVERIFY(!view.isPersistentEditorOpen(model.index(0, 6)));
    QVERIFY(view.isPersistentEditorOpen(model.index(1, 6)));
    delegate->cellEntered(model.index(1, 6)); // the same cell again: reopened, still one
    QVERIFY(view.isPersistentEditorOpen(model.index(1, 6)));

    delegate->cellEntered(model.index(1, 3)); // a text cell closes it
    QVERIFY(!delegate->hasLiveButton());
    QVERIFY(!view.isPersistentEditorOpen(model.index(1, 6)));
    delegate->cellEntered(model.index(2, 0)); // the channel without a unit has no button
    QVERIFY(!delegate->hasLiveButton());

    // A reset leaves the stored cell; the next button cell closes it harmlessly.
    delegate->cellEntered(model.index(0, 6));
    // The reset destroys the view's open editors without telling the delegate, and clear() then
    // removes the very cell it remembers. The new row sits at the same position, so the button
    // must open there again in spite of the outdated entry.
    view.reset();
    model.clear();
    model.appendRow(KYNvrUnitTable::makeRow(KYNvrUnitTable::SetupMenu, {3, QStringLiteral("1"), {}, {}, {}, {}, {}}));
    delegate->cellEntered(model.index(0, 6));
    QVERIFY(view.isPersistentEditorOpen(model.index(0, 6)));
}

// Covers the path the direct calls above skip: pointer move, live button, click, signal with the
// cell's index.
void TstNvrTable::liveButtonReportsItsCell()
{
    QStandardItemModel model;
    for (int r = 0; r < 3; ++r)
        model.appendRow(KYNvrUnitTable::makeRow(KYNvrUnitTable::SetupMenu, {3, QString::number(r), {}, {}, {}, {}, {}}));
    QTableView view;
    auto *delegate = new ButtonColumnDelegate(&view);
    view.setModel(&model);
    view.setItemDelegate(delegate);
    // The size must leave the centre of column 6 inside the viewport, or the pointer move below
    // would miss the cell.
    view.resize(700, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Row 0 is made current so that it differs from the row under the pointer. A signal that
    // reported this earlier current cell would fail the last check.
    view.setCurrentIndex(model.index(0, 0));

    // A real pointer move over row 2's button cell, then a click on the live button.
    QTest::mouseMove(view.viewport(), view.visualRect(model.index(2, 6)).center());
    // The move may be handled only once the event loop runs, so the check is repeated until the
    // button is open or the time limit passes.
    QTRY_VERIFY(view.isPersistentEditorOpen(model.index(2, 6)));
    auto *live = qobject_cast<QPushButton *>(view.indexWidget(model.index(2, 6)));
    QVERIFY(live);
    // The spy has to exist before the click, as it records only signals emitted after its
    // creation.
    QSignalSpy clicked(delegate, &ButtonColumnDelegate::sigClickedSetup);
    QTest::mouseClick(live, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toModelIndex(), model.index(2, 6));
}

// Supplies main() with an application object, which the views and buttons need. The moc output is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstNvrTable)
#include "tst_nvrtable.moc"
