#pragma once

#include "client/videowindow.h"

#include <QPointer>

// The live sub window steps aside while a box of the main window is on the
// screen (the About box, the question before exit): hidden for the guard's
// life when it is open, shown again at the end if it is still open.
class SubWindowAside
{
public:
    explicit SubWindowAside(VideoWindow *sub)
        : m_sub(sub && sub->subWindowShown ? sub : nullptr)
    {
        if (m_sub)
            m_sub->hide();
    }
    ~SubWindowAside()
    {
        if (m_sub && m_sub->subWindowShown)
            m_sub->show();
    }
    SubWindowAside(const SubWindowAside &) = delete;
    SubWindowAside &operator=(const SubWindowAside &) = delete;

private:
    QPointer<VideoWindow> m_sub;
};
