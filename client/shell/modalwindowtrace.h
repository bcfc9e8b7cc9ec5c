#pragma once

#include <QObject>

// Writes every application-modal window the program shows to the trace, with
// its title and text: a box that holds the program up (a question nobody
// answers, a warning on a remote desktop) is named in the trace.
class ModalWindowTrace : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
