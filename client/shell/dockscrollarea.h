#pragma once

#include <QScrollArea>

class QDockWidget;

// A dock's contents inside a frameless scroll area. The dock can then be
// smaller than its controls, which scroll, instead of holding the main
// window wider or taller than the screen; while there is room the dock asks
// for its contents' full size, so nothing scrolls.
class DockScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // Moves the dock's contents into a new scroll area, which becomes the
    // dock's widget; the contents keep their object name and style.
    static DockScrollArea *wrap(QDockWidget *dock);

    // The contents' own size hint, not bounded as a plain scroll area's is.
    QSize sizeHint() const override;

private:
    explicit DockScrollArea(QWidget *parent = nullptr);
};
