// The window's colours, as red, green and blue from 0 to 1; each use states its own alpha, as the
// drawing layer takes colours.
#pragma once

#include "Color.hpp"

namespace tandro::ui {

struct Rgb {
    float r;
    float g;
    float b;
};

constexpr Rgb from8bit(int r, int g, int b)
{
    return Rgb{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f};
}

constexpr Rgb inkWhite = from8bit(240, 255, 246);
constexpr Rgb accentLime = from8bit(176, 255, 62);
constexpr Rgb softWhite = from8bit(238, 243, 238);
constexpr Rgb ruleGrey = from8bit(94, 100, 107);
// A warning on a panel: a session's clip whose file is missing.
constexpr Rgb warningAmber = from8bit(255, 178, 56);
constexpr Rgb backdropTop = from8bit(26, 27, 30);
constexpr Rgb backdropBottom = from8bit(10, 11, 13);
constexpr Rgb surfaceTop{0.19647059f, 0.20823531f, 0.23784316f};
constexpr Rgb buttonBottom{0.012f, 0.008f, 0.02f};
constexpr Rgb panelBottom{0.04921569f, 0.043137256f, 0.0709804f};
constexpr Rgb panelEdge{0.48862746f, 0.5321569f, 0.5396079f};
// The border of a panel without an analysis: rule grey darkened, brightened by the hover glow.
constexpr Rgb emptyPanelBorder{0.36862746f, 0.3921569f, 0.41960788f};

} // namespace tandro::ui

START_NAMESPACE_DGL

inline Color paletteColour(const tandro::ui::Rgb& c, float alpha)
{
    return Color(c.r, c.g, c.b, alpha);
}

END_NAMESPACE_DGL
