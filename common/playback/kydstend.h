#pragma once

struct siteInfo;

// Whether a time of day on a date falls into the hour that repeats when the
// site's daylight saving ends (the rule read from the unit): the date is the
// rule's end month and day (any year), and the second of the day lies in
// [end time, end time + shift], both ends included. A site without a rule
// (shift 0) never matches.
bool kyInDstEndHour(const siteInfo &site, int month, int day, int secondsOfDay);
