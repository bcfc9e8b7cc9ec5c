#pragma once

#include <QString>

// The operator's text when a program outside the client (the map editor, the
// recordings player) could not be started: the headline, then which program
// was looked for and where, and why it did not start.
//   headline    "The Map Editor could not be started."
//   program     the program as the operator knows it, "The map editor Tolvex"
//   path        where it was looked for
//   startError  what the system said when the program was there but did not start
QString outsideProgramMessage(const QString &headline, const QString &program, const QString &path,
                              const QString &startError = QString());
