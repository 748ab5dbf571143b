// The key a clip's file name states, by the conventions of sample packs and DJ libraries: a note
// with its mode in one word ("Am", "F#m", "Ebmin", "Cmaj", "f#m"), a note and a mode word beside it
// ("A_Major", "B Minor", "F_Harmonic_Minor"), or a wheel key ("8A", "12B"). Nothing else: a note
// alone ("Kick_A", "take C") is not a key, nor is a word that only starts like one ("Amber").
#pragma once

#include <cstdint>
#include <string>

namespace tandro {

// True with the stated key from the last path component of `path` (its extension ignored); false
// when the name states none, or states two that differ.
bool keyInFileName(const std::string& path, int32_t& root, int32_t& mode);

} // namespace tandro
