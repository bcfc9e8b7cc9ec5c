#pragma once

#include <QIcon>
#include <QProxyStyle>

// Draws an icon in front of a dock's title text; everything else is left to
// the base style.
class iconned_dock_style : public QProxyStyle
{
    Q_OBJECT

public:
    iconned_dock_style(const QIcon &icon, QStyle *base = nullptr);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    QIcon icon;
};
