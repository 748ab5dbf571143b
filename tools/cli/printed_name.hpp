// How a file name is printed: a name is any bytes but '/' and NUL, and a crafted one must not
// forge a record in a line-based output or drive the terminal that shows it.
#pragma once

#include <cstddef>
#include <string>

namespace tandro::cli {

// Length of the valid UTF-8 sequence that starts at text[i], or 0 when none does (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut short).
size_t utf8SequenceLength(const std::string& text, size_t i);

bool isUtf8(const std::string& text);

// The name for a text line: a backslash becomes "\\", tab, newline and carriage return "\t",
// "\n" and "\r", and every byte of another control character (C0, DEL, C1) or of no valid UTF-8
// sequence "\xHH" (lowercase hex). Any other byte stays, so a UTF-8 name reads as it is.
std::string textName(const std::string& name);

// Every byte outside printable ASCII as "\xHH" and a backslash as "\\": the exact bytes of a
// name, in ASCII, for a name that is not UTF-8.
std::string escapedBytes(const std::string& name);

} // namespace tandro::cli
