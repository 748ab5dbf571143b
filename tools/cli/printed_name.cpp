/*
 * Turns the raw bytes of a file name into printable text in two ways, and tells whether a string
 * is valid UTF-8. isUtf8 and textName both walk the string by the length utf8SequenceLength
 * returns, where 0 marks a byte that starts no valid sequence. escapedBytes goes byte by byte and
 * needs no decoding.
 */
#include "cli/printed_name.hpp"

#include <cstdio>

namespace tandro::cli {

namespace {

void appendHex(std::string& out, unsigned char byte)
{
    // The longest result is four characters and the NUL, as in "\x1b"; `byte` is unsigned, so it
    // can't be widened to more than two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", byte);
    out += buf;
}

// C0 controls and DEL; the C1 controls come as two UTF-8 bytes (C2 80 to C2 9F).
bool isControl(const std::string& text, size_t i, size_t length)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (length == 1)
        return c < 0x20 || c == 0x7f;
    // Relies on `length` coming from utf8SequenceLength: the second byte is then known to be at
    // least 0x80, and only the upper bound is tested. C2 85 is a control, C2 A0 is not.
    return length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

} // namespace

size_t utf8SequenceLength(const std::string& text, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n;
    if (c < 0x80)
        return 1;
    // C0 and C1 could only lead overlong forms, so two-byte leads start at C2.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    // Must precede the loop below, which reads up to text[i + n - 1].
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        return 0; // overlong, surrogate or beyond U+10FFFF
    return n;
}

bool isUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8SequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string textName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const char c = name[i];
        const size_t n = utf8SequenceLength(name, i);
        // An invalid byte is consumed alone, so the loop still advances and the byte after it gets
        // its own chance to start a sequence.
        const size_t bytes = n == 0 ? 1 : n;
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (n == 0 || isControl(name, i, n)) {
            for (size_t k = 0; k < bytes; ++k)
                appendHex(out, static_cast<unsigned char>(name[i + k]));
        } else {
            out.append(name, i, n);
        }
        i += bytes;
    }
    return out;
}

std::string escapedBytes(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7f)
            appendHex(out, c);
        else
            out += ch;
    }
    return out;
}

} // namespace tandro::cli
