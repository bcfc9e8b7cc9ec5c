/*
 * Searches a site's recorded text by keyword, or exports it to a file, through one canvas that
 * sends the request and signals the replies. setCanvas binds the canvas and resets the form;
 * doSearch and doExport each start a run and, when called again, stop it. Replies arrive in
 * resTextSearch, which adds a table row or writes a file line, and endRun closes the run. The two
 * run flags tell what a reply is for, m_searchId ties it to its run, and m_rowsMutex guards the
 * table rows. Times are the unit's clock held as UTC throughout.
 */
#include "client/playback/kytextsearch.h"

#include "client/clientglobals.h"
#include "client/forms/kytextsearchform.h"
#include "client/shell/kyfiledialog.h"
#include "client/shell/settingsapplicationname.h"
#include "common/events/kyeventlogexport.h"
#include "common/events/kyunitevent.h"
#include "platform/log/tracelog.h"
#include "common/playback/kydstend.h"
#include "common/sites/kyprivatefile.h"
#include "common/tiles/zarimcanvas.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLeft = 2;
constexpr int kBottomSpace = 5;
// Shortest match of the second keyword that hitPicture paints red; for the first keyword one byte
// is enough.
constexpr int kKeyword2MinMatch = 2;
// The columns of the hit table.
enum { ColumnNumber = 0, ColumnTime = 1, ColumnChannel = 2, ColumnText = 3 };

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The "Text Search" file's two header lines.
QByteArray fileHeader(const QString &siteName)
{
    return QStringLiteral("Site Name :\t%1\n").arg(KYEventLogExport::field(siteName)).toUtf8() +
           QByteArrayLiteral("Channel\tDate/Time\tText\n");
}

QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Takes the date and time fields separately and declares them UTC, so the editor's own zone plays
// no part. 1970-01-01 00:01:00 in the editor gives 60 on any PC.
qint64 unitTimeOf(const QDateTimeEdit *edit)
{
    // The editor shows the unit's clock.
    return QDateTime(edit->date(), edit->time(), QTimeZone::utc()).toSecsSinceEpoch();
}

} // namespace

KYTextSearch::KYTextSearch(QWidget *parent) : QDialog(parent), form(new Ui_KYTextSearch)
{
    form->setupUi(this);
    form->tableText->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    form->tableText->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    form->tableText->horizontalHeader()->setStretchLastSection(true);
    // The editors connected below can call checkDst, which reads m_site, before setCanvas has
    // filled it.
    std::memset(static_cast<void *>(&m_site), 0, sizeof m_site);
    form->checkDst->hide();
    connect(form->dtFrom, &QDateTimeEdit::dateTimeChanged, this, &KYTextSearch::checkDst);
    connect(form->dtTo, &QDateTimeEdit::dateTimeChanged, this, &KYTextSearch::checkDst);
    connect(form->cbCombination, &QComboBox::currentIndexChanged, this, &KYTextSearch::selCombination);
    connect(form->butExport, &QPushButton::clicked, this, &KYTextSearch::doExport);
    connect(form->butSearch, &QPushButton::clicked, this, &KYTextSearch::doSearch);
    connect(form->butSave, &QPushButton::clicked, this, &KYTextSearch::saveSearch);
    connect(form->tableText, &QTableWidget::cellDoubleClicked, this, &KYTextSearch::textSearch);
}

KYTextSearch::~KYTextSearch()
{
    // Cut off before the form is deleted, because the canvas's replies write to the form's
    // widgets.
    if (m_canvas)
        disconnect(m_canvas, nullptr, this, nullptr);
    delete form;
    m_exportFile.close();
}

void KYTextSearch::warn(const QString &text)
{
    QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok);
}

// ---- binding -----------------------------------------------------------------------------------

