// The window's default size, in pixels at scale factor 1: what the plug-in tells hosts before
// the window opens (DistrhoPluginInfo.h) and what the window is built with. Here rather than in
// the window's layout because the plug-in's description may not include from ui/; the layout
// checks the width against its canvas.
#pragma once

namespace tandro {

// The drawing canvas's full width at its default scale, so the canvas fills it side to side.
constexpr unsigned defaultWindowWidth = 756;
// The height hosts are told; the window sets its own open height (ui/ui_layout.hpp) once built.
constexpr unsigned defaultWindowHeight = 459;

} // namespace tandro
