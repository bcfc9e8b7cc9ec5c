#pragma once

#include <QDateTime>

#include <cstdint>

struct siteInfo;

// Unit times: a unit counts its own wall clock like a time_t. The search
// dialogs show and compare it as the date and time of a date-time with UTC
// offset 0; no time zone is ever applied, and daylight saving never shifts it.

// The unit time as a date-time (UTC offset 0).
QDateTime unitDateTime(uint32_t seconds);
// The wall-clock fields of `t` (whatever its zone) counted as a unit time.
uint32_t unitSeconds(const QDateTime &t);
// `date` and `time` as wall-clock fields with UTC offset 0.
QDateTime unitDateTime(const QDate &date, const QTime &time);
// The PC's local date and time, counted like a unit time.
QDateTime unitNow();
// A bound of a recorded span; the PC's time when the unit gave none (0).
QDateTime recordedBound(uint32_t seconds);

// The searchable part of a recorded span: 5 s after the first record to
// 60 s before the last. False (nothing narrowed) when a bound is 0 or the
// start lies after the end; a span too short comes out inverted, never wrapped.
bool narrowRecordedSpan(uint32_t recStart, uint32_t recEnd, uint32_t *start, uint32_t *end);

// The hour the unit's clock repeats when daylight saving ends, by the site's
// rule: `t` lies on the end day and its hour and minute (seconds ignored)
// between the end time and the end time plus the bias.
bool isDstEndHour(const siteInfo &site, const QDateTime &t);
// The seconds a playback jump to `t` adds: 0 for a time whose hour and
// minute fall exactly on the end time or on the end time plus the bias on
// the end day, -1 otherwise.
int dstPlaybackOffset(const siteInfo &site, const QDateTime &t);
// Whether `date` is the site's daylight-saving end day (a rule must exist).
bool isDstEndDay(const siteInfo &site, const QDate &date);
