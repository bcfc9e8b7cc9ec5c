#pragma once

#include <QString>

class QTranslator;

// Loads the updater's translation from its own folder: each of the files
// "translations/updater_ru", "_tur", "_esp", "_ger", "_ita" (".qm") that
// exists there is loaded in this order into the one translator, so the last
// one present is in force, and the translator is installed. Returns the file
// in force, empty when none. Translation files carry Unicode: no codec step.
QString loadUpdaterTranslation(QTranslator *translator, const QString &programFolder);
