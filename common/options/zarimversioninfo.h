#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The version check record, 72 bytes each way over TCP. Its two numbers are
// little-endian signed 32-bit words, unlike the rest of the units' protocol.
//
//   0   5  indicator "ZARIM"            (query; not read in the answer)
//   5  27  zero
//   32 32  platform text, NUL-terminated (query; not read in the answer)
//   64  4  version                       (query: the client's; answer: the newest)
//   68  4  release kind                  (query: 0; answer: 2 marks a major release)
namespace zarimVersionInfo {

constexpr int kSize = 72;
constexpr int kIndicatorOffset = 0;
constexpr int kPlatformOffset = 32;
constexpr int kPlatformSize = 32;
constexpr int kVersionOffset = 64;
constexpr int kReleaseKindOffset = 68;
static_assert(kReleaseKindOffset + 4 == kSize, "the record is 72 bytes");
static_assert(kPlatformOffset + kPlatformSize == kVersionOffset, "the platform text ends at the version");

constexpr uint16_t kPort = 61386;

// The query: indicator, the platform text (cut to 31 bytes, NUL after it)
// and the client's version.
QByteArray buildQuery(int32_t version, const QByteArray &platform);

struct Answer {
    bool ok = false; // false when fewer than kSize bytes are given
    int32_t version = 0;
    int32_t releaseKind = 0;
};
// Reads the two words of an answer; the rest of it is not examined.
Answer readAnswer(const QByteArray &record);

} // namespace zarimVersionInfo

// Release kinds of the answer.
constexpr int32_t KY_RELEASE_MAJOR = 2;

// A version as the operator reads it: the first digit, the next two and the
// rest, joined by points (104014 reads 1.04.014, 1234567 reads 1.23.4567).
QString versionText(int version);
