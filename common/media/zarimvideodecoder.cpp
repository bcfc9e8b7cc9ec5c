/*
 * Turns coded H.264 and JPEG frames into pictures in the one output layout chosen at construction.
 * decodeFrame() checks the header, reopens the codec when size or coding changed, and hands the
 * data to decodeLocked(), which sends a packet and passes each decoded picture through
 * deliverLocked() to a layout-specific writer; JPEG for RGB output goes to Qt instead. The
 * finished picture sits in m_picture or m_image, which readers get as shared copies, while m_last
 * keeps the raw frame for snapshot(). Methods ending in Locked expect m_mutex held; opening and
 * closing also need g_decoderMutex, taken first.
 */
#include "common/media/zarimvideodecoder.h"

#include "common/log/logratelimit.h"
#include "platform/log/tracelog.h"
#include "common/media/avlogroute.h"
#include "common/media/zarimscalecontext.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>

#include <cstring>
#include <mutex>

const AVCodec *g_decoders[2] = {nullptr, nullptr};
// Serialises opening and closing over all decoder objects. It is taken before an object's own
// m_mutex; the reverse order in one place could deadlock with close().
QMutex g_decoderMutex;

void zarimInitDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        AvLogRoute::install();
        g_decoders[ZARIM_VIDEO_TYPE_H264] = avcodec_find_decoder(AV_CODEC_ID_H264);
        g_decoders[ZARIM_VIDEO_TYPE_JPEG] = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    });
}

namespace {

// Per-frame complaints go through the program's log limit (keyed by the
// decoder and the message), so a hostile or odd stream cannot flood the log.
constexpr char kDecodeErrorLog[] = "Error while decoding frame! len ";
constexpr char kNoPictureLog[] = "frameFinished false channel ";
constexpr char kSizeErrorLog[] = "@@@@@@@@@@  decode size error @@@@@@@@";

bool admitLog(const void *decoder, const char *message, int *held)
{
    return LogRateLimit::shared().admit(decoder, message, held);
}

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

// A picture's planes as the conversion reads them. The field drop is the
// same planes with every line stride doubled and half the lines.
struct ZarimVideoDecoder::SourceView
{
    const uint8_t *data[4] = {};
    int linesize[4] = {};
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;

    static SourceView of(const AVFrame *frame, bool topField)
    {
        SourceView v;
        for (int i = 0; i < 4; ++i) {
            v.data[i] = frame->data[i];
            v.linesize[i] = topField ? frame->linesize[i] * 2 : frame->linesize[i];
        }
        v.width = frame->width;
        v.height = topField ? frame->height / 2 : frame->height;
        v.format = AVPixelFormat(frame->format);
        return v;
    }
};

ZarimVideoDecoder::ZarimVideoDecoder(Output output, int threadCount)
    : m_output(output), m_threadCount(threadCount < 1 ? 1 : threadCount)
{
    zarimInitDecoders();
}

ZarimVideoDecoder::~ZarimVideoDecoder()
{
    close();
}

// Expects the pointers to be null, as closeLocked() leaves them, since they are overwritten
// without being freed. After a failed allocation or open, closeLocked() releases whatever was
// made.
bool ZarimVideoDecoder::openLocked()
{
    const AVCodec *codec = g_decoders[m_videoType];
    if (!codec) {
        KY_WARN << "codec not found";
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_last = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_last || !m_packet) {
        KY_WARN << "cannot open codec: out of memory";
        closeLocked();
        return false;
    }
    // The picture size comes from the bit stream, not from the frame header:
    // a decoder told a wrong size up front refuses pictures it could decode.
    // Whatever the bit stream says, never more pixels than the largest picture we accept.
    m_context->max_pixels = int64_t(kMaxWidth) * kMaxHeight;
    // Units send no reordered frames: a picture must come out for each packet.
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_context->thread_count = m_threadCount;
    // Slice threads share the work within one picture. Frame threads would hold pictures back by
    // about a frame per extra thread, against the one picture per packet expected here.
    m_context->thread_type = m_threadCount > 1 ? FF_THREAD_SLICE : 0;
    const int rc = avcodec_open2(m_context, codec, nullptr);
    if (rc < 0) {
        KY_WARN << "cannot open codec" << avErrorText(rc);
        closeLocked();
        return false;
    }
    return true;
}

// The FFmpeg free calls accept null and reset the pointer they are given, so this can run twice or
// after a half-finished open.
void ZarimVideoDecoder::closeLocked()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_frame_free(&m_last);
    av_packet_free(&m_packet);
    av_buffer_unref(&m_packetBuffer);
    sws_freeContext(m_sws);
    // sws_freeContext() does not reset the pointer, and a stale one would be passed back later as
    // the cached context.
    m_sws = nullptr;
    m_pictureWidth = 0;
    m_outputHeight = 0;
    m_fieldDropped = false;
    clearPictureLocked();
}

