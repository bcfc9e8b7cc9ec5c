#pragma once

#include <QSize>
#include <QString>

class QFileDialog;
class QPrintDialog;

// What an operator does in the toolkit's own file and print dialogs, for the
// tests that answer them (ModalAnswer's dialog handler, say).

// Types `path` into the file dialog (its folder, then its name) and accepts
// it. False when the dialog stayed open.
bool chooseFile(QFileDialog *dialog, const QString &path);

// Prints to the PDF file on a custom page of `pagePixels` device pixels at
// `dpi`, without margins, set in the printer's properties, and accepts the
// print dialog. False when the properties could not be set.
bool printToPdf(QPrintDialog *dialog, const QString &pdf, const QSize &pagePixels, double dpi);
