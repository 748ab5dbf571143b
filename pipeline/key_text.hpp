// Keys as people and programs write them: "Am", "A minor", "F#m", "Gbmaj", "C", the wheel
// notations of DJ programs ("8A", "12B"; "1m", "1d"), and the words of file names.
#pragma once

#include <cstdint>
#include <string>

namespace tandro {

// A key written on its own, as a tag holds it (spaces around are ignored; case of the mode word
// too): "Am", "A min", "A minor", "F#m", "Gb", "Ebmaj", "8A", "12B", "6m", "6d". A bare note is
// major. False for anything else ("o" for off key included).
bool keyOfText(const std::string& text, int32_t& root, int32_t& mode);

// The note letter and accidental at the start of `text` ("A", "F#", "Bb", "e"): its pitch class
// and how many characters it took (0 when it is no note).
size_t noteOfText(const std::string& text, int32_t& root);

// `text` with its ASCII letters in lower case, for matching the words of keys and names.
std::string lowered(const std::string& text);

} // namespace tandro