void ZarimVideoDecoder::close()
{
    QMutexLocker decoders(&g_decoderMutex);
    QMutexLocker lock(&m_mutex);
    closeLocked();
    // Forget the size so that the next frame opens the decoder again.
    m_width = 0;
    m_height = 0;
}

void ZarimVideoDecoder::clearPictureLocked()
{
    // m_picture keeps its old bytes; only this flag tells a reader that they no longer count.
    // Filling m_image detaches it first, so copies handed out by image() keep their pixels.
    m_pictureCleared = true;
    if (!m_image.isNull())
        m_image.fill(Qt::black);
}

void ZarimVideoDecoder::clearPicture()
{
    QMutexLocker lock(&m_mutex);
    clearPictureLocked();
}

ZarimVideoDecoder::Result ZarimVideoDecoder::decodeFrame(const zarimFrameHeader &header, const uint8_t *data,
                                                         size_t length, int fieldDropSetting, int tileHeight)
{
    Result result;
    if (!header.isVideo()) {
        result.error = QStringLiteral("not a video frame (kind 0x%1)").arg(header.kind, 0, 16);
        return result;
    }
    if (!data || header.size > length) {
        result.error = QStringLiteral("frame announces %1 data bytes but carries %2").arg(header.size).arg(length);
        return result;
    }
    if (header.size == 0) {
        result.error = QStringLiteral("video frame without data");
        return result;
    }
    if (header.width == 0 || header.height == 0 || header.width > uint32_t(kMaxWidth)
        || header.height > uint32_t(kMaxHeight)) {
        result.error = QStringLiteral("picture size %1 x %2 out of range").arg(header.width).arg(header.height);
        return result;
    }

    const int type = header.isH264() ? ZARIM_VIDEO_TYPE_H264 : ZARIM_VIDEO_TYPE_JPEG;
    const int w = int(header.width);
    const int h = int(header.height);
    {
        // Only compared here, then released: reopening needs g_decoderMutex first, and taking it
        // while holding m_mutex would reverse the order used by close().
        QMutexLocker lock(&m_mutex);
        result.sizeChanged = w != m_width || h != m_height;
        result.codingChanged = type != m_videoType;
    }
    if (result.codingChanged)
        KY_LOG << (type == ZARIM_VIDEO_TYPE_H264 ? "video type changed : h264" : "video type changed : jpeg");

    if (result.sizeChanged || result.codingChanged) {
        // Reopen under the process-wide lock first, then our own.
        QMutexLocker decoders(&g_decoderMutex);
        QMutexLocker lock(&m_mutex);
        closeLocked();
        m_videoType = type;
        m_width = w;
        m_height = h;
        if (m_output == Output::Rgb888)
            m_image = QImage(w, h, QImage::Format_RGB888);
        if (!m_image.isNull())
            m_image.fill(Qt::black);
        // A new H.264 context has no reference pictures, so decoding restarts at a key frame.
        m_keyFrameSeen = false;
        // A failed open is remembered: later frames that need FFmpeg return NoDecoder without
        // another try until the size or coding changes or close() is called.
        m_decoderFailed = !openLocked();
    }

    QMutexLocker lock(&m_mutex);
    Result decoded = decodeLocked(header, data, header.size, fieldDropSetting, tileHeight);
    decoded.sizeChanged = result.sizeChanged;
    decoded.codingChanged = result.codingChanged;
    return decoded;
}

