#pragma once

#include <QString>

class QWidget;

// The configuration transfer dialogs' message boxes: modal, titled with the
// product name, one OK button (the question: Yes and No).
namespace KYTransferMessage {

void warning(QWidget *parent, const QString &text);
void information(QWidget *parent, const QString &text);
// True for Yes; No or closing the box is false.
bool question(QWidget *parent, const QString &text);

} // namespace KYTransferMessage
