#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The units' web CGI: request texts and reply readers shared by every job
// that talks to a unit's web interface. Replies are 8-bit text handled as
// bytes: a camera name's UTF-8 bytes arrive and are stored unchanged.

constexpr int KY_CGI_DECODE_DEFAULT_MAX = 16384; // cgiUrlDecode's limit when max is 0
constexpr char KY_CGI_GRANT[] = "GRANT&";        // start of an accepted login reply

// Reply body as text: the bytes up to the first NUL (all of them without one).
QByteArray cgiReplyText(const QByteArray &body);
// True when the reply starts with "GRANT&".
bool cgiIsGranted(const QByteArray &reply);
// The session token of an accepted login reply: every "GRANT&" removed, then
// the text up to the first "&"; without one (or with "&" first) the text less
// its last character.
QByteArray cgiSessionToken(const QByteArray &reply);

// Path and query of the login: Base64 of user name and password, standard
// alphabet with "=" padding, put in as they are ("+", "/" and "=" unescaped):
// units read the query literally and refuse an escaped form.
QByteArray cgiLoginPath(const QByteArray &user, const QByteArray &password);
// "/config.cgi?<token>&get&<key>..." and "/status.cgi?<token>&<key>...".
QByteArray cgiConfigPath(const QByteArray &token, const QList<QByteArray> &keys);
QByteArray cgiStatusPath(const QByteArray &token, const QList<QByteArray> &keys);

// The bytes of `reply` from `from` up to the next LF or to `length`; empty
// when `from` is not below `length` or the byte at `from` is LF. A CR before
// the LF stays in the value. With `decode` the value is URL-decoded and ends
// at a decoded NUL or at a malformed escape.
QByteArray cgiLineValue(const QByteArray &reply, int from, int length, bool decode);
// Index of the value of `key` ("key=" searched from the start, so "disk.name1"
// never matches "disk.name10=..."), or -1 when absent.
int cgiValueIndex(const QByteArray &reply, const QByteArray &key);
// A text value; nullopt when the key is absent.
std::optional<QByteArray> cgiTextValue(const QByteArray &reply, const QByteArray &key, bool decode);
// The single character after "key=" as a decimal digit (a non-digit gives 0);
// nullopt when the key is absent.
std::optional<int> cgiFlagValue(const QByteArray &reply, const QByteArray &key);

// URL form decoding of src into dst, reading at most `max` input bytes
// (KY_CGI_DECODE_DEFAULT_MAX when 0): "+" is a blank, "%XX" a byte. Writes a
// terminating NUL and returns true; false for a null pointer or a "%" not
// followed by two hex digits (dst then holds what was decoded, unterminated).
// dst must hold max + 1 bytes.
bool cgiUrlDecode(const unsigned char *src, char *dst, int max);
