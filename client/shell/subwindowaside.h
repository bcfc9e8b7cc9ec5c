#pragma once

#include "client/videowindow.h"

#include <QPointer>

// The live sub window steps aside while a box of the main window is on the
// screen (the About box, the question before exit): hidden for the guard's
// life when it is open and on the screen, shown again at the end if it is
// still open and its alarm window (`standIn`, shown in its place while an
// alarm pops up) is not on the screen instead: a window that the alarm
// window had hidden, before the box or while it was up, stays hidden.
class SubWindowAside
{
public:
    explicit SubWindowAside(VideoWindow *sub, const QWidget *standIn = nullptr)
        : m_sub(sub && sub->subWindowShown && sub->isVisible() ? sub : nullptr)
        , m_standIn(standIn)
    {
        if (m_sub)
            m_sub->hide();
    }
    ~SubWindowAside()
    {
        if (m_sub && m_sub->subWindowShown && !(m_standIn && m_standIn->isVisible()))
            m_sub->show();
    }
    SubWindowAside(const SubWindowAside &) = delete;
    SubWindowAside &operator=(const SubWindowAside &) = delete;

private:
    QPointer<VideoWindow> m_sub;
    QPointer<const QWidget> m_standIn;
};
