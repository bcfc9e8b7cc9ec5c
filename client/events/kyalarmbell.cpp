/*
 * Turns a PCM wave file into an endless sound. The first play() reads and checks the file and
 * keeps the format and samples; a looping device over those samples then feeds an audio sink that
 * pulls from it. stop() tears down sink and device but keeps the samples, so a later play() starts
 * without reading the file again. The outcome of loading, good or bad, is remembered for the life
 * of the object.
 */
#include "client/events/kyalarmbell.h"

#include "platform/log/tracelog.h"
#include "common/wire/wirebytes.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>

namespace {

constexpr int kRiffHeader = 12;
constexpr int kChunkHeader = 8;
constexpr int kFormatBytes = 16;
constexpr uint16_t kPcmFormat = 1;
constexpr int kMaxChannels = 2;
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 192000;

// Serves the same samples over and over: the sink pulls as much as it wants.
class LoopingPcm : public QIODevice
{
public:
    LoopingPcm(const QByteArray &pcm, QObject *parent) : QIODevice(parent), m_pcm(pcm) {}

    // A loop has no position to seek to and no size, so the device has to be read as a stream.
    bool isSequential() const override { return true; }
    // Reports at least one full turn of samples at any moment, because the loop never reaches an
    // end.
    qint64 bytesAvailable() const override { return m_pcm.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        // Copies up to the end of the samples, wraps to the start and goes on until the request is
        // filled. With 10 bytes, m_at 8 and a request for 5 it copies 2, then 3, and leaves m_at
        // at 3. The empty test prevents an endless loop and a modulo by zero.
        while (done < maxSize && !m_pcm.isEmpty()) {
            const qint64 n = qMin(maxSize - done, qint64(m_pcm.size() - m_at));
            memcpy(data + done, m_pcm.constData() + m_at, size_t(n));
            done += n;
            m_at = (m_at + int(n)) % int(m_pcm.size());
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pcm;
    int m_at = 0;
};

} // namespace

KYAlarmBell::KYAlarmBell(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
}

KYAlarmBell::~KYAlarmBell()
{
    stop();
}

// Walks the chunks until the samples are found; the format chunk has to come before them. Each
// false return sets *error, and *format may already have been filled by then.
bool KYAlarmBell::readWav(const QByteArray &file, QAudioFormat *format, QByteArray *pcm, QString *error)
{
    wire::Reader r(file);
    if (file.size() < kRiffHeader || file.left(4) != "RIFF" || file.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("not a RIFF/WAVE file");
        return false;
    }
    int at = kRiffHeader;
    bool haveFormat = false;
    while (at + kChunkHeader <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        r.seek(size_t(at) + 4);
        const uint32_t size = r.u32le();
        const qint64 body = qint64(at) + kChunkHeader;
        // A chunk may claim more bytes than the file holds, so its size is cut to what is there:
        // in a 100-byte file a body at 44 has at most 56.
        const qint64 available = qMin<qint64>(size, file.size() - body);
        if (id == "fmt ") {
            if (available < kFormatBytes) {
                *error = QStringLiteral("short format chunk");
                return false;
            }
            r.seek(size_t(body));
            const uint16_t coding = r.u16le();
            const uint16_t channels = r.u16le();
            const uint32_t rate = r.u32le();
            // Passes over the byte rate (4 bytes) and block alignment (2 bytes), which follow from
            // the other fields.
            r.skip(6);
            const uint16_t bits = r.u16le();
            if (coding != kPcmFormat || channels < 1 || channels > kMaxChannels || rate < kMinRate ||
                rate > kMaxRate || (bits != 8 && bits != 16)) {
                *error = QStringLiteral("unsupported coding %1, %2 channels, %3 Hz, %4 bits")
                             .arg(coding).arg(channels).arg(rate).arg(bits);
                return false;
            }
            format->setChannelCount(channels);
            format->setSampleRate(int(rate));
            format->setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                *error = QStringLiteral("samples before the format");
                return false;
            }
            // A trailing partial frame is cut off, or the channels would shift at each wrap of the
            // loop. In 16-bit stereo a frame is 4 bytes, so 1003 bytes become 1000.
            const int frame = format->bytesPerFrame();
            *pcm = file.mid(int(body), int(available - available % frame));
            if (pcm->isEmpty()) {
                *error = QStringLiteral("no samples");
                return false;
            }
            return true;
        }
        // Chunks are padded to an even length.
        const qint64 next = body + qint64(size) + (size & 1);
        // The sum is 64 bits wide, so a huge claimed size lands beyond the file and ends the walk
        // instead of wrapping to an earlier position.
        if (next > file.size())
            break;
        at = int(next);
    }
    *error = QStringLiteral("no samples");
    return false;
}

bool KYAlarmBell::load()
{
    // Both outcomes stick: samples are not read twice, and a failure, even for want of a sound
    // device, is neither retried nor logged again.
    if (m_loaded || m_failed)
        return m_loaded;
    QFile file(m_path);
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (!readWav(file.readAll(), &m_format, &m_pcm, &error)) {
        // error set
    } else if (QMediaDevices::defaultAudioOutput().isNull()) {
        error = QStringLiteral("no sound device");
    } else {
        m_loaded = true;
        return true;
    }
    m_failed = true;
    KY_WARN << "the alarm bell stays silent:" << m_path << error;
    return false;
}

void KYAlarmBell::play()
{
    // A bell that is already ringing goes on undisturbed rather than starting over.
    if (m_playing || !load())
        return;
    m_loop = new LoopingPcm(m_pcm, this);
    m_loop->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), m_format, this);
    m_sink->start(m_loop);
    // After a failed start m_playing is still false, so the next play() tries again with the
    // samples already loaded.
    if (m_sink->error() != QAudio::NoError) {
        KY_WARN << "the alarm bell cannot play:" << m_sink->error();
        stop();
        return;
    }
    m_playing = true;
}

void KYAlarmBell::stop()
{
    // The sink goes first because it reads from m_loop. With nothing playing both pointers are
    // null and the call has no effect, which lets the destructor and the error path in play() use
    // it freely.
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    delete m_loop;
    m_loop = nullptr;
    m_playing = false;
}
