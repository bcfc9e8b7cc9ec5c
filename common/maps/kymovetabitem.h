#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class KYMapCanvas;
class QTimer;
struct moveTabInfo;

// States of a link icon: what happens on its target map.
enum { KY_MOVE_TAB_NORMAL = 0, KY_MOVE_TAB_ALARM = 1, KY_MOVE_TAB_MOTION = 2 };

// A link icon on a map canvas: leads to another map and shows, polled every
// 300 ms, whether an item of that map is in alarm or motion.
class KYMoveTabItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 300;

    KYMoveTabItem(moveTabInfo *info, QWidget *parent);
    ~KYMoveTabItem() override;

    const QImage *picture = nullptr; // the canvas's fitted picture
    int posX = 0, posY = 0;         // in pixels of the picture
    int itemWidth = 0, itemHeight = 0;
    moveTabInfo *info = nullptr;
    // Guarded: canvases of one reload go together, in any order.
    QPointer<KYMapCanvas> targetCanvas;
    QImage icon;
    QImage buffer;
    QFont font;
    QString text;
    QTimer *timer = nullptr;
    int state = KY_MOVE_TAB_NORMAL;

    void setLabel(const QString &label);
    // Pixel position from the record's thousandths of the picture's size.
    QPoint placeAt(int pictureWidth, int pictureHeight);
    // Starts the 300 ms poll of the target map (once).
    void startEventTimer();

    static const char *statePicture(int state);

private slots:
    void slotTimeoutEventMapItem();

protected:
    void paintEvent(QPaintEvent *event) override;
};