bool KYTextSearch::setCanvas(ZarimCanvas *canvas)
{
    if (!canvas || !canvas->site() || !canvas->hasSite())
        return false;
    // Also needed when the same canvas is bound again: a second connection would deliver each
    // reply twice.
    if (m_canvas)
        disconnect(m_canvas, &ZarimCanvas::resTextSearch, this, &KYTextSearch::resTextSearch);
    m_canvas = canvas;
    // A copy, so the title, the channel count and the DST test keep using the site as it was when
    // bound.
    m_site = siteCopyWithoutNames(*canvas->site());

    const int cameras = siteClampCameraCount(m_site.camera);
    // Walks all boxes, not just the site's cameras, so those left enabled or ticked by an earlier
    // site are reset.
    for (int i = 0; i < Ui_KYTextSearch::kChannelBoxes; ++i) {
        QCheckBox *box = form->ch[i];
        box->setEnabled(i < cameras);
        box->setChecked(false);
    }
    if (cameras > 0)
        form->ch[0]->setChecked(true);

    form->editFind1->clear();
    form->editFind2->clear();
    form->ckCase->setChecked(false);
    // Changing the index runs selCombination, which resets m_combination and disables the second
    // keyword field.
    if (m_combination != 0)
        form->cbCombination->setCurrentIndex(0);

    // The editors show the unit's clock: UTC editors, never shifted by the PC's zone.
    form->dtFrom->setDateTime(QDateTime::fromSecsSinceEpoch(qint64(m_site.recStart), QTimeZone::utc()));
    form->dtTo->setDateTime(QDateTime::fromSecsSinceEpoch(qint64(m_site.recEnd), QTimeZone::utc()));

    form->searchState->clear();
    setWindowTitle(tr("Text Search - ") + siteText(m_site.name));
    clearRows();
    // Queued, so replies are handled from this dialog's event loop and not inside the canvas's
    // emit. doSearch and doExport rely on this: they set their run flag after sending the request.
    connect(canvas, &ZarimCanvas::resTextSearch, this, &KYTextSearch::resTextSearch, Qt::QueuedConnection);
    return true;
}

void KYTextSearch::clearRows()
{
    QMutexLocker lock(&m_rowsMutex);
    // Removed from the last row upwards, so the indexes still to be visited do not shift.
    for (int r = form->tableText->rowCount() - 1; r >= 0; --r)
        form->tableText->removeRow(r);
}

// ---- form ------------------------------------------------------------------------------------

void KYTextSearch::checkDst()
{
    bool repeated = false;
    for (const QDateTimeEdit *edit : {form->dtFrom, form->dtTo}) {
        const QDate d = edit->date();
        // The time is passed as the second of the day: 01:30:00 is 5,400,000 ms and becomes 5400.
        if (kyInDstEndHour(m_site, d.month(), d.day(), edit->time().msecsSinceStartOfDay() / 1000)) {
            repeated = true;
            break;
        }
    }
    // One box serves both ends of the range: it appears when either falls in the hour the clock
    // repeats. Every date change sets the tick anew, discarding the operator's own choice.
    form->checkDst->setVisible(repeated);
    form->checkDst->setChecked(repeated);
}

void KYTextSearch::selCombination(int sel)
{
    // Index 0 means a single keyword. Text left in the second field stays there, but doSearch then
    // neither checks nor sends it.
    m_combination = sel;
    form->editFind2->setEnabled(sel != 0);
}

bool KYTextSearch::channelMask(uint *mask)
{
    uint bits = 0;
    // Bits 0..31: the request's mask has room for channels 1..32 only.
    const int cameras = std::min(siteClampCameraCount(m_site.camera), int(Ui_KYTextSearch::kChannelBoxes));
    // Box i sets bit i, so ticking channels 1 and 3 gives 1 + 4 = 5. The smaller of camera count
    // and box count bounds the loop and with it the shift.
    for (int i = 0; i < cameras; ++i)
        if (form->ch[i]->isChecked())
            bits |= 1u << i;
    // The caller's mask is left untouched on this path.
    if (bits == 0) {
        warn(tr("Please select at least one more channel."));
        return false;
    }
    *mask = bits;
    return true;
}

bool KYTextSearch::readRange(qint64 *from, qint64 *to)
{
    *from = unitTimeOf(form->dtFrom);
    *to = unitTimeOf(form->dtTo);
    // Equal ends are allowed, giving a range of one second's value. Both outputs are already
    // written here, so callers must go by the return value.
    if (*to < *from) {
        warn(tr("Invalid range."));
        form->dtTo->setFocus();
        return false;
    }
    return true;
}

QString KYTextSearch::timeText(const zarimResponseTextSearch &reply) const
{
    return KYUnitEvent::dateText(reply.time, reply.dst, g_dateTimeFormat);
}

// ---- search and export ----------------------------------------------------------------------

