#pragma once

// The client's translation files lie in "translations" beside the program.
// Dialogs whose Russian texts are longer grow when the Russian file is
// there, whatever language is in use.
bool russianTranslationPresent();
