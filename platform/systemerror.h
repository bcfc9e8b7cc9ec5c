#pragma once

#include <QString>

// The system's text for an errno value, in the user's language, for the
// messages the operator reads.
QString systemErrorText(int error);