void KYTextSearch::doSearch()
{
    if (!m_canvas)
        return;
    // The button both starts and cancels. With m_searching cleared, a hit that still arrives while
    // no run is on is dropped in resTextSearch.
    if (m_searching) {
        m_canvas->cancelTextSearch();
        m_searching = false;
        form->butSearch->setText(tr("Search"));
        form->butExport->setEnabled(true);
        form->butSave->setEnabled(true);
        return;
    }
    // Cleared before the input is checked, so a rejected search also leaves the table empty.
    clearRows();
    const QString find = form->editFind1->text();
    // Trimming serves this test alone; the keyword is sent with its blanks.
    if (find.trimmed().isEmpty()) {
        warn(tr("Please insert find string."));
        form->editFind1->setFocus();
        return;
    }
    const QString second = form->editFind2->text();
    if (m_combination != 0 && second.trimmed().isEmpty()) {
        warn(tr("Please insert find combination string."));
        form->editFind2->setFocus();
        return;
    }
    uint mask = 0;
    qint64 from = 0, to = 0;
    // The short circuit gives the operator one message at a time: the range is not checked while
    // no channel is ticked.
    if (!channelMask(&mask) || !readRange(&from, &to))
        return;
    m_hitCount = 0;
    // Keywords as typed, in the single-byte encoding the hits are read in.
    const QByteArray keyword1 = find.toLatin1();
    const QByteArray keyword2 = second.toLatin1();
    // The keyword pointers lead into the two local arrays and are valid until this function
    // returns. A null second pointer goes with combination 0.
    m_canvas->requestTextSearch(m_searchId, mask, from, to, keyword1.constData(),
                                m_combination != 0 ? keyword2.constData() : nullptr, m_combination,
                                form->ckCase->isChecked(), form->checkDst->isChecked());
    m_searching = true;
    form->searchState->setText(tr("Searching..."));
    form->butSearch->setText(tr("Cancel"));
    form->butExport->setEnabled(false);
    form->butSave->setEnabled(false);
}

void KYTextSearch::doExport()
{
    if (!m_canvas)
        return;
    // Stopping leaves the file open. The closing reply makes endRun close it, and a new export
    // closes it below in case none has come.
    if (m_exporting) {
        m_canvas->cancelTextSearch();
        m_exporting = false;
        form->butExport->setText(tr("Export Start"));
        form->butSearch->setEnabled(true);
        form->butSave->setEnabled(true);
        return;
    }
    uint mask = 0;
    qint64 from = 0, to = 0;
    if (!channelMask(&mask) || !readRange(&from, &to))
        return;
    const QString path =
        KYFileDialog::getSaveFileName(this, tr("Save Text Export File"), QDir::homePath(), tr("Excel File (*.xls)"));
    if (path.isEmpty())
        return;
    m_exportFile.close();
    m_exportFile.setFileName(path);
    // Written as the lines arrive, unbuffered, so a failed write is seen at
    // once; what was written stays when the export is stopped.
    m_exportFailed = false;
    const QByteArray header = fileHeader(siteText(m_site.name));
    // A header that is not written in full counts as a failed creation, so no request is sent for
    // a file that cannot take the lines.
    if (!m_exportFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        m_exportFile.write(header) != header.size()) {
        m_exportFile.close();
        warn(tr("File Create Failed!"));
        return;
    }
    m_hitCount = 0;
    // Sends no keywords, just the channels, the range and the repeated-hour choice.
    m_canvas->requestTextSearch(m_searchId, mask, from, to, nullptr, nullptr, 0, false,
                                form->checkDst->isChecked());
    m_exporting = true;
    form->searchState->setText(tr("Exporting..."));
    form->butExport->setText(tr("Export Stop"));
    form->butSearch->setEnabled(false);
    form->butSave->setEnabled(false);
}

void KYTextSearch::resTextSearch(const zarimResponseTextSearch &reply, const QByteArray &text)
{
    if (reply.searchId != uint32_t(m_searchId))
        return; // a reply of an earlier run
    if (reply.state == ZARIM_TEXT_SEARCH_RESULT) {
        if (m_exporting) {
            if (!writeExportLine(reply, text)) {
                // Set before endRun, which reads the flag for its message and then clears it.
                m_exportFailed = true;
                endRun();
            }
            return;
        }
        if (!m_searching)
            return;
        bool added = false;
        {
            // Held for the row alone and released before the steps below, since the warning runs a
            // nested event loop in which the table may be used.
            QMutexLocker lock(&m_rowsMutex);
            added = addResultRow(reply, text);
        }
        if (added)
            return;
        m_searching = false;
        if (m_canvas)
            m_canvas->cancelTextSearch();
        // Before the warning, so the buttons are usable again and m_searchId has moved on: hits
        // delivered while the box is open carry the old number and are dropped.
        endRun();
        warn(tr("The searched text count is over 100."));
        return;
    }
    // State 0 ends a run just like the completion state.
    if (reply.state == ZARIM_TEXT_SEARCH_COMPLETE || reply.state == 0)
        endRun();
}

