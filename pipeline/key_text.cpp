#include "pipeline/key_text.hpp"

#include <cctype>

namespace tandro {

std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

std::string trimmed(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// The major key's pitch class at each number of the wheel DJ programs use (1 = B major, 8 = C
// major); the minor key with the same number is its relative, three semitones below.
int32_t wheelMajorRoot(int32_t number)
{
    return (11 + 7 * (number - 1)) % 12;
}

// "8A", "12B" (the letters as written), or "6m", "6d" (the other wheel, whose 1d is C major).
bool keyOfWheel(const std::string& text, int32_t& root, int32_t& mode)
{
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    if (digits == 0 || digits > 2 || text.size() != digits + 1 || text[0] == '0')
        return false;
    const int32_t number = std::stoi(text.substr(0, digits));
    if (number < 1 || number > 12)
        return false;
    const char letter = text[digits];
    int32_t major = 0;
    if (letter == 'A' || letter == 'B') {
        major = wheelMajorRoot(number);
        mode = letter == 'A' ? 1 : 0;
    } else if (letter == 'm' || letter == 'd') {
        major = (7 * (number - 1)) % 12;
        mode = letter == 'm' ? 1 : 0;
    } else {
        return false;
    }
    root = mode == 1 ? (major + 9) % 12 : major;
    return true;
}

} // namespace

size_t noteOfText(const std::string& text, int32_t& root)
{
    static const int32_t letters[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (text.empty())
        return 0;
    const char c = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (c < 'A' || c > 'G')
        return 0;
    root = letters[c - 'A'];
    if (text.size() > 1 && (text[1] == '#' || text[1] == 'b')) {
        // "Bb" is B flat, "bb" too; "b" alone after a note letter is always the flat here.
        root = (root + (text[1] == '#' ? 1 : 11)) % 12;
        return 2;
    }
    return 1;
}

bool keyOfText(const std::string& raw, int32_t& root, int32_t& mode)
{
    const std::string text = trimmed(raw);
    if (keyOfWheel(text, root, mode))
        return true;
    int32_t note = 0;
    const size_t used = noteOfText(text, note);
    if (used == 0)
        return false;
    const std::string rest = lowered(trimmed(text.substr(used)));
    if (rest.empty() || rest == "maj" || rest == "major") {
        mode = 0;
    } else if (rest == "m" || rest == "min" || rest == "minor") {
        mode = 1;
    } else {
        return false;
    }
    root = note;
    return true;
}

} // namespace tandro
