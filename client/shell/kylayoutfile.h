#pragma once

#include <QByteArray>
#include <QString>

// A layout file (*.lay): which bars and docks of the main window are shown,
// which docks float and where each dock sits. UTF-8 XML, root "layout", then
// "unit" with the five bars and one element per dock in a fixed order; every
// element empty, everything in attributes.
//
// Reading checks the whole file before the caller applies anything, so a bad
// file changes nothing.
class KYLayoutFile
{
public:
    static constexpr int kBarCount = 5;
    static constexpr int kDockCount = 11;

    // Attribute names of "unit", in writing order.
    static const char *const kBarNames[kBarCount];
    // Dock elements (the docks' object names), in file order.
    static const char *const kDockNames[kDockCount];

    struct Dock
    {
        bool visible = false;
        bool floating = false;
        int x = 0, y = 0, w = 0, h = 0;
    };

    struct Layout
    {
        bool bars[kBarCount] = {};
        Dock docks[kDockCount];
    };

    enum class Status { Ok, NotXml, Unknown };

    static QByteArray serialize(const Layout &layout);
    // Ok with `layout` filled; NotXml for content that is not well-formed
    // XML ("Load Error"); Unknown for another structure ("Unknown Layout
    // File"). `layout` is untouched unless Ok.
    static Status parse(const QByteArray &content, Layout *layout);

    // A C-style integer: leading blanks, a sign, digits up to the first other
    // character; 0 without digits; held to the int range.
    static int number(const QString &text);
};
