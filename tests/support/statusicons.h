#pragma once

#include "client/events/kystatusviewcontrol.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>

// A status-view icon as the status table draws it: 23 x 21 over white.
inline QImage statusIconOnWhite(const char *name)
{
    QImage image(KYStatusViewControl::kIconWidth, KYStatusViewControl::kIconHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(image.rect(), QPixmap(QStringLiteral(":/img/status view/") + QLatin1String(name)));
    return image;
}
