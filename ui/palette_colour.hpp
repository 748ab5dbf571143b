// A palette entry with an alpha, as the drawing layer takes colours.
#pragma once

#include "Color.hpp"
#include "ui/ui_palette.hpp"

START_NAMESPACE_DGL

inline Color paletteColour(const tandro::ui::Rgb& c, float alpha)
{
    return Color(c.r, c.g, c.b, alpha);
}

END_NAMESPACE_DGL
