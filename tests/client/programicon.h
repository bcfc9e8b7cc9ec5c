#pragma once

// The program's logo as the build draws it for the desktop (one picture per
// size, client/desktop), and what a window's icon lacks of it.
#include <QDir>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdlib>

// The logo drawn at each size, ARGB.
inline QList<QImage> drawnProgramIcons()
{
    const QDir folder(QStringLiteral(TESSIV_BINARY_DIR "/client/desktop/icons"));
    QList<QImage> pictures;
    for (const QString &size : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        pictures << QImage(folder.filePath(size + QStringLiteral("/tessivpro.png"))).convertToFormat(QImage::Format_ARGB32);
    return pictures;
}

// Empty when the window's icon pictures (X11Windows::icons) hold the logo at
// every size drawn, pixel for pixel, else what differs. Compared with the
// colour weighed by coverage: a window system carries the pictures without
// that weight, and a pixel that is nearly transparent keeps its colour only
// roughly on the way.
inline QString programIconMismatch(const QList<QImage> &icons)
{
    // Per channel, in a weighed channel's steps of 255.
    constexpr int kTolerance = 2;
    const QList<QImage> drawn = drawnProgramIcons();
    if (drawn.isEmpty())
        return QStringLiteral("no drawn icon in the build");
    QStringList sizes;
    for (const QImage &icon : icons)
        sizes << QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height());
    for (const QImage &logo : drawn) {
        const QImage *found = nullptr;
        for (const QImage &icon : icons) {
            if (icon.size() == logo.size())
                found = &icon;
        }
        const QString size = QStringLiteral("%1x%2").arg(logo.width()).arg(logo.height());
        if (!found)
            return QStringLiteral("no %1 picture among the icon's %2").arg(size, sizes.join(QLatin1Char(' ')));
        const QImage weighed = found->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage wanted = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < wanted.height(); ++y) {
            const auto *got = reinterpret_cast<const QRgb *>(weighed.constScanLine(y));
            const auto *want = reinterpret_cast<const QRgb *>(wanted.constScanLine(y));
            for (int x = 0; x < wanted.width(); ++x) {
                const QRgb a = got[x], b = want[x];
                if (std::abs(qAlpha(a) - qAlpha(b)) > kTolerance || std::abs(qRed(a) - qRed(b)) > kTolerance ||
                    std::abs(qGreen(a) - qGreen(b)) > kTolerance || std::abs(qBlue(a) - qBlue(b)) > kTolerance)
                    return QStringLiteral("the %1 picture is not the logo at (%2, %3): %4 for %5")
                        .arg(size)
                        .arg(x)
                        .arg(y)
                        .arg(a, 8, 16, QLatin1Char('0'))
                        .arg(b, 8, 16, QLatin1Char('0'));
            }
        }
    }
    return QString();
}
