#pragma once

#include <QMetaType>

#include <cstddef>
#include <cstdint>

constexpr uint32_t ZARIM_TEXT_SEARCH_RESULT = 1;   // the reply carries one hit
constexpr uint32_t ZARIM_TEXT_SEARCH_COMPLETE = 2; // the search has ended
constexpr int ZARIM_TEXT_SEARCH_KEYWORDS = 2;

// One text-search reply in host byte order, as the text search dialog reads
// it. A plain value: it travels by queued signals as a copy, beside the text
// (a QByteArray of exactly `length` bytes).
struct zarimResponseTextSearch
{
    uint32_t searchId = 0;
    uint32_t state = 0;
    uint8_t channel = 0;
    uint8_t dst = 0;   // non-zero: the hit's time is daylight-saving time
    uint32_t time = 0;
    uint32_t length = 0; // bytes of text; never more than the text received
    // Keyword 1 and keyword 2 matches within the text. Spans that do not lie
    // inside the text are cleared to 0/0 when the reply is read.
    uint32_t matchPos[ZARIM_TEXT_SEARCH_KEYWORDS] = {0, 0};
    uint32_t matchLen[ZARIM_TEXT_SEARCH_KEYWORDS] = {0, 0};
};

Q_DECLARE_METATYPE(zarimResponseTextSearch)
