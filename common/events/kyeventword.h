#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Where the row of one event bit goes.
enum class KYEventLogTarget { None, EventView, SystemView };

// The unit event word as the operator reads it: for each of the 32 bits its
// log, its text and whether the text names the channel. Texts are translated
// in the main window's context; %1 is the channel argument plus one.
class KYEventWord
{
public:
    static constexpr int kBits = 32;
    // Camera bits of the event view, and the disk, fan, login, network,
    // recording and panic bits of the system view.
    static const uint32_t kEventViewBits;
    static const uint32_t kSystemViewBits;

    static KYEventLogTarget target(uint32_t bit);
    // The untranslated text of a bit, null for bits that make no row.
    static const char *sourceText(uint32_t bit);

    // The event-view text of a camera bit; empty for any other bit.
    static QString eventViewText(uint32_t bit, int channel);
    // The system-view text as a row arrives: panic rows carry their number.
    static QString systemViewText(uint32_t bit, int channel, const QByteArray &login);
    // The system-view text of a stored row when a view is refilled: "Login "
    // or "Logout " and the user name (left out when there is none), "Panic
    // On" and "Panic Off" without the number; empty for other bits.
    static QString systemEventText(uint32_t bit, int channel, const QByteArray &login);

    // A user name as the unit sends it: 8-bit text, read as Latin-1.
    static QString userName(const QByteArray &login);
    // The number shown for a channel argument, without overflow for any int.
    static QString channelNumber(int channel);
};
