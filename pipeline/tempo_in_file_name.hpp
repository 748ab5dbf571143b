// The tempo a clip's file name states, by the conventions of sample packs and DJ libraries:
// "Break_174bpm", "128 BPM", "128_BPM", "bpm128", "BPM-90", and a bare number only where it
// stands beside a key or a bar count ("Loop_128_Am", "Am_128", "Drums_128_4bars"). Nothing else:
// a number alone ("Track 02", "808", "2019", "Loop_128") is not a tempo.
#pragma once

#include <string>

namespace tandro {

// The stated tempo in BPM, 50..220, from the last path component of `path` (its extension
// ignored); 0 when the name states none, or states two that differ.
float tempoInFileName(const std::string& path);

} // namespace tandro
