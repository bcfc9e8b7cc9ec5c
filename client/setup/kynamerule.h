#pragma once

#include <QString>

class QLabel;
class QLineEdit;

// The name character rule for site, folder and favourite group names: ten
// characters are kept out of a name when the editing of its field finishes.
// The dialogs differ only in the field they watch and in how they warn; each
// passes its own translated message (its own translation context).
namespace KYNameRule {

// The ten characters, in the order the rule tests and removes them.
extern const char kForbidden[];

// The warning texts, untranslated: the box form (73 characters) and the
// line form (60 characters). Dialogs translate them in their own context.
extern const char kSiteNameMessage[];
extern const char kShortMessage[];

// True when the text holds any of the ten characters (or of `forbidden`,
// for a field with a rule of its own, such as a file path).
bool containsForbidden(const QString &text, const char *forbidden = kForbidden);

// The text with every occurrence of the ten characters removed, the other
// characters in their order.
QString cleaned(const QString &text, const char *forbidden = kForbidden);

// Applies the rule to the field with a modal warning box (site add, site
// edit, favourite group). Returns true when the field was cleaned.
bool applyWithBox(QLineEdit *field, const QString &message, const char *forbidden = kForbidden);

// Applies the rule to the field with the warning written into the label
// (the folder name dialog). An earlier warning stays when the name is clean.
bool applyWithLabel(QLineEdit *field, QLabel *label, const QString &message);

} // namespace KYNameRule