ZarimVideoDecoder::Result ZarimVideoDecoder::decodeLocked(const zarimFrameHeader &header, const uint8_t *data,
                                                          size_t size, int fieldDropSetting, int tileHeight)
{
    Result result;
    // JPEG pictures stand alone and skip this wait. For H.264 the flag is set on the key frame
    // before it is decoded, and withdrawn below if a packet is refused or gives no picture.
    if (m_videoType == ZARIM_VIDEO_TYPE_H264 && !m_keyFrameSeen) {
        if (!header.isKey()) {
            result.status = Status::WaitingForKey;
            return result;
        }
        m_keyFrameSeen = true;
    }
    // A self-painting tile loads JPEG pictures without FFmpeg.
    if (m_output == Output::Rgb888 && m_videoType == ZARIM_VIDEO_TYPE_JPEG)
        return loadJpegLocked(data, size);

    if (m_decoderFailed || !m_context) {
        result.status = Status::NoDecoder;
        result.error = QStringLiteral("no decoder for this stream");
        return result;
    }

    m_byteCounter += int(size);
    if (!fillPacketLocked(data, size)) {
        result.status = Status::DecodeError;
        result.error = QStringLiteral("no memory for a frame of %1 bytes").arg(size);
        return result;
    }
    if (header.isKey())
        m_packet->flags |= AV_PKT_FLAG_KEY;

    int rc = avcodec_send_packet(m_context, m_packet);
    // The decoder holds its own reference to the buffer if it still needs the bytes, so ours can
    // go at once, on success and failure alike.
    av_packet_unref(m_packet);
    int held = 0;
    // EAGAIN means finished pictures must be taken out first, which the loop below does, so it is
    // not counted as an error.
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        if (admitLog(this, kDecodeErrorLog, &held))
            KY_WARN << kDecodeErrorLog << rc << " frameFinished " << 0 << qUtf8Printable(LogRateLimit::heldText(held));
        result.status = Status::DecodeError;
        result.error = QStringLiteral("decoder refused the frame: %1").arg(avErrorText(rc));
        // Following pictures may build on the lost one, so wait for the next key frame.
        if (m_videoType == ZARIM_VIDEO_TYPE_H264)
            m_keyFrameSeen = false;
        return result;
    }

    bool delivered = false;
    // One packet can yield several pictures or none. EAGAIN ends the normal case; each delivered
    // picture replaces the one before, so the last one stays.
    for (;;) {
        rc = avcodec_receive_frame(m_context, m_frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            if (admitLog(this, kDecodeErrorLog, &held))
                KY_WARN << kDecodeErrorLog << rc << " frameFinished " << int(delivered)
                        << qUtf8Printable(LogRateLimit::heldText(held));
            result.status = delivered ? Status::Picture : Status::DecodeError;
            result.error = QStringLiteral("decoding failed: %1").arg(avErrorText(rc));
            return result;
        }
        if (deliverLocked(header, fieldDropSetting, tileHeight))
            delivered = true;
        av_frame_unref(m_frame);
    }

    if (!delivered) {
        if (m_videoType == ZARIM_VIDEO_TYPE_H264) {
            m_keyFrameSeen = false;
            if (admitLog(this, kNoPictureLog, &held))
                KY_LOG << kNoPictureLog << header.channel << qUtf8Printable(LogRateLimit::heldText(held));
        }
        result.status = Status::NoPicture;
        return result;
    }
    result.status = Status::Picture;
    return result;
}

