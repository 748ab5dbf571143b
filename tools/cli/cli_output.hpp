// Text and JSON lines printed by the command-line tool.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "plugin/sync_plan.hpp"

#include <string>

namespace tandro::cli {

// FILE<TAB>BPM<TAB>reliable|unreliable<TAB>PHASE<TAB>KEY MODE<TAB>KEYCONF
std::string analysisTextLine(const std::string& file, const ClipAnalysis& a);
// FILE<TAB>error: MESSAGE
std::string errorTextLine(const std::string& file, const std::string& message);

std::string analysisJsonLine(const std::string& file, const ClipAnalysis& a);
std::string errorJsonLine(const std::string& file, const std::string& message);

// A JSON string literal, quotes included; control characters escaped, invalid UTF-8 replaced.
std::string jsonString(const std::string& text);

// The plan after a sync, for both clips.
std::string syncText(const std::string files[2], const ClipAnalysis clips[2], const SyncPlan& plan,
                     const char* message);
std::string syncJson(const std::string files[2], const ClipAnalysis clips[2], const SyncPlan& plan,
                     const char* message);

// "%+d" of a shift rounded half away from zero.
std::string shiftText(float semitones);

} // namespace tandro::cli
