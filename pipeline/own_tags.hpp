// Tags this program wrote are marked: beside the tempo and key it writes a field naming the program,
// the analysis version and the texts written (ID3 TXXX "TANDRO_ANALYSIS", Vorbis comment
// TANDRO_ANALYSIS). Read back, a tempo or key that is still the text the mark names is the
// program's own earlier analysis, not a stated one: a fresh analysis is finer than a rounded tag.
// One that differs was changed since by the user or another program, and counts as stated.
#pragma once

#include "analysis/analysis_version.hpp"

#include <string>

namespace tandro {

// The mark for the texts written (either may be empty).
std::string ownTagsMark(const std::string& bpmText, const std::string& keyText);

// Whether `value`, read from the tag `field` ("bpm" or "key"), is the text the marks in `marks`
// say this program wrote there.
bool writtenByUs(const std::string& marks, const char* field, const std::string& value);

} // namespace tandro
