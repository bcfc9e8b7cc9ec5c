#pragma once

class QWidget;

// What a tile asks of the window that holds it.
class ZarimTileWindow
{
public:
    virtual ~ZarimTileWindow() = default;
    virtual QWidget *tileWindowWidget() = 0;
    // Double clicks and drops wait while the window cycles cameras.
    virtual bool tileWindowSequenceRunning() const = 0;
    // The main window's tab (0 Live, 1 Map, 2 Playback): a drop from the site
    // tree on the Playback tab asks for remote playback instead.
    virtual int tileWindowMainTab() const = 0;
};
