/*
 * Puts a scroll area between a dock and its contents, and sizes the dock by those contents.
 */
#include "client/shell/dockscrollarea.h"

#include <QDockWidget>

DockScrollArea::DockScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

DockScrollArea *DockScrollArea::wrap(QDockWidget *dock)
{
    // Fetched first: once the area is set below, dock->widget() returns the area.
    QWidget *contents = dock->widget();
    auto *area = new DockScrollArea();
    area->setObjectName(dock->objectName() + QStringLiteral("Scroll"));
    // The dock takes the area; the area takes the contents from the dock.
    dock->setWidget(area);
    area->setWidget(contents);
    return area;
}

// Takes the larger of the contents' hint and minimum sizes, each way.
QSize DockScrollArea::sizeHint() const
{
    const QWidget *contents = widget();
    if (!contents)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return contents->sizeHint().expandedTo(contents->minimumSize()).expandedTo(contents->minimumSizeHint()) +
           QSize(frame, frame);
}
