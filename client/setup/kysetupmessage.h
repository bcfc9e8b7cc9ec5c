#pragma once

#include <QString>

class QWidget;

// The set-up dialogs' message boxes: modal, titled with the product name,
// their text shown as plain text (a unit's or operator's text is never read
// as markup). And the one test several dialogs make for the longer Russian
// texts.
namespace KYSetupMessage {

void warning(const QString &text, QWidget *parent = nullptr);
void critical(const QString &text, QWidget *parent = nullptr);
// No icon, the OK button.
void information(const QString &text, QWidget *parent = nullptr);
// Yes and No; true only for Yes.
bool question(const QString &text, QWidget *parent = nullptr);

// Whether the Russian translation lies beside the program: the dialogs then
// widen for its texts, whatever language is in use.
bool russianTranslationPresent();

} // namespace KYSetupMessage
