/*
 * Turns the raw bytes of one text-search reply into a host-order record and a separate copy of its
 * text. The big-endian head is read at fixed offsets; the text length is settled first, because
 * the match spans are then judged against it. Inconsistent lengths or spans do not fail the parse
 * but are corrected and flagged.
 */
#include "common/playback/zarimtextsearchreply.h"

#include "common/wire/wirebytes.h"

namespace {

constexpr size_t kSearchId = 0;
constexpr size_t kState = 4;
constexpr size_t kChannel = 8;
constexpr size_t kDst = 9;
constexpr size_t kTime = 12;
constexpr size_t kLength = 16;
constexpr size_t kMatchPos = 20;
constexpr size_t kMatchLen = 28;

} // namespace

bool ZarimTextSearchReply::parse(const char *payload, size_t length)
{
    *this = ZarimTextSearchReply();
    if (!payload || length < kHeadSize)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(payload);
    zarimResponseTextSearch r;
    r.searchId = wire::readU32BE(p + kSearchId);
    r.state = wire::readU32BE(p + kState);
    r.channel = p[kChannel];
    r.dst = p[kDst];
    r.time = wire::readU32BE(p + kTime);
    const uint32_t announced = wire::readU32BE(p + kLength);
    // A 40-byte payload leaves 4 bytes of text: an announced 10 becomes 4, and m_textCut is set.
    const size_t available = length - kHeadSize;
    if (announced > available) {
        m_textCut = true;
        r.length = uint32_t(available);
    } else {
        r.length = announced;
    }
    for (int k = 0; k < ZARIM_TEXT_SEARCH_KEYWORDS; ++k) {
        // Positions and lengths are two separate arrays: keyword 2 has its position at 24, its
        // length at 32.
        const uint32_t pos = wire::readU32BE(p + kMatchPos + 4 * size_t(k));
        const uint32_t len = wire::readU32BE(p + kMatchLen + 4 * size_t(k));
        // 64-bit sum: a hostile pos + len must not wrap around into range.
        if (uint64_t(pos) + len <= r.length) {
            r.matchPos[k] = pos;
            r.matchLen[k] = len;
        } else {
            m_matchCleared = true;
        }
    }
    m_record = r;
    m_text = QByteArray(payload + kHeadSize, int(r.length));
    return true;
}
