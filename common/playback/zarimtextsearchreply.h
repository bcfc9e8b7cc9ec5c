#pragma once

#include "common/playback/zarimresponsetextsearch.h"

#include <QByteArray>

#include <cstddef>

// Reads the payload of ZARIM_RES_TEXT_SEARCH: a 36-byte head, then the text.
// The announced text length and the two match spans are checked against what
// was received, so a reader of the record never runs past the text.
class ZarimTextSearchReply
{
public:
    static constexpr size_t kHeadSize = 36;

    // False (and nothing filled) when the payload is shorter than the head.
    bool parse(const char *payload, size_t length);

    const zarimResponseTextSearch &record() const { return m_record; }
    const QByteArray &text() const { return m_text; }
    // The unit announced more text than it sent; the text was cut to what came.
    bool textCut() const { return m_textCut; }
    // A match span pointed outside the text and was cleared.
    bool matchCleared() const { return m_matchCleared; }

private:
    zarimResponseTextSearch m_record;
    QByteArray m_text;
    bool m_textCut = false;
    bool m_matchCleared = false;
};
