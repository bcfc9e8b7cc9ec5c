#pragma once

#include "common/media/zarimframeheader.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Index into g_decoders: the coding of a video frame.
enum ZarimVideoType { ZARIM_VIDEO_TYPE_H264 = 0, ZARIM_VIDEO_TYPE_JPEG = 1 };

// The decoder descriptions shared by every view (H.264, MJPEG), looked up once
// per process by zarimInitDecoders(), and the lock that serialises opening and
// closing FFmpeg decoders in all views. Lock order: g_decoderMutex before any
// view's own lock.
extern const AVCodec *g_decoders[2];
extern QMutex g_decoderMutex;
// Fills g_decoders; safe to call from any thread, any number of times.
void zarimInitDecoders();

// The video half of a stream view: accepts media frames, reopens the decoder
// when the coding or the announced size changes, waits for an H.264 key frame,
// decodes with libavcodec (one picture per packet), applies the field drop
// and delivers either a packed I420 picture (for the rendering library) or an
// RGB888 QImage (for a self-painting tile). It also makes the snapshot.
//
// The stream view owns one; its thread calls decodeFrame() and the tile reads
// the picture and the snapshot from other threads. All state is guarded by the
// decoder's own lock, taken after g_decoderMutex; callers must not hold either.
class ZarimVideoDecoder
{
public:
    enum class Output {
        I420,   // planar YUV 4:2:0, rows without padding: Y, then U, then V
        Rgb888, // QImage::Format_RGB888
        Yuyv,   // packed YUV 4:2:2 (YUY2), for packed rendering surfaces
    };
    enum class Status {
        Picture,       // a new picture is ready: the view emits updateVideo(true)
        NoPicture,     // decoded without a picture; H.264 now waits for a key frame
        WaitingForKey, // H.264 frame dropped before the first key frame
        Rejected,      // the frame itself is unusable (not video, size out of range, short data)
        NoDecoder,     // the decoder could not be opened for this coding and size
        DecodeError,   // the decoder refused the data
    };
    struct Result
    {
        Status status = Status::Rejected;
        bool sizeChanged = false;   // the view emits updateSize(width(), height())
        bool codingChanged = false; // H.264 <-> JPEG
        QString error;
        bool hasPicture() const { return status == Status::Picture; }
    };

    // Pictures wider or taller than this are refused before anything is allocated.
    static constexpr int kMaxWidth = 4096;
    static constexpr int kMaxHeight = 4096;
    // Pictures of at least this many lines may be reduced to one field.
    static constexpr int kFieldDropMinLines = 400;
    // Field drop setting meaning "no site copy": never drop.
    static constexpr int kNoFieldDropSetting = -1;

    // threadCount 1 decodes on the caller's thread; more use slice threads,
    // which still give one picture per packet.
    explicit ZarimVideoDecoder(Output output = Output::I420, int threadCount = 1);
    ~ZarimVideoDecoder();
    ZarimVideoDecoder(const ZarimVideoDecoder &) = delete;
    ZarimVideoDecoder &operator=(const ZarimVideoDecoder &) = delete;

    // One video frame: header in host order and its data (at least header.size
    // bytes; only header.size are used). fieldDropSetting is the channel's
    // deinterlace byte of the site copy (0 or 1, kNoFieldDropSetting without a
    // copy) and tileHeight the tile's height in pixels.
    Result decodeFrame(const zarimFrameHeader &header, const uint8_t *data, size_t length,
                       int fieldDropSetting = kNoFieldDropSetting, int tileHeight = 0);
    Result decodeFrame(const ZarimMediaFrame &frame, int fieldDropSetting = kNoFieldDropSetting, int tileHeight = 0)
    {
        return decodeFrame(frame.header, reinterpret_cast<const uint8_t *>(frame.data.constData()),
                           size_t(frame.data.size()), fieldDropSetting, tileHeight);
    }

    // Closes the decoder and clears the picture; the next frame opens it again.
    void close();
    // No picture to show: the tile draws black (a self-painting image turns black).
    void clearPicture();
    // Snapshot of the last picture in RGB888 at full decoded height (a
    // field-dropped picture is stretched back); false when there is none.
    bool snapshot(QImage *out) const;

    // The last picture, as an owned (implicitly shared) copy.
    QByteArray picture() const;       // I420 or YUYV output
    QImage image() const;             // Rgb888 output
    int pictureWidth() const;         // width of the last picture
    int outputHeight() const;         // its height: half the decoded height after a field drop
    bool fieldDropped() const;
    bool pictureCleared() const;
    int width() const;                // size announced by the last accepted header
    int height() const;
    int videoType() const;            // ZarimVideoType
    Output output() const { return m_output; }

    // Read by the tile once a second for its rate display; reset by playback.
    int pictureCounter() const { return m_pictureCounter.load(); }
    int byteCounter() const { return m_byteCounter.load(); }
    void resetCounters()
    {
        m_pictureCounter = 0;
        m_byteCounter = 0;
    }

private:
    struct SourceView;

    bool openLocked();
    void closeLocked();
    void clearPictureLocked();
    Result decodeLocked(const zarimFrameHeader &header, const uint8_t *data, size_t size,
                        int fieldDropSetting, int tileHeight);
    Result loadJpegLocked(const uint8_t *data, size_t size);
    bool deliverLocked(const zarimFrameHeader &header, int fieldDropSetting, int tileHeight);
    bool deliverI420Locked(const SourceView &src);
    bool deliverRgbLocked(const SourceView &src);
    bool deliverYuyvLocked(const SourceView &src);
    bool fillPacketLocked(const uint8_t *data, size_t size);
    bool takeWritablePictureLocked(int size);
    bool takeWritableImageLocked(int width, int height);

    const Output m_output;
    const int m_threadCount;

    mutable QMutex m_mutex;
    AVCodecContext *m_context = nullptr;
    AVFrame *m_frame = nullptr;     // receives the decoder's pictures
    AVFrame *m_last = nullptr;      // reference to the last picture delivered
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;    // cached output conversion
    // The frame data with the decoder's zero padding, handed to the decoder
    // by reference (it copies a packet it cannot reference) and reused as
    // soon as the decoder lets go of it.
    AVBufferRef *m_packetBuffer = nullptr;

    int m_videoType = ZARIM_VIDEO_TYPE_H264;
    int m_width = 0;
    int m_height = 0;
    bool m_keyFrameSeen = false;
    bool m_decoderFailed = false;
    // The last picture; readers hold implicitly shared copies of it. The next
    // picture goes to whichever of the two buffers no reader holds, so a
    // picture is never copied to make room for the next.
    QByteArray m_picture;
    QByteArray m_sparePicture;
    QImage m_image;
    QImage m_spareImage;
    int m_pictureWidth = 0;
    int m_outputHeight = 0;
    bool m_fieldDropped = false;
    bool m_pictureCleared = true;

    std::atomic<int> m_pictureCounter{0};
    std::atomic<int> m_byteCounter{0};
};
