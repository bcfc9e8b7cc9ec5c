#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

struct mapItemInfo;

// Which parts of an item's label "device:site" the maps show (the options'
// map display settings, applied by the main window).
struct KYMapDisplayOptions
{
    bool deviceName = true;
    bool unitName = false;
};
extern KYMapDisplayOptions g_mapDisplayOptions;

// One device on a map canvas: its icon, turned and mirrored as installed,
// with its label, drawn over a copy of the canvas's picture so the widget
// looks transparent. The canvas places, labels and selects it; the main
// window sets the state flags and repaints it.
class KYMapItem : public QWidget
{
    Q_OBJECT

public:
    explicit KYMapItem(QWidget *canvas);

    int itemWidth = 0, itemHeight = 0;
    int posX = 50, posY = 50;
    QString label;
    QImage icon;   // before turning; a camera's or relay's is replaced at each paint
    QImage buffer; // the widget's picture, ARGB32 premultiplied
    const QImage *picture = nullptr; // the canvas's fitted picture
    bool selected = false;
    bool alarm = false;
    bool motion = false;
    bool disconnected = false;
    bool relayOn = false;
    QFont font;
    mapItemInfo *info = nullptr;

    // Stores the label and sizes the widget for it and the current icon.
    void setLabel(const QString &text);
    // Pixel position from thousandths of the picture of width x height; the
    // top stays 20 pixels above the bottom edge.
    QPoint placeAt(int x, int y, int width, int height);

    // The part of the label the display options show.
    static QString displayedText(const QString &label, const KYMapDisplayOptions &options);
    // The picture for the item's type and state flags (camera: video loss
    // over alarm over motion; relay: on or off); empty for other types.
    QString statePicturePath() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
