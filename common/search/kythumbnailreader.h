#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>

// Status of a thumbnail reply as the reader and its owner share it.
enum {
    KY_PREVIEW_STATE_HEADER = 0,   // set by the owner with a new request: the reply head is awaited
    KY_PREVIEW_STATE_BOUNDARY = 1, // a part boundary is awaited (also after each picture)
    KY_PREVIEW_STATE_FILENAME = 2, // the part's "filename=" header is awaited
    KY_PREVIEW_STATE_LENGTH = 3,   // the part's "Content-Length: " header is awaited
    KY_PREVIEW_STATE_JPEG = 4,     // picture bytes are arriving
    KY_PREVIEW_STATE_DONE = 5      // the reply is complete or was refused; more bytes are ignored
};

// Finds one literal marker in a byte stream fed one byte at a time, so a
// marker split between two received blocks is still found.
class KYMarkerMatch
{
public:
    static constexpr int kMaxLength = 16;
    explicit KYMarkerMatch(const char *marker);
    // True when this byte completes the marker.
    bool feed(char byte);
    void reset() { m_matched = 0; }
    int matched() const { return m_matched; }

private:
    const char *m_marker;
    int m_length;
    int m_matched = 0;
    int m_fallback[kMaxLength] = {};
};

// The reader of a unit's multipart thumbnail reply: the reply head names a
// boundary "=thumbnail<id>", each part starts with "--thumbnail<id>", names
// the picture's time in "filename=..._<time>[.dst].jpg", announces its size
// in "Content-Length: ", and carries the JPEG followed by CR LF; the reply
// ends with "--thumbnail<id>--". A head with "Bad Request" is a refusal.
//
// Blocks are handed in as recv() returned them. Everything the reader looks
// for (markers, the id, header lines, the CR LF after a picture) may be split
// between blocks at any byte: the reader keeps its place, so the pictures,
// their times and the status sequence do not depend on how the reply was cut.
// Only the status is shared with another thread (its owner sets 0 with each
// request and its watchdog reads it); everything else belongs to the thread
// that parses.
class KYThumbnailReader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLineCapacity = 128; // a part-header line beyond this is cut

    // maxPictureBytes: the largest Content-Length taken (the connection's buffer).
    explicit KYThumbnailReader(int maxPictureBytes, QObject *parent = nullptr);

    // One received block (size >= 1).
    void parse(const char *data, int size);

    int status() const { return m_status.load(); }
    // The owner's hand-over of a new request (0); any thread.
    void setStatus(int status) { m_status.store(status); }
    // Pictures taken from one reply; the rest are read past and logged. 0: no limit.
    void setPictureLimit(int count) { m_pictureLimit = count; }
    int pictureLimit() const { return m_pictureLimit; }

    // The time text of a file name (after its "_", before ".jpg"): year at 0,
    // month at 5, day at 8, hour at 11, minute at 14, second at 17. A field that
    // is not a number gives an invalid time. The fields are the unit's wall
    // clock, kept with UTC offset 0.
    static QDateTime pictureTime(const QString &timeText);

signals:
    // Seconds the owner's no-progress wait is to run; 0 stops it.
    void sigSetWaitTimer(int seconds);
    void sigChangeStatePreview(int state);
    // One finished picture, its time and daylight-saving mark.
    void sigGetJpeg(const QByteArray &jpeg, const QDateTime &time, bool dst);

private:
    enum class Phase {
        Head,          // looking for "=thumbnail" or "Bad Request"
        HeadId,        // the 10 bytes of the boundary id
        Boundary,      // looking for "--thumbnail"
        BoundaryId,    // the 10 bytes after it
        BoundaryTail,  // "--" after the id ends the reply
        FileName,      // looking for "filename="
        FileNameLine,  // the rest of that header line
        Header,        // part-header lines up to "Content-Length: "
        Picture,       // picture bytes
        PictureEnd,    // the CR LF after the picture
        Done
    };

    void startReply();
    void setStatusAndTell(int status);
    const char *scanHead(const char *p, const char *end);
    // Adds bytes to m_pending until it holds `count`; true once it does.
    bool collect(const char *&p, const char *end, int count);
    const char *takeId(const char *p, const char *end);
    const char *scanBoundary(const char *p, const char *end);
    const char *takeBoundaryId(const char *p, const char *end);
    const char *checkBoundaryTail(const char *p, const char *end);
    const char *scanFileName(const char *p, const char *end);
    const char *takeFileNameLine(const char *p, const char *end);
    const char *takeHeaderLine(const char *p, const char *end);
    const char *takePicture(const char *p, const char *end);
    const char *checkPictureEnd(const char *p, const char *end);
    void fileNameLineEnded();
    void headerLineEnded();
    // A whole line that starts with "--thumbnail": the next part or the end.
    void boundaryLine(const QByteArray &line);
    // The boundary id just read: the next part begins, or a stray id is skipped.
    bool acceptBoundaryId(const QByteArray &id);
    void finishReply();
    void takeContentLength(qint64 value, const QByteArray &line);
    void deliverPicture(bool withLineEnd, const char *endBytes);
    void copyImage();
    void finishBlock(int size, int statusAtStart, bool boundarySeen);

    std::atomic<int> m_status{KY_PREVIEW_STATE_DONE};
    Phase m_phase = Phase::Done;
    const int m_maxPictureBytes;
    int m_pictureLimit = 0;
    int m_pictures = 0;      // pictures delivered from this reply

    KYMarkerMatch m_thumbnailMark{"=thumbnail"};
    KYMarkerMatch m_badRequestMark{"Bad Request"};
    KYMarkerMatch m_boundaryMark{"--thumbnail"};
    KYMarkerMatch m_fileNameMark{"filename="};
    QByteArray m_pending;    // id bytes, boundary tail, the file-name line
    bool m_skipLf = false;   // a line ended with CR: an LF right after belongs to it
    bool m_boundarySeen = false;
    int m_blockSize = 0;     // of the block being parsed (for the log)

    char m_lineBuf[kLineCapacity] = {};
    int m_lineLen = 0;
    bool m_lineCut = false;  // the line ran past its capacity

    int m_jpegCount = 0;     // pictures begun in this reply (for the log)
    QString m_currentId;
    QString m_fileName;
    bool m_dst = false;
    QByteArray m_jpegBuf;    // zero-filled at its announced size
    int m_rcvTotalSize = 0;
    int m_jpegSize = 0;
    int m_endBytes = 0;      // bytes of the CR LF after the picture seen so far
};