bool ZarimVideoDecoder::fillPacketLocked(const uint8_t *data, size_t size)
{
    const size_t needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
    // The buffer is reused only when large enough and no longer referenced by the decoder. With
    // needed at 1000 and no buffer, 1500 bytes are allocated; if those are still referenced next
    // time, a new buffer of 1500 replaces them rather than overwriting data in use.
    if (!m_packetBuffer || m_packetBuffer->size < needed || !av_buffer_is_writable(m_packetBuffer)) {
        // Room for somewhat larger pictures, so a growing stream does not
        // allocate at every frame.
        const size_t capacity = m_packetBuffer && m_packetBuffer->size >= needed ? m_packetBuffer->size
                                                                                 : needed + needed / 2;
        av_buffer_unref(&m_packetBuffer);
        m_packetBuffer = av_buffer_alloc(capacity);
        if (!m_packetBuffer)
            return false;
    }
    std::memcpy(m_packetBuffer->data, data, size);
    // FFmpeg's bit readers may read past the end of the data; zeros there keep them from running
    // on into old bytes left in the reused buffer.
    std::memset(m_packetBuffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->buf = av_buffer_ref(m_packetBuffer);
    if (!m_packet->buf)
        return false;
    m_packet->data = m_packetBuffer->data;
    m_packet->size = int(size);
    return true;
}

ZarimVideoDecoder::Result ZarimVideoDecoder::loadJpegLocked(const uint8_t *data, size_t size)
{
    Result result;
    m_byteCounter += int(size);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPG");
    // The picture's own size is read from its header before anything is allocated.
    const QSize pictureSize = reader.size();
    if (!pictureSize.isValid() || pictureSize.width() > kMaxWidth || pictureSize.height() > kMaxHeight) {
        result.status = pictureSize.isValid() ? Status::Rejected : Status::DecodeError;
        result.error = pictureSize.isValid()
            ? QStringLiteral("JPEG picture %1 x %2 out of range").arg(pictureSize.width()).arg(pictureSize.height())
            : QStringLiteral("JPEG picture unreadable");
        return result;
    }
    QImage loaded;
    if (!reader.read(&loaded)) {
        result.status = Status::DecodeError;
        result.error = QStringLiteral("JPEG picture unreadable: %1").arg(reader.errorString());
        return result;
    }
    m_image = loaded.convertToFormat(QImage::Format_RGB888);
    // m_outputHeight stays 0 on this path, which is how snapshot() knows to use m_image. The width
    // is the JPEG's own and can differ from the header's.
    m_pictureWidth = m_image.width();
    m_pictureCleared = false;
    ++m_pictureCounter;
    result.status = Status::Picture;
    return result;
}

bool ZarimVideoDecoder::deliverLocked(const zarimFrameHeader &header, int fieldDropSetting, int tileHeight)
{
    const int decodedWidth = m_frame->width;
    const int decodedHeight = m_frame->height;
    if (decodedWidth <= 0 || decodedHeight <= 0 || decodedWidth > kMaxWidth || decodedHeight > kMaxHeight)
        return false;
    // A size that differs from the header but is within limits is only logged; the decoded size is
    // used from here on.
    if (decodedWidth != m_width || decodedHeight != m_height) {
        int held = 0;
        if (admitLog(this, kSizeErrorLog, &held)) {
            KY_WARN << kSizeErrorLog << qUtf8Printable(LogRateLimit::heldText(held));
            KY_WARN << "frame size width " << header.width << " height " << header.height;
            KY_WARN << "decoded size width " << decodedWidth << " height " << decodedHeight;
        }
    }

    // A negative setting keeps all lines, 1 drops a field, and 0 drops one only if the picture is
    // taller than its tile: if 576 lines reach kFieldDropMinLines, they become 288 in a 400-line
    // tile and stay 576 in a 600-line one. Pictures below that minimum are left whole whatever the
    // setting.
    const bool dropField = fieldDropSetting >= 0 && decodedHeight >= kFieldDropMinLines
        && (fieldDropSetting == 1 || (fieldDropSetting == 0 && decodedHeight > tileHeight));
    const SourceView src = SourceView::of(m_frame, dropField);
    bool ok = false;
    switch (m_output) {
    case Output::I420: ok = deliverI420Locked(src); break;
    case Output::Rgb888: ok = deliverRgbLocked(src); break;
    case Output::Yuyv: ok = deliverYuyvLocked(src); break;
    }
    if (!ok)
        return false;

    m_pictureWidth = decodedWidth;
    m_outputHeight = src.height;
    m_fieldDropped = dropField;
    m_pictureCleared = false;
    ++m_pictureCounter;
    // Keep the decoded picture for the snapshot.
    av_frame_unref(m_last);
    // Moving hands over the references without copying pixels. m_last had to be emptied first, as
    // the move overwrites it without freeing.
    av_frame_move_ref(m_last, m_frame);
    return true;
}

// Readers hold shared copies from picture(), so a buffer is written only when this object is its
// sole holder. If a reader still has the current one, the spare takes its place; if that is held
// too or has another size, a new one is allocated and the reader's copy lives on unchanged.
bool ZarimVideoDecoder::takeWritablePictureLocked(int size)
{
    if (m_picture.isDetached() && m_picture.size() == size)
        return true;
    std::swap(m_picture, m_sparePicture);
    if (!m_picture.isDetached() || m_picture.size() != size)
        m_picture = QByteArray(size, Qt::Uninitialized);
    return m_picture.size() == size;
}

bool ZarimVideoDecoder::takeWritableImageLocked(int width, int height)
{
    const auto fits = [width, height](const QImage &image) {
        return image.isDetached() && image.width() == width && image.height() == height
               && image.format() == QImage::Format_RGB888;
    };
    if (fits(m_image))
        return true;
    std::swap(m_image, m_spareImage);
    if (!fits(m_image))
        m_image = QImage(width, height, QImage::Format_RGB888);
    return !m_image.isNull();
}

bool ZarimVideoDecoder::deliverI420Locked(const SourceView &src)
{
    // Alignment 1 packs the planes without row padding: 704 x 576 gives 405504 bytes of Y and
    // 101376 each of U and V, 608256 in all.
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, src.width, src.height, 1);
    if (size <= 0)
        return false;
    if (!takeWritablePictureLocked(size))
        return false;
    uint8_t *dst[4] = {};
    int dstLinesize[4] = {};
    av_image_fill_arrays(dst, dstLinesize, reinterpret_cast<uint8_t *>(m_picture.data()), AV_PIX_FMT_YUV420P,
                         src.width, src.height, 1);

    if (src.format == AV_PIX_FMT_YUV420P) {
        // The common case: copy the planes, no conversion.
        const uint8_t *planes[4] = {src.data[0], src.data[1], src.data[2], src.data[3]};
        av_image_copy(dst, dstLinesize, planes, src.linesize, AV_PIX_FMT_YUV420P, src.width, src.height);
        return true;
    }
    // Other layouts (MJPEG's full-range 4:2:2 above all) are converted.
    m_sws = zarimScaleContext(m_sws, src.width, src.height, src.format, src.width, src.height, AV_PIX_FMT_YUV420P);
    if (!m_sws) {
        KY_WARN << "Cannot initialize the conversion context!";
        return false;
    }
    sws_scale(m_sws, src.data, src.linesize, 0, src.height, dst, dstLinesize);
    return true;
}

