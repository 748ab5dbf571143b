// The window's controls besides the sync button, as plain functions for painting and hit testing
// alike: the tempo controls of an analysed clip panel ("×2" and "÷2" set the clip's tempo in use
// to twice or half of it, "TAP" taps it), and the header's listen toggle ("ESCUCHAR"), which
// switches the plug-in's audition of the synced pair on and off through the Audition parameter.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/tempo_source.hpp"
#include "ui/ui_layout.hpp"

#include <cstdint>

namespace tandro::ui {

enum class PanelControl : int32_t { doubleTempo, halveTempo, tapTempo };
constexpr int32_t panelControlCount = 3;

// The label drawn on the control.
const char* panelControlLabel(PanelControl control);

// The control's place on the canvas in panel `slot` (0 or 1).
CanvasRect panelControlRect(int32_t slot, PanelControl control);

// The tempo a press sets: twice or half the clip's tempo in use; 0 for TAP, which the tap
// tempo sets.
float correctedTempo(const ClipAnalysis& clip, PanelControl control);

// A control acts on a clip with an analysis; "×2" and "÷2" only while the tempo they would set
// stays within the tempo range a slot takes (50..220 BPM).
bool panelControlEnabled(const ClipAnalysis& clip, PanelControl control);

// The user set the tempo in use (its `source`): set, tapped, doubled, halved or restored.
bool tempoCorrected(const ClipAnalysis& clip, TempoSource source);

// The control under canvas point (x, y), if any, of a panel whose clip holds an analysis
// (bounds inclusive); disabled controls are found too. False when there is none.
bool panelControlAt(float x, float y, const ClipAnalysis clips[2], int32_t& slot, PanelControl& control);

// The listen toggle's state from the parameter's value: on above one half, as the plug-in reads it.
bool auditionOnFromValue(float value);

// The value a press of the listen toggle writes: the other state.
float auditionValueAfterPress(bool auditionOn);

// The listen toggle acts once a clip holds an analysis (there is something to play), and always
// while audition is on, so that it can be switched off whatever the slots hold.
bool listenToggleEnabled(const ClipAnalysis clips[2], bool auditionOn);

} // namespace tandro::ui
