/*
 * Reads a multipart thumbnail reply as a state machine that can pause at any byte. parse() hands
 * the rest of a block to the current phase's step, which returns where it stopped and may change
 * the phase. After the head and its id come boundary, id, file name, header and picture, then the
 * boundary again, until the reply ends. Half-matched markers, partial ids, lines and pictures wait
 * in members for the next block. The owner must set the status to 0 before a reply is read; later
 * changes are told by signal.
 */
#include "common/search/kythumbnailreader.h"

#include "platform/log/tracelog.h"

#include <cstring>
#include <limits>

namespace {

constexpr int kIdLength = 10;                 // characters of the boundary id
constexpr char kBoundary[] = "--thumbnail";   // a part starts with it, then the id
constexpr int kBoundaryLength = sizeof kBoundary - 1;
constexpr char kContentLength[] = "Content-Length: ";
constexpr int kContentLengthLength = sizeof kContentLength - 1;
constexpr int kHeadWaitSeconds = 10;          // no reply head yet
constexpr int kReplyWaitSeconds = 15;         // a reply under way waits for more bytes

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Decimal value as the units write it: leading blanks and a sign allowed,
// reading stops at the first non-digit; saturates instead of overflowing.
qint64 leadingNumber(const char *text, int length)
{
    int i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    qint64 value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops once the int maximum is reached: 99999999999 ends as 9999999999, which fits
        // 64 bits and is still above any int limit, so takeContentLength() refuses it.
        if (value < std::numeric_limits<int>::max())
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// One field of a file name's time text; false when it is not a number.
bool timeField(const QString &text, int from, int length, int *value)
{
    bool ok = false;
    *value = text.mid(from, length).toInt(&ok, 10);
    return ok;
}

} // namespace

// Keeps the pointer, not a copy: the marker text must outlive the matcher, as a string literal
// does.
KYMarkerMatch::KYMarkerMatch(const char *marker)
    : m_marker(marker), m_length(int(std::strlen(marker)))
{
    Q_ASSERT(m_length > 0 && m_length <= kMaxLength);
    // Longest proper prefix that is also a suffix, for every prefix length.
    int k = 0;
    for (int i = 1; i < m_length; ++i) {
        while (k > 0 && m_marker[i] != m_marker[k])
            k = m_fallback[k - 1];
        if (m_marker[i] == m_marker[k])
            ++k;
        m_fallback[i] = k;
    }
}

bool KYMarkerMatch::feed(char byte)
{
    // After a mismatch the longest prefix that still matches is kept instead of starting over. For
    // "--thumbnail" and the input "---thumbnail", the third "-" drops the count from 2 to 1 and
    // brings it back to 2, so the marker is still found.
    while (m_matched > 0 && m_marker[m_matched] != byte)
        m_matched = m_fallback[m_matched - 1];
    if (m_marker[m_matched] == byte)
        ++m_matched;
    if (m_matched < m_length)
        return false;
    m_matched = 0;
    return true;
}

KYThumbnailReader::KYThumbnailReader(int maxPictureBytes, QObject *parent)
    : QObject(parent), m_maxPictureBytes(maxPictureBytes)
{
}

QDateTime KYThumbnailReader::pictureTime(const QString &timeText)
{
    int year, month, day, hour, minute, second;
    // A field that is no number makes the time unknown (an hour of 0 would
    // be a valid, wrong time).
    if (!timeField(timeText, 0, 4, &year) || !timeField(timeText, 5, 2, &month) || !timeField(timeText, 8, 2, &day)
        || !timeField(timeText, 11, 2, &hour) || !timeField(timeText, 14, 2, &minute)
        || !timeField(timeText, 17, 2, &second))
        return QDateTime();
    // Separators are not checked, and text from position 19 on, such as ".dst", is ignored:
    // "2024-03-05-14-07-09.dst" gives 14:07:09 on 5 March 2024.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Clears what an earlier reply left, so half a marker or line cannot run into the new one. m_dst
// needs no reset, since fileNameLineEnded() sets it before a picture can begin; the picture limit
// belongs to the owner and stays.
void KYThumbnailReader::startReply()
{
    m_phase = Phase::Head;
    m_thumbnailMark.reset();
    m_badRequestMark.reset();
    m_boundaryMark.reset();
    m_fileNameMark.reset();
    m_pending.clear();
    m_skipLf = false;
    m_lineLen = 0;
    m_lineCut = false;
    m_jpegCount = 0;
    m_pictures = 0;
    m_currentId.clear();
    m_fileName.clear();
    m_jpegBuf.clear();
    m_rcvTotalSize = m_jpegSize = m_endBytes = 0;
}

void KYThumbnailReader::setStatusAndTell(int status)
{
    // Stored before the signal, so a directly connected slot that reads status() sees the new
    // value.
    m_status.store(status);
    emit sigChangeStatePreview(status);
}

void KYThumbnailReader::parse(const char *data, int size)
{
    // Stops the owner's wait even for a block that is then ignored; finishBlock() starts it again
    // while the reply is open.
    emit sigSetWaitTimer(0);
    const int statusAtStart = m_status.load();
    KY_LOG << "Preview Status:[" << statusAtStart << "] msg size:" << size;
    if (statusAtStart < KY_PREVIEW_STATE_HEADER || statusAtStart >= KY_PREVIEW_STATE_DONE || size <= 0)
        return;
    // The owner handed a new request over: a new reply begins.
    if (statusAtStart == KY_PREVIEW_STATE_HEADER && m_phase != Phase::Head && m_phase != Phase::HeadId)
        startReply();
    m_boundarySeen = false;
    m_blockSize = size;

    const char *p = data;
    const char *end = data + size;
    // Ends because a step that consumes nothing changes the phase. Bytes behind the end of the
    // reply in the same block are dropped.
    while (p < end && m_phase != Phase::Done) {
        // Done here and not in the line steps, as the LF may be the first byte of the next block.
        if (m_skipLf) {
            m_skipLf = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        switch (m_phase) {
        case Phase::Head: p = scanHead(p, end); break;
        case Phase::HeadId: p = takeId(p, end); break;
        case Phase::Boundary: p = scanBoundary(p, end); break;
        case Phase::BoundaryId: p = takeBoundaryId(p, end); break;
        case Phase::BoundaryTail: p = checkBoundaryTail(p, end); break;
        case Phase::FileName: p = scanFileName(p, end); break;
        case Phase::FileNameLine: p = takeFileNameLine(p, end); break;
        case Phase::Header: p = takeHeaderLine(p, end); break;
        case Phase::Picture: p = takePicture(p, end); break;
        case Phase::PictureEnd: p = checkPictureEnd(p, end); break;
        case Phase::Done: break;
        }
    }
    finishBlock(size, statusAtStart, m_boundarySeen);
}

const char *KYThumbnailReader::scanHead(const char *p, const char *end)
{
    for (; p < end; ++p) {
        // The two markers cannot overlap, so the first to end is the first to start.
        if (m_thumbnailMark.feed(*p)) {
            m_pending.clear();
            m_phase = Phase::HeadId;
            return p + 1;
        }
        if (m_badRequestMark.feed(*p)) {
            KY_LOG << "Find \"Bad Request\". msg size:" << m_blockSize;
            m_phase = Phase::Done;
            setStatusAndTell(KY_PREVIEW_STATE_DONE);
            return p + 1;
        }
    }
    return p;
}

bool KYThumbnailReader::collect(const char *&p, const char *end, int count)
{
    // An id split 4 + 6 adds 4 bytes and returns false, then 6 and returns true. m_pending must be
    // empty before the first call, and count the same on each resume.
    const int take = int(std::min<qptrdiff>(count - m_pending.size(), end - p));
    m_pending.append(p, take);
    p += take;
    return m_pending.size() == count;
}

const char *KYThumbnailReader::takeId(const char *p, const char *end)
{
    if (collect(p, end, kIdLength)) {
        m_currentId = QString::fromLatin1(m_pending);
        m_pending.clear();
        KY_LOG << "New Thumbnail id:" << m_currentId;
        m_phase = Phase::Boundary;
        m_boundaryMark.reset();
        setStatusAndTell(KY_PREVIEW_STATE_BOUNDARY);
    }
    return p;
}

const char *KYThumbnailReader::scanBoundary(const char *p, const char *end)
{
    for (; p < end; ++p) {
        if (m_boundaryMark.feed(*p)) {
            m_boundarySeen = true;
            m_pending.clear();
            m_phase = Phase::BoundaryId;
            return p + 1;
        }
    }
    return p;
}

const char *KYThumbnailReader::takeBoundaryId(const char *p, const char *end)
{
    if (collect(p, end, kIdLength)) {
        const QByteArray id = m_pending;
        m_pending.clear();
        m_phase = acceptBoundaryId(id) ? Phase::BoundaryTail : Phase::Boundary;
    }
    return p;
}

bool KYThumbnailReader::acceptBoundaryId(const QByteArray &id)
{
    const QString received = QString::fromLatin1(id);
    KY_LOG << "--> Find Thumbnail id:" << received;
    if (received == m_currentId)
        return true;
    // A part of another reply: skipped, the search goes on after it.
    KY_WARN << "@ Mismatch CurrentId:" << m_currentId << "rcv id:" << received;
    m_boundaryMark.reset();
    return false;
}

const char *KYThumbnailReader::checkBoundaryTail(const char *p, const char *end)
{
    // A single "-" does not end the reply: with "-x" the dash is dropped and the file-name search
    // starts at x. One byte is judged per call, so the two dashes may come in different blocks.
    if (*p != '-') {
        // A part begins; this byte is looked at again by the file-name search.
        m_pending.clear();
        m_fileName.clear();
        m_fileNameMark.reset();
        m_phase = Phase::FileName;
        return p;
    }
    m_pending.append(*p);
    if (m_pending.size() == 2) {
        m_pending.clear();
        finishReply();
    }
    (void)end;
    return p + 1;
}

void KYThumbnailReader::finishReply()
{
    KY_LOG << "<-- Finished JPEG Downloading. Total JPEG:" << m_jpegCount;
    // Both marks are needed: the phase ends the loop in parse() and lets the next request call
    // startReply(), the status keeps further blocks out until the owner sets 0.
    m_phase = Phase::Done;
    setStatusAndTell(KY_PREVIEW_STATE_DONE);
}

const char *KYThumbnailReader::scanFileName(const char *p, const char *end)
{
    for (; p < end; ++p) {
        if (m_fileNameMark.feed(*p)) {
            m_pending.clear();
            m_phase = Phase::FileNameLine;
            return p + 1;
        }
    }
    return p;
}

const char *KYThumbnailReader::takeFileNameLine(const char *p, const char *end)
{
    for (; p < end; ++p) {
        if (isLineEnd(*p)) {
            m_skipLf = *p == '\r';
            fileNameLineEnded();
            return p + 1;
        }
        if (m_pending.size() < kLineCapacity)
            m_pending.append(*p);
    }
    return p;
}

void KYThumbnailReader::fileNameLineEnded()
{
    // The time text runs from the first "_" up to ".jpg"; ".dst" before
    // ".jpg" marks a daylight-saving picture (and stays in the text).
    const QByteArray line = m_pending;
    m_pending.clear();
    m_fileName.clear();
    const int underscore = line.indexOf('_');
    const int jpg = underscore < 0 ? -1 : line.indexOf(".jpg", underscore + 1);
    // A missing "_" or ".jpg" leaves jpg at -1 and "_.jpg" puts it at underscore + 1, so neither
    // passes. For "CH1_2024-03-05-14-07-09.dst.jpg" underscore is 3 and jpg 27, which takes the 23
    // characters between.
    if (jpg > underscore + 1) {
        m_fileName = QString::fromLatin1(line.mid(underscore + 1, jpg - underscore - 1));
        m_dst = m_fileName.endsWith(QLatin1String(".dst"));
        KY_LOG << "Find filename:" << m_fileName;
    }
    if (m_fileName.isEmpty()) {
        KY_WARN << "Not Found filename.";
        // Without a usable name the header step is not entered; the search goes on to the next
        // "filename=".
        m_fileNameMark.reset();
        m_phase = Phase::FileName;
        return;
    }
    std::memset(m_lineBuf, 0, sizeof m_lineBuf);
    m_lineLen = 0;
    m_lineCut = false;
    m_jpegSize = 0;
    m_phase = Phase::Header;
}

const char *KYThumbnailReader::takeHeaderLine(const char *p, const char *end)
{
    for (; p < end; ++p) {
        if (isLineEnd(*p)) {
            m_skipLf = *p == '\r';
            headerLineEnded();
            return p + 1;
        }
        if (m_lineLen < kLineCapacity)
            m_lineBuf[m_lineLen++] = *p;
        else
            m_lineCut = true;
    }
    return p;
}

void KYThumbnailReader::headerLineEnded()
{
    const QByteArray line(m_lineBuf, m_lineLen);
    const bool cut = m_lineCut;
    m_lineLen = 0;
    m_lineCut = false;
    // A blank line does not end the part header; the wait for a size goes on.
    if (line.isEmpty())
        return;
    // No marker search runs in this phase, so the whole line is tested: otherwise the next part's
    // size would be taken under this part's file name.
    if (line.startsWith(kBoundary)) {
        boundaryLine(line);
        return;
    }
    const int k = line.indexOf(kContentLength);
    if (k < 0)
        return;
    KY_LOG << "Get string of < Content-Length: > and msg size:" << line.size();
    // A cut line may have lost digits: its value is not read.
    const int from = k + kContentLengthLength;
    const qint64 value = cut ? 0 : leadingNumber(line.constData() + from, line.size() - from);
    if (!cut)
        KY_LOG << "Get Length:" << value << "digit num:" << line.size() - from;
    takeContentLength(value, line);
}

void KYThumbnailReader::boundaryLine(const QByteArray &line)
{
    // A part that never said its size is given up when the next one starts.
    KY_WARN << "@ Cannot get Content-Length";
    // The length test comes first so that acceptBoundaryId() gets a full id: 11 characters of
    // marker and 10 of id make 21, and the closing dashes of an end line stand at 21 and 22.
    if (line.size() < kBoundaryLength + kIdLength || !acceptBoundaryId(line.mid(kBoundaryLength, kIdLength))) {
        m_boundaryMark.reset();
        m_phase = Phase::Boundary;
        setStatusAndTell(KY_PREVIEW_STATE_BOUNDARY);
        return;
    }
    if (line.mid(kBoundaryLength + kIdLength, 2) == "--") {
        finishReply();
        return;
    }
    m_fileName.clear();
    m_fileNameMark.reset();
    m_phase = Phase::FileName;
    // As if the boundary search had found the part: finishBlock() turns BOUNDARY into FILENAME if
    // the block ends before the name.
    setStatusAndTell(KY_PREVIEW_STATE_BOUNDARY);
}

void KYThumbnailReader::takeContentLength(qint64 value, const QByteArray &line)
{
    // Nothing is allocated for a size the connection's buffer could not
    // hold, nor for a negative one; the part waits for a usable header line
    // or is given up at the next boundary.
    if (value <= 0 || value > m_maxPictureBytes) {
        KY_LOG << "Cannot get jpeg size, content buf:" << QString::fromLatin1(line);
        if (m_status.load() != KY_PREVIEW_STATE_LENGTH)
            setStatusAndTell(KY_PREVIEW_STATE_LENGTH);
        return;
    }
    m_jpegSize = int(value);
    KY_LOG << "JPEG Size of Content:" << m_jpegSize;
    // Zero-filled: bytes that never arrive are zero, never stale memory.
    m_jpegBuf = QByteArray(m_jpegSize, '\0');
    ++m_jpegCount;
    m_rcvTotalSize = 0;
    m_endBytes = 0;
    m_phase = Phase::Picture;
    setStatusAndTell(KY_PREVIEW_STATE_JPEG);
}

const char *KYThumbnailReader::takePicture(const char *p, const char *end)
{
    // Bounded by what is still missing, so the copy stays inside m_jpegBuf: with 600 of 1000 bytes
    // held and 700 in the block, 400 are taken and 300 go to the following phases.
    const int take = int(std::min<qptrdiff>(m_jpegSize - m_rcvTotalSize, end - p));
    std::memcpy(m_jpegBuf.data() + m_rcvTotalSize, p, size_t(take));
    m_rcvTotalSize += take;
    if (m_rcvTotalSize == m_jpegSize)
        m_phase = Phase::PictureEnd;
    return p + take;
}

const char *KYThumbnailReader::checkPictureEnd(const char *p, const char *end)
{
    (void)end;
    const char wanted = m_endBytes == 0 ? '\r' : '\n';
    if (*p != wanted) {
        // No CR LF after the picture: all its bytes are there, so it is
        // delivered; this byte is looked at again by the boundary search.
        const char seen[2] = {m_endBytes ? '\r' : *p, m_endBytes ? *p : '\0'};
        deliverPicture(false, seen);
        return p;
    }
    if (++m_endBytes == 2)
        deliverPicture(true, nullptr);
    return p + 1;
}

void KYThumbnailReader::deliverPicture(bool withLineEnd, const char *endBytes)
{
    if (withLineEnd) {
        copyImage();
        KY_LOG << "JPEG " << m_jpegCount << "Copy. Ending..." << "JPEG size:" << m_jpegSize
               << "rcv total size:" << m_rcvTotalSize;
    } else {
        KY_WARN << "@ Not found \"\\rn\"." << m_jpegCount << "JPEG Size:" << m_jpegSize << "Remained Size:" << 0
                << "end value:" << QByteArray(endBytes, 2).toHex();
        KY_WARN << "@ Abnormal JPEG download" << m_jpegCount << "JPEG Size:" << m_jpegSize;
        copyImage();
    }
    m_boundaryMark.reset();
    m_phase = Phase::Boundary;
    // Told after copyImage() has emitted the picture, so a receiver gets the picture before the
    // status that follows it.
    setStatusAndTell(KY_PREVIEW_STATE_BOUNDARY);
}

void KYThumbnailReader::copyImage()
{
    const QDateTime time = pictureTime(m_fileName);
    KY_LOG << "Copy image. size:" << m_jpegSize << time << "dst:" << (m_dst ? "true" : "false");
    // Only delivered pictures count. With a limit of 2 the third finds m_pictures at 2 and is
    // dropped, though its bytes were read in full, which keeps the reader in step with the stream.
    if (m_pictureLimit > 0 && m_pictures >= m_pictureLimit) {
        KY_WARN << "More pictures than asked for:" << m_pictures + 1 << "of" << m_pictureLimit << "dropped";
    } else {
        ++m_pictures;
        emit sigGetJpeg(m_jpegBuf, time, m_dst);
    }
    // Only the reader's hold is given up: QByteArray shares its data, so a copy kept by a receiver
    // stays intact.
    m_jpegBuf.clear();
    m_jpegSize = 0;
    m_fileName.clear();
}

// Runs once per parsed block, so the wait it starts measures the silence since the last block, not
// the length of the reply.
void KYThumbnailReader::finishBlock(int size, int statusAtStart, bool boundarySeen)
{
    switch (m_phase) {
    case Phase::Done:
        return;
    case Phase::Head:
        KY_LOG << "Cannot find \"=thumbnail\". msg size:" << size;
        emit sigSetWaitTimer(kHeadWaitSeconds);
        return;
    case Phase::HeadId:
        emit sigSetWaitTimer(kHeadWaitSeconds);
        return;
    case Phase::Boundary:
        if (!boundarySeen && statusAtStart == KY_PREVIEW_STATE_BOUNDARY)
            KY_WARN << "Unknown thumbnail CGI. Empty thumbnail ID";
        break;
    case Phase::BoundaryId:
    case Phase::BoundaryTail:
        break;
    case Phase::FileName:
    case Phase::FileNameLine:
        // FILENAME is told only when a block ends inside this step; a part whose header arrives
        // whole goes from BOUNDARY straight to JPEG.
        if (m_status.load() == KY_PREVIEW_STATE_BOUNDARY)
            setStatusAndTell(KY_PREVIEW_STATE_FILENAME);
        else if (statusAtStart == KY_PREVIEW_STATE_FILENAME && m_phase == Phase::FileName)
            KY_WARN << "Not Found filename.";
        break;
    case Phase::Header:
        if (m_status.load() != KY_PREVIEW_STATE_LENGTH)
            setStatusAndTell(KY_PREVIEW_STATE_LENGTH);
        break;
    case Phase::Picture:
        KY_LOG << "JPEG " << m_jpegCount << "Copy. Continuing... " << "JPEG size:" << m_jpegSize
               << "current size:" << m_rcvTotalSize << "remain size:" << m_jpegSize - m_rcvTotalSize;
        break;
    case Phase::PictureEnd:
        break;
    }
    // A reply under way: the owner waits for more, and gives up after a while.
    emit sigSetWaitTimer(kReplyWaitSeconds);
}
