#pragma once

#include <QString>

class QWidget;

// The save-file dialog of every command that writes a local file. A name
// typed without a suffix gets the one of the filter selected when the
// dialog closes, so what one dialog writes the matching open dialog lists
// (a layout saved as "my" is "my.lay"). A name with a suffix of its own is
// kept as typed.
class KYFileDialog
{
public:
    // As QFileDialog::getSaveFileName: start is a folder or a file; filters
    // are separated by ";;"; selectedFilter, when given, chooses the filter
    // shown first and returns the one chosen. Empty when cancelled.
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filters, QString *selectedFilter = nullptr);

    // The suffix a filter stands for: "lay" for "Layout File (*.lay)", the
    // first of several patterns; empty for a filter of any name ("*.*", "*").
    static QString filterSuffix(const QString &filter);
};
