#pragma once

#include <QObject>

class QMainWindow;

// The tab bars of the side dock areas (tabs on the West or East side) show
// every tab's text whole. The main window makes its dock tab bars itself as
// docks are tabbed, eliding their texts where the area is short ("Favorite
// Gr…"); these claim the length their texts need instead, so a side area is
// never shorter than its tabs. The bars of the other areas keep the main
// window's manner.
class KYSideDockTabs : public QObject
{
public:
    // Watches `window`'s tab bars for as long as the window lives.
    explicit KYSideDockTabs(QMainWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepTextsWhole();

    QMainWindow *m_window;
};