// The common end of a run, whether completed, failed in writing or over the hit limit. It works
// for searches and exports alike and returns both buttons to their starting text.
void KYTextSearch::endRun()
{
    KY_LOG << "ZARIM_TEXT_SEARCH_COMPLETE";
    // An open file counts too: after the operator stops an export m_exporting is already false,
    // yet a write failure still has to be reported.
    const bool wasExporting = m_exporting || m_exportFile.isOpen();
    m_exporting = m_searching = false;
    // With hits, the last running count stays on display.
    if (m_hitCount == 0)
        form->searchState->setText(tr("NONE"));
    form->butExport->setText(tr("Export Start"));
    form->butExport->setEnabled(true);
    form->butSearch->setText(tr("Search"));
    form->butSearch->setEnabled(true);
    form->butSave->setEnabled(true);
    // Kept apart from the file's own error, which is read after closing, so that an earlier failed
    // or short write is not lost.
    bool failed = m_exportFailed;
    if (m_exportFile.isOpen()) {
        m_exportFile.close();
        failed = failed || m_exportFile.error() != QFileDevice::NoError;
    }
    m_exportFailed = false;
    // Replies still under way for this run no longer match and are ignored.
    ++m_searchId;
    if (wasExporting && failed)
        warn(tr("File Write Failed!"));
}

// Makes one line of a text: cut at the first NUL, each break byte turned into a blank. The bytes
// A, CR, LF, B, NUL, C become A, two blanks, B. Tabs are replaced for files alone, where they
// separate the columns.
QByteArray KYTextSearch::flatText(const QByteArray &text, bool forFile)
{
    const int end = text.indexOf('\0');
    QByteArray out = end < 0 ? text : text.left(end);
    for (char &c : out)
        if (isBreak(c) || (forFile && c == '\t'))
            c = ' ';
    return out;
}

bool KYTextSearch::writeExportLine(const zarimResponseTextSearch &reply, const QByteArray &text)
{
    // Head and body are written apart because the head is UTF-8 while the body stays in the unit's
    // own bytes. Channels count from 0 in the reply and from 1 in the file.
    const QByteArray head = QStringLiteral("%1\t%2\t").arg(reply.channel + 1).arg(timeText(reply)).toUtf8();
    // The unit's bytes as it sent them, line breaks and tabs as blanks.
    const QByteArray body = flatText(text, true) + '\n';
    // A short write is a failure as well, and the line is then not counted.
    if (m_exportFile.write(head) != head.size() || m_exportFile.write(body) != body.size())
        return false;
    ++m_hitCount;
    form->searchState->setText(QStringLiteral("Exporting...%1").arg(m_hitCount));
    return true;
}

// Paints the text into an image because a plain table cell shows its text in one colour, while the
// matched bytes are to stand out in red.
QImage KYTextSearch::hitPicture(const QFont &font, const QByteArray &text, const zarimResponseTextSearch &reply)
{
    const QFontMetrics metrics(font);
    const int h = metrics.height();
    // Each break byte ends a line, with at least one line assumed. AB, CR, CD, CR has two breaks,
    // so the picture is two font heights plus 5 pixels high, unless kMaxDrawnLines is lower.
    const int lines = std::max<qsizetype>(1, std::count_if(text.begin(), text.end(), isBreak));
    const int drawn = std::min(lines, int(kMaxDrawnLines));
    const int width = kPictureWidthInQ * metrics.horizontalAdvance(QLatin1Char('Q'));
    QImage picture(width, drawn * h + kBottomSpace, QImage::Format_RGB32);
    picture.fill(Qt::white);

    // Tests whether byte i lies in match k: position 3 with length 4 covers bytes 3 to 6. The sum
    // is made in 64 bits, so a large position and length from the reply cannot wrap, and a length
    // of 0 matches nothing.
    const auto inSpan = [&](qsizetype i, int k, uint32_t minimum) {
        const uint32_t pos = reply.matchPos[k], len = reply.matchLen[k];
        return len >= minimum && uint64_t(i) >= pos && uint64_t(i) < uint64_t(pos) + len;
    };
    QPainter painter(&picture);
    painter.setFont(font);
    int x = kLeft, y = h + 2, line = 0;
    // i counts every byte, including breaks and undrawn ones, because the match positions are
    // offsets into the raw text.
    for (qsizetype i = 0; i < text.size() && line < drawn; ++i) {
        const char c = text.at(i);
        if (isBreak(c)) {
            ++line;
            y += h;
            x = kLeft;
            continue;
        }
        // The rest of a line past the right edge is not drawn.
        if (x >= width || c == '\0')
            continue;
        // The cast to uchar keeps bytes above 127 from turning negative, so they map to their
        // Latin-1 characters.
        const QString glyph = QChar(uchar(c));
        const bool red = inSpan(i, 0, 1) || inSpan(i, 1, kKeyword2MinMatch);
        painter.setPen(red ? Qt::red : Qt::black);
        painter.drawText(x, y, glyph);
        x += metrics.horizontalAdvance(glyph);
    }
    return picture;
}

