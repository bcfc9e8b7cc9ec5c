#pragma once

#include <QByteArray>
#include <QString>

// The marker "config.xml" of an exported configuration: the Base64 of the
// export password and the one-time flag, which the import checks.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <config>
//       <export_import password="..." continuous="0|1"/>
//   </config>
namespace KYExportMarker {

constexpr char kFileName[] = "config.xml";
// A marker is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxBytes = 64 * 1024;

// The stored form of a typed password: Base64 of its UTF-8 bytes (empty for
// an empty password).
QString passwordText(const QString &typed);

// The marker's bytes.
QByteArray build(const QString &passwordBase64, bool oneTime);
// Writes the marker into the export folder (private file, every write
// checked); false when it was not written whole.
bool write(const QString &exportFolder, const QString &passwordBase64, bool oneTime);

enum class Status {
    Ok,
    CannotOpen,   // missing, unreadable, or too large to be a marker
    NotWellFormed,
    UnknownRoot,  // the root element is not "config"
    Foreign       // "config" without "export_import" as its first child
};

struct Contents {
    Status status = Status::CannotOpen;
    QString password; // the stored Base64 text
    bool oneTime = false;
};

Contents read(const QString &path);

} // namespace KYExportMarker
