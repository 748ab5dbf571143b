// Names of keys as people read them: pitch class and mode ("C#", "MIN"), and the wheel notations
// DJs sort by (Camelot "8A", Open Key "1m"). Shared by the window and the command line.
#pragma once

#include <cstdint>

namespace tandro {

// "C", "C#", ... "B" for any integer, taken modulo 12 (so -1 names "B").
const char* keyName(int32_t keyRoot);

// "C", "Db", ... "B": the same pitch classes with flats for the black keys ("Eb" for E-flat).
const char* flatKeyName(int32_t keyRoot);

// "MIN" for mode 1, "MAJ" otherwise.
const char* modeName(int32_t keyMode);

// The key as tags write it: "C", "C#", "Am", "F#m" (with `flats`: "Db", "Ebm"); at most 4 bytes
// with the NUL.
void formatTagKey(char (&out)[4], int32_t keyRoot, int32_t keyMode, bool flats = false);

// Position 1 to 12 on the Camelot wheel, where neighbours are a fifth apart and a minor key
// shares its number with its relative major: C major and A minor are 8.
int32_t camelotNumber(int32_t keyRoot, int32_t keyMode);

// "8A" (minor) or "8B" (major) into out; at most 4 bytes with the NUL.
void formatCamelot(char (&out)[4], int32_t keyRoot, int32_t keyMode);

// Open Key: the same wheel numbered from C major, "1d" (major) or "1m" (minor).
void formatOpenKey(char (&out)[4], int32_t keyRoot, int32_t keyMode);

} // namespace tandro
