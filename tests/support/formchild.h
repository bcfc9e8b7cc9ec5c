#pragma once

#include <QWidget>
#include <QtGlobal>

// A form's widget by its object name, as the tests of dialogs look them up;
// a missing one is named in a warning before the test trips over the null.
template<typename T>
T *child(QWidget *parent, const char *name)
{
    T *widget = parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!widget)
        qWarning("no widget %s", name);
    return widget;
}
