#pragma once

// Golden-byte helpers shared by the unit protocol tests: a payload is written
// down as its non-zero fields (offset, hex bytes); every other byte must be 0.

#include <QByteArray>
#include <QString>
#include <QTest>

#include <initializer_list>

struct GoldenField
{
    int offset;
    const char *hex;
};

inline QByteArray goldenPayload(int size, std::initializer_list<GoldenField> fields)
{
    QByteArray payload(size, '\0');
    for (const GoldenField &f : fields) {
        const QByteArray bytes = QByteArray::fromHex(f.hex);
        payload.replace(f.offset, bytes.size(), bytes);
    }
    return payload;
}

inline QByteArray goldenU32(uint32_t v)
{
    return QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(8, '0'));
}

// Request header: version 0, the length, the command, 20 zero bytes.
inline QByteArray goldenHeader(uint32_t command, int length)
{
    return goldenU32(0) + goldenU32(uint32_t(length)) + goldenU32(command) + QByteArray(20, '\0');
}

// Empty when equal; otherwise where the two first differ.
inline QString goldenDifference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return {};
    const int n = qMin(actual.size(), expected.size());
    for (int i = 0; i < n; ++i) {
        if (actual[i] != expected[i])
            return QStringLiteral("byte %1: got %2, expected %3 (sizes %4/%5)")
                .arg(i)
                .arg(uint8_t(actual[i]), 2, 16, QChar('0'))
                .arg(uint8_t(expected[i]), 2, 16, QChar('0'))
                .arg(actual.size())
                .arg(expected.size());
    }
    return QStringLiteral("sizes differ: got %1, expected %2").arg(actual.size()).arg(expected.size());
}

#define COMPARE_BYTES(actual, expected)                                                                \
    do {                                                                                               \
        const QString difference_ = goldenDifference((actual), (expected));                            \
        QVERIFY2(difference_.isEmpty(), qPrintable(difference_));                                      \
    } while (false)