bool ZarimVideoDecoder::deliverRgbLocked(const SourceView &src)
{
    m_sws = zarimScaleContext(m_sws, src.width, src.height, src.format, src.width, src.height, AV_PIX_FMT_RGB24);
    if (!m_sws) {
        KY_WARN << "Cannot initialize the conversion context!";
        return false;
    }
    if (!takeWritableImageLocked(src.width, src.height))
        return false;
    uint8_t *dst[4] = {m_image.bits(), nullptr, nullptr, nullptr};
    // QImage pads rows to 4 bytes: 10 pixels take 30 bytes but the stride is 32, so it must come
    // from the image.
    int dstLinesize[4] = {int(m_image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_sws, src.data, src.linesize, 0, src.height, dst, dstLinesize);
    return true;
}

bool ZarimVideoDecoder::deliverYuyvLocked(const SourceView &src)
{
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUYV422, src.width, src.height, 1);
    if (size <= 0)
        return false;
    m_sws = zarimScaleContext(m_sws, src.width, src.height, src.format, src.width, src.height, AV_PIX_FMT_YUYV422);
    if (!m_sws) {
        KY_WARN << "Cannot initialize the conversion context!";
        return false;
    }
    // Asked for after the context, so that a failed context does not swap the current picture
    // away.
    if (!takeWritablePictureLocked(size))
        return false;
    uint8_t *dst[4] = {};
    int dstLinesize[4] = {};
    av_image_fill_arrays(dst, dstLinesize, reinterpret_cast<uint8_t *>(m_picture.data()), AV_PIX_FMT_YUYV422,
                         src.width, src.height, 1);
    sws_scale(m_sws, src.data, src.linesize, 0, src.height, dst, dstLinesize);
    return true;
}