bool KYTextSearch::addResultRow(const zarimResponseTextSearch &reply, const QByteArray &text)
{
    // True here means carry on: the caller takes false as the signal to end the search.
    if (reply.length < 1 || text.isEmpty())
        return true; // nothing to list, nothing counted
    QTableWidget *table = form->tableText;
    // Full table or no search on. The caller holds m_rowsMutex for the whole call.
    if (table->rowCount() >= kMaxHits || !m_searching)
        return false;
    const int r = table->rowCount();
    table->insertRow(r);
    table->setItem(r, ColumnNumber, centred(QString::number(r + 1)));
    QTableWidgetItem *time = centred(timeText(reply));
    // Keeps the hit's time as a value beside the shown text, so textSearch can jump to it without
    // parsing the display format.
    time->setData(Qt::UserRole, QDateTime::fromSecsSinceEpoch(qint64(reply.time), QTimeZone::utc()));
    table->setItem(r, ColumnTime, time);
    table->setItem(r, ColumnChannel, centred(QString::number(reply.channel + 1)));

    const QImage picture = hitPicture(table->font(), text, reply);
    auto *item = new QTableWidgetItem(kTextItemType);
    item->setFlags(Qt::ItemIsEnabled);
    // The picture is the cell's background and the item gets no display text, so nothing is drawn
    // over it. The size hint below lets the resizing headers fit the cell to it.
    item->setData(Qt::BackgroundRole, QBrush(picture));
    item->setData(Qt::SizeHintRole, picture.size());
    // The cell's one copy of the text in readable form; saveSearch takes it from here. Latin-1
    // maps each byte to one character, so converting back yields the same bytes.
    item->setData(Qt::AccessibleTextRole, QString::fromLatin1(flatText(text, false)));
    table->setItem(r, ColumnText, item);
    table->setCurrentCell(r, ColumnNumber, QItemSelectionModel::Rows);

    ++m_hitCount;
    form->searchState->setText(QStringLiteral("Searching...%1").arg(m_hitCount));
    return true;
}

// ---- save and jump ---------------------------------------------------------------------------------

void KYTextSearch::saveSearch()
{
    const QString path =
        KYFileDialog::getSaveFileName(this, tr("Save Text Search File"), QDir::homePath(), tr("Excel File (*.xls)"));
    if (path.isEmpty())
        return;
    QByteArray out = fileHeader(siteText(m_site.name));
    {
        // Covers the reading of the rows; the file is written from memory after the lock is
        // released.
        QMutexLocker lock(&m_rowsMutex);
        const QTableWidget *table = form->tableText;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem *channel = table->item(r, ColumnChannel);
            const QTableWidgetItem *time = table->item(r, ColumnTime);
            const QTableWidgetItem *text = table->item(r, ColumnText);
            // A missing cell leaves its column empty but keeps the tab, so the columns after it
            // stay in place.
            out += (channel ? channel->text().toUtf8() : QByteArray()) + '\t';
            out += (time ? time->text().toUtf8() : QByteArray()) + '\t';
            // The unit's bytes again, as the export writes them.
            if (text)
                out += flatText(text->data(Qt::AccessibleTextRole).toString().toLatin1(), true);
            out += '\n';
        }
    }
    if (!KYPrivateFile::write(path, out))
        warn(tr("File Create Failed!"));
}

void KYTextSearch::textSearch(int row, int /*column*/)
{
    const QTableWidgetItem *time = form->tableText->item(row, ColumnTime);
    if (!time || !m_canvas)
        return;
    const qint64 t = time->data(Qt::UserRole).toDateTime().toSecsSinceEpoch();
    // The signal goes out whether or not the canvas accepted the jump; its second argument tells
    // which.
    const bool jumped = m_canvas->requestChangeTime(int(t), 0);
    emit textSearchTime(long(t), jumped);
}

void KYTextSearch::closeEvent(QCloseEvent *event)
{
    // With a run on, these calls take their stop branch, so closing cancels the request. The two
    // flags are not set together, as each start disables the other's button.
    if (m_searching)
        doSearch();
    else if (m_exporting)
        doExport();
    emit sigClosedTextSearch();
    QDialog::closeEvent(event);
}
