#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The window of the playback time line: which hours of the played day and
// which channel rows it shows, and the texts around it.
struct KYPlaybackTimeBar
{
    static constexpr int kPageRows = 16;         // channel rows of one page
    static constexpr int kSecondsPerHour = 3600;
    static constexpr int kSecondsPerDay = 86400;
    // The playback panel: the time line starts this far right of its left
    // edge and ends this far below its top less than the panel's height.
    static constexpr int kPanelLeftPart = 270;
    static constexpr int kPanelTopPart = 80;
    static constexpr int kRowGap = 5;
    // Height of the panel that shows the month calendar whole below the
    // transport bar (the calendar's frame ends 200 pixels down the panel).
    static constexpr int kPanelMinimumHeight = 250;

    int windowStart = 0; // first hour shown
    int scaleHours = 24; // 24, 12, 6 or 1
    int chStart = 0;     // channel rows chStart .. chEnd - 1
    int chEnd = kPageRows;
    int channelCount = kPageRows;

    // Playback start: the whole day and the first page of a site's channels
    // (16 when it reports none).
    void reset(int cameras);
    int rows() const { return chEnd - chStart; }
    int windowEnd() const { return windowStart + scaleHours; }
    bool hourShown(int hour) const { return hour >= windowStart && hour < windowEnd(); }
    // The window of the same scale that holds the hour.
    void followHour(int hour);

    // Zoom around the hour of the playback time: 24 → 12 → 6 → 1 and back.
    // False (nothing changed) at the ends of the chain.
    bool zoomIn(int hour);
    bool zoomOut(int hour);
    bool canZoomIn() const { return scaleHours != 1; }
    bool canZoomOut() const { return scaleHours != 24; }

    // The other channel page: rows 1..16, or 17 up to 32 (the rows of a
    // site's channels beyond 32 are not shown). The row page shown after it.
    void togglePage();
    bool onSecondPage() const { return chStart != 0; }

    // labelT1 .. labelT5 for the window.
    QStringList tickLabels() const;
    // The range text beside the date: "  00:00 ~ 23:59" for the whole day,
    // else "  HH:00 ~ HH:59" of the window.
    QString rangeSuffix() const;

    // The day start of a unit time (counted like UTC) and the window's start on it.
    static int64_t dayStart(int64_t time);
    int64_t windowTime(int64_t playTime) const { return dayStart(playTime) + int64_t(windowStart) * kSecondsPerHour; }
    // The hour of a unit time.
    static int hourOf(int64_t time);

    // Seek targets of "First" and "Last": a little inside the recorded span;
    // a span end unknown (year 1970 on the PC's clock) gives 1, or the PC's
    // wall clock counted like a unit time.
    static int64_t firstTarget(int64_t recStart, int direction);
    static int64_t lastTarget(int64_t recEnd, int64_t nowUnitTime);
};