// The target is written only on success. The lock is held through the conversion, since m_last's
// planes are read directly, so decoding waits meanwhile.
bool ZarimVideoDecoder::snapshot(QImage *out) const
{
    if (!out)
        return false;
    QMutexLocker lock(&m_mutex);
    if (!m_last || !m_last->data[0] || m_outputHeight == 0) {
        // Nothing decoded by FFmpeg: a self-painting JPEG picture, if any.
        if (m_image.isNull() || m_pictureCleared)
            return false;
        *out = m_image.copy();
        return true;
    }
    const SourceView src = SourceView::of(m_last, m_fieldDropped);
    const int fullHeight = m_last->height;
    QImage image(src.width, fullHeight, QImage::Format_RGB888);
    if (image.isNull())
        return false;
    // A context of its own, as m_sws is kept for the running conversion. After a field drop, 288
    // kept lines are stretched back to 576, giving the snapshot the picture's full height.
    SwsContext *sws = zarimScaleContext(nullptr, src.width, src.height, src.format, src.width, fullHeight,
                                        AV_PIX_FMT_RGB24);
    if (!sws) {
        KY_WARN << "Cannot initialize the conversion context!";
        return false;
    }
    uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstLinesize[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, src.data, src.linesize, 0, src.height, dst, dstLinesize);
    sws_freeContext(sws);
    *out = image;
    return true;
}

// The returned array shares m_picture's buffer; as long as the caller keeps it,
// takeWritablePictureLocked() makes the decoder write elsewhere.
QByteArray ZarimVideoDecoder::picture() const
{
    QMutexLocker lock(&m_mutex);
    return m_picture;
}

// Shared in the same way; null when the output is not Rgb888.
QImage ZarimVideoDecoder::image() const
{
    QMutexLocker lock(&m_mutex);
    return m_image;
}

// Each getter locks for itself, so values from two calls can belong to different pictures if a
// frame is decoded in between.
int ZarimVideoDecoder::pictureWidth() const
{
    QMutexLocker lock(&m_mutex);
    return m_pictureWidth;
}

// Lines in the delivered picture, half the decoded height after a field drop; 0 after close() and
// for JPEG pictures loaded through Qt.
int ZarimVideoDecoder::outputHeight() const
{
    QMutexLocker lock(&m_mutex);
    return m_outputHeight;
}

bool ZarimVideoDecoder::fieldDropped() const
{
    QMutexLocker lock(&m_mutex);
    return m_fieldDropped;
}

bool ZarimVideoDecoder::pictureCleared() const
{
    QMutexLocker lock(&m_mutex);
    return m_pictureCleared;
}

// The size announced by the frame headers, which the decoded size can differ from; 0 after
// close().
int ZarimVideoDecoder::width() const
{
    QMutexLocker lock(&m_mutex);
    return m_width;
}

int ZarimVideoDecoder::height() const
{
    QMutexLocker lock(&m_mutex);
    return m_height;
}

// Unlike the size, the type survives close().
int ZarimVideoDecoder::videoType() const
{
    QMutexLocker lock(&m_mutex);
    return m_videoType;
}
