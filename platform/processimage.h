#pragma once

#include <QString>

// The client started again in its own process: the running program's image
// is replaced by `program` (execv) with the arguments this process was
// started with, so the process id and its parent stay, and whoever waits for
// the client (a script, xvfb-run, a service manager) keeps waiting for the
// new one. Nothing of the running program runs afterwards: no destructor, no
// exit step, no file written. Every descriptor but standard input, output and
// error closes in the new image, whoever opened it and however, so the new
// program starts with none of the old one's sockets, files or X connection.
//
// Returns only when the image could not be replaced, with a text the caller
// logs and shows; the running program goes on (its descriptors now close on
// a later exec, which changes nothing for it).
QString replaceProcessImage(const QString &program);
