#pragma once

#include "common/options/kyoptionsform.h"

#include <QByteArray>
#include <QString>

// The options file "options.xml": root "option" with the six elements
// "caption", "monitor", "alarm", "sequence", "map" and "report" in this order,
// every value an attribute. Writes go through QSaveFile (a reader never sees a
// half-written file) and the file is created readable by its owner only,
// because it holds the mail account's password.
class KYOptionsFile
{
public:
    static const char kFileName[];   // "options.xml"

    enum class Status {
        Ok,
        CannotOpen,     // the file (or its temporary sibling) could not be opened
        WriteFailed,    // opened, but writing or the final rename failed
        NotWellFormed,  // not well-formed XML
        UnknownLayout   // root not "option", or the six elements not in order
    };

    // A complete file of defaults.
    static Status writeDefaults(const QString &path);

    // The form's values, with aspectRatio from the option variable. The
    // "map" element loses "mapInfoSync", which only the default file has.
    static Status write(const QString &path, const KYOptionsForm &form, int aspectRatio);

    // Reads the whole file and checks its layout first; only a good file
    // changes form and aspectRatio. The form's earlier state matters: a radio
    // group whose attributes are all zero keeps its choice, and out-of-range
    // colour and alarm window numbers leave their buttons alone.
    static Status read(const QString &path, KYOptionsForm &form, int &aspectRatio);

    // The number rule of every numeric attribute, as C's atoi on the value's
    // local 8-bit form: leading blanks, an optional sign, digits up to the
    // first other character, 0 without digits; out-of-range values end at
    // the int limits instead of being undefined.
    static int leadingInt(const QString &text);
};
