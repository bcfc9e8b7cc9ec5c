#include "platform/surface/displaysettings.h"

#include <QGuiApplication>
#include <QStringList>

#include <xcb/xcb.h>

namespace surface {

namespace {
constexpr int kDefaultBitsPerPixel = 32;

int serverBitsPerPixel()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    int bits = kDefaultBitsPerPixel;
    if (!xcb_connection_has_error(connection)) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); screen && it.rem; xcb_format_next(&it)) {
            if (it.data->depth == screen->root_depth && (it.data->bits_per_pixel == 24 || it.data->bits_per_pixel == 32))
                bits = it.data->bits_per_pixel;
        }
    }
    xcb_disconnect(connection);
    return bits;
}
} // namespace

QList<FourCC> DisplaySettings::offeredFormats()
{
    if (!qEnvironmentVariableIsSet(kFormatsVariable))
        return {FourCC::I420, FourCC::YV12, FourCC::YUY2};
    QList<FourCC> formats;
    const QStringList names = qEnvironmentVariable(kFormatsVariable).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : names) {
        const QString name = raw.trimmed().toUpper();
        if (name == QLatin1String("I420"))
            formats << FourCC::I420;
        else if (name == QLatin1String("YV12"))
            formats << FourCC::YV12;
        else if (name == QLatin1String("YUY2"))
            formats << FourCC::YUY2;
    }
    return formats;
}

int DisplaySettings::screenBitsPerPixel()
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue(kBitsPerPixelVariable, &ok);
    if (ok && (forced == 24 || forced == 32))
        return forced;
    return windowsAreX11() ? serverBitsPerPixel() : kDefaultBitsPerPixel;
}

bool DisplaySettings::sharedMemoryAllowed()
{
    return qEnvironmentVariableIntValue(kNoShmVariable) == 0;
}

bool DisplaySettings::windowsAreX11()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::platformName() == QLatin1String("xcb");
    return qEnvironmentVariableIsSet("DISPLAY");
}

} // namespace surface
