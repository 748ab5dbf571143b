// The header's listen toggle ("ESCUCHAR"): it switches the plug-in's audition of the synced pair
// on and off through the Audition parameter. When it acts and how it reads the parameter, as
// plain functions for painting and hit testing alike.
#pragma once

#include "analysis/clip_analysis.hpp"

namespace tandro::ui {

// The parameter's value as the toggle shows it: on above one half, as the plug-in reads it.
bool auditionOnFromValue(float value);

// The value a press writes: the other state.
float auditionValueAfterPress(bool auditionOn);

// The toggle acts once a clip holds an analysis (there is something to play), and always while
// audition is on, so that it can be switched off whatever the slots hold.
bool listenToggleEnabled(const ClipAnalysis clips[2], bool auditionOn);

} // namespace tandro::ui
