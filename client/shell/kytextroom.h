#pragma once

#include <QSize>
#include <QString>

class QLineEdit;
class QWidget;

// Room for texts in the default font. The forms give their sizes in
// pixels; where a text needs more than the form gives, it gets it, never
// less than the form says.
class KYTextRoom
{
public:
    // Call once the dialog's widgets and texts are in place. The dialog gets
    // at least `formSize` and at least what its layout needs for every
    // visible widget's text: as its fixed size, or as its minimum size (a
    // dialog already resized larger by its form keeps that size).
    static void sizeDialog(QWidget *dialog, const QSize &formSize, bool fixed);

    // A field as narrow as its form wants but wide enough to show `widest`
    // (the longest value it is meant for) whole.
    static void widenFor(QLineEdit *field, const QString &widest);
};
