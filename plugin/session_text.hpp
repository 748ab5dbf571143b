// The session text kept in the plug-in state: seven numbers joined by "|", always with "." as
// the decimal separator, whatever the process locale.
#pragma once

#include <string>

namespace tandro {

struct SessionValues {
    double projectBpm = 120.0;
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

} // namespace tandro
