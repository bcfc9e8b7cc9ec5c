// The log limit on repeated messages, and FFmpeg's messages routed through it
// into the trace log from several decoder threads at once.
#include "common/log/logratelimit.h"
#include "common/media/avlogroute.h"
#include "tests/support/messagecapture.h"

#include <QThread>
#include <QTest>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

const char kFirst[] = "first message";
const char kSecond[] = "second message";
int g_sourceA = 0, g_sourceB = 0;

// Calls av_log as a library does (the format read through a va_list).
void libraryWarning(void *context, int level, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    AvLogRoute::callback(context, level, format, arguments);
    va_end(arguments);
}

int linesContaining(const QStringList &messages, const QString &text)
{
    int n = 0;
    for (const QString &message : messages)
        n += message.contains(text);
    return n;
}

} // namespace

class TestLogRateLimit : public QObject
{
    Q_OBJECT

private slots:
    void oncePerIntervalWithCount();
    void pairsCountApart();
    void fullTableMakesRoom();
    void threadsShareOneCount();
    void libraryMessagesRouted();
};

void TestLogRateLimit::oncePerIntervalWithCount()
{
    LogRateLimit limit(1000);
    int held = -1;
    QVERIFY(limit.admit(&g_sourceA, kFirst, 5000, &held));
    QCOMPARE(held, 0);
    for (int t = 5001; t < 6000; t += 100)
        QVERIFY(!limit.admit(&g_sourceA, kFirst, t, &held));
    // The interval has passed: logged, with the ten held back.
    QVERIFY(limit.admit(&g_sourceA, kFirst, 6000, &held));
    QCOMPARE(held, 10);
    QVERIFY(limit.admit(&g_sourceA, kFirst, 7000, &held));
    QCOMPARE(held, 0);
    QCOMPARE(LogRateLimit::heldText(0), QString());
    QCOMPARE(LogRateLimit::heldText(10), QStringLiteral(" (10 more held back)"));
}

void TestLogRateLimit::pairsCountApart()
{
    LogRateLimit limit(1000);
    int held = 0;
    QVERIFY(limit.admit(&g_sourceA, kFirst, 0, &held));
    QVERIFY(limit.admit(&g_sourceB, kFirst, 1, &held)); // another decoder
    QVERIFY(limit.admit(&g_sourceA, kSecond, 2, &held)); // another message
    QVERIFY(!limit.admit(&g_sourceB, kFirst, 3, &held));
    // The message is told by its address: the same text elsewhere is another message.
    static const char copy[] = "first message";
    QVERIFY(limit.admit(&g_sourceA, copy, 4, &held));
}

void TestLogRateLimit::fullTableMakesRoom()
{
    LogRateLimit limit(1000);
    std::vector<int> sources(LogRateLimit::kSlots + 1);
    int held = 0;
    for (int i = 0; i < LogRateLimit::kSlots; ++i)
        QVERIFY(limit.admit(&sources[size_t(i)], kFirst, i, &held));
    // One more pair pushes out the one logged longest ago (source 0), which
    // then counts afresh; the others are still limited.
    QVERIFY(limit.admit(&sources.back(), kFirst, 500, &held));
    QVERIFY(limit.admit(&sources[0], kFirst, 501, &held));
    QCOMPARE(held, 0);
    QVERIFY(!limit.admit(&sources[5], kFirst, 502, &held));
    QVERIFY(!limit.admit(&sources.back(), kFirst, 503, &held));
}

void TestLogRateLimit::threadsShareOneCount()
{
    LogRateLimit limit(1000);
    constexpr int kThreads = 8;
    constexpr int kCalls = 5000;
    std::atomic<int> admitted{0};
    std::vector<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(QThread::create([&] {
            for (int i = 0; i < kCalls; ++i) {
                int held = 0;
                if (limit.admit(&g_sourceA, kFirst, 100, &held))
                    ++admitted;
            }
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(admitted.load(), 1);
    int held = 0;
    QVERIFY(limit.admit(&g_sourceA, kFirst, 1100, &held));
    QCOMPARE(held, kThreads * kCalls - 1);
}

void TestLogRateLimit::libraryMessagesRouted()
{
    captureMessages();
    AvLogRoute::install();
    AVCodecContext *h264 = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    AVCodecContext *mjpeg = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_MJPEG));
    QVERIFY(h264 && mjpeg);

    // Four decoder threads repeat one broken-stream warning with changing
    // numbers; each context's first one is written, with its prefix.
    static const char format[] = "error while decoding MB %d %d\n";
    std::vector<QThread *> threads;
    for (AVCodecContext *context : {h264, h264, mjpeg, mjpeg}) {
        threads.push_back(QThread::create([context] {
            for (int i = 0; i < 2000; ++i)
                av_log(context, AV_LOG_ERROR, format, i, i * 2);
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    // Chatty levels never reach the log; warnings do, once.
    av_log(h264, AV_LOG_INFO, "informative %d\n", 1);
    av_log(h264, AV_LOG_DEBUG, "debugging %d\n", 2);
    static const char warning[] = "a warning without a line end";
    libraryWarning(mjpeg, AV_LOG_WARNING, warning);
    libraryWarning(mjpeg, AV_LOG_WARNING, warning);
    restoreMessages();

    const QStringList messages = capturedMessages();
    QCOMPARE(linesContaining(messages, QStringLiteral("error while decoding MB")), 2);
    QCOMPARE(linesContaining(messages, QStringLiteral("[h264 @ 0x")), 1);
    QCOMPARE(linesContaining(messages, QStringLiteral("[mjpeg @ 0x")), 2);
    QCOMPARE(linesContaining(messages, QStringLiteral("informative")), 0);
    QCOMPARE(linesContaining(messages, QStringLiteral("debugging")), 0);
    QCOMPARE(linesContaining(messages, QString::fromLatin1(warning)), 1);
    for (const QString &message : messages) {
        if (message.contains(QStringLiteral("ffmpeg:")))
            QVERIFY2(!message.endsWith(QLatin1Char('\n')), qPrintable(message));
    }
    avcodec_free_context(&h264);
    avcodec_free_context(&mjpeg);
}

QTEST_GUILESS_MAIN(TestLogRateLimit)
#include "tst_logratelimit.moc"
