#pragma once

#include <QImage>
#include <QString>

class KYPreviewer;
class QPainter;
class QWidget;

// Saving and printing the chosen picture of a search dialog's grid.
namespace KYSearchPicture {

// The picture of a thumbnail without image, saved and printed in its place.
QImage blankPicture();

// Asks where (suggesting "~/Downloads/<site>_CH<n>_<time>[DST].jpg") and
// writes the received JPEG bytes unchanged (a thumbnail without image: a grey
// picture in the format of the file name). Tells the operator when nothing is
// chosen or the file cannot be written.
void save(QWidget *parent, const KYPreviewer &grid, const QString &siteName, int channelNumber);
// Asks for a printer and prints the chosen picture with its time, site and channel.
void print(QWidget *parent, const KYPreviewer &grid, const QString &siteName, int channelNumber);
// The printed page: time text at (10, 40), "<site> - CH:<n>" at (10, 60),
// the picture from (10, 80).
void paintPage(QPainter &painter, const QString &timeText, const QString &siteName, int channelNumber,
               const QImage &picture);

} // namespace KYSearchPicture
