#pragma once

#include <QByteArray>

// Turns the DNS-SD TXT record of a unit into a 760-byte discovery reply image,
// so units found by DNS-SD enter the same list as broadcast replies.
// The record is read by position: the first five items are "m=", "c=", "n=",
// "d=" and "v01="; an item with another key leaves its fields zero.
class DiscoveryTxtRecord
{
public:
    // Never fails: a short, empty or malformed record gives an image with
    // zero fields. Texts are cut to their field width less one byte.
    static QByteArray toReplyImage(const QByteArray &txt);

    // Digit positions of the "v01=" value (two hexadecimal digits a byte).
    static constexpr int kVersionDigit = 0;
    static constexpr int kMacDigit = 6;
    static constexpr int kIpDigit = 18;
    static constexpr int kNetmaskDigit = 26;
    static constexpr int kGatewayDigit = 34;
    static constexpr int kPortDigit = 42;
    static constexpr int kCameraDigit = 46;
    static constexpr int kCountsDigit = 48;     // audio, sensor, relay, serial, text
    static constexpr int kTailDigit = 58;       // short form: the tail starts here
    static constexpr int kTxtExtraDigit = 58;   // long form
    static constexpr int kProtocolDigit = 62;   // long form
    static constexpr int kLongTailDigit = 64;   // long form: the tail starts here
    static constexpr int kLongFormMinimumTail = 2; // more than this after digit 57 is the long form
};
