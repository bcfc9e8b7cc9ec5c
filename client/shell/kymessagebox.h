#pragma once

#include <QMessageBox>
#include <QString>

// Message boxes of the main window's slots with the product's title. They
// do not nest an event loop: many of these slots are reached queued, from
// unit reports, and a nested loop would run further reports inside them.
class KYMessageBox
{
public:
    // Shown at once; the box deletes itself when closed.
    static QMessageBox *open(QWidget *parent, QMessageBox::Icon icon, const QString &text);
    static QMessageBox *warning(QWidget *parent, const QString &text)
    {
        return open(parent, QMessageBox::Warning, text);
    }
};
