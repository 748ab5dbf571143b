// The session text kept in the plug-in state: seven numbers joined by "|", always with "." as
// the decimal separator, whatever the process locale.
#pragma once

#include "analysis/tempo_range.hpp"

#include <string>

namespace tandro {

struct SessionValues {
    double projectBpm = defaultTempoBpm;
    double shiftA = 0.0;
    double shiftB = 0.0;
    double bpmA = 0.0;     // clip A's tempo in use
    double bpmB = 0.0;
    double phaseA = 0.0;   // clip A's beat phase, seconds
    double phaseB = 0.0;
};

// "%.3f|%.2f|%.2f|%.3f|%.3f|%.3f|%.3f" in the C locale.
std::string formatSessionText(const SessionValues& v);

// Reads up to seven numbers as "%lf|%lf|..." does in the C locale, stopping at the first that
// does not convert; numbers not read keep their values in `v`. Returns how many converted.
int parseSessionText(const char* text, SessionValues& v);

// double to float without undefined behaviour: values beyond float's range become infinities.
float narrowToFloat(double value);

// One value of a session text being restored: written only when `use` is set.
struct RestoredValue {
    bool use = false;
    float value = 0.0f;
};

// A session text as a restore applies it. A text read as fewer than three numbers uses nothing.
// Otherwise only values this program could have saved are used:
// - Project BPM and the shifts: a finite number, clamped to the parameter's range; NaN or an
//   infinity leaves the parameter as it is.
// - A clip tempo: finite and within minTempoBpm..maxTempoBpm, the range every tempo a clip can
//   hold lies in; 0 (no clip when saved) or anything else keeps the slot's own tempo and phase.
// - A beat phase, used only with its clip's tempo: finite, 0 or more and at most one beat at
//   minTempoBpm (1.2 s); anything else keeps the slot's own phase.
// Index 0 of `clipBpm` and `clipBeatPhaseSec` is clip A, 1 is clip B.
struct RestoredSession {
    bool read = false; // three numbers or more were read
    RestoredValue projectBpm;
    RestoredValue shiftA;
    RestoredValue shiftB;
    RestoredValue clipBpm[2];
    RestoredValue clipBeatPhaseSec[2];
};

RestoredSession readSessionForRestore(const char* text);

} // namespace tandro
