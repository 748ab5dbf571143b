#include "pipeline/tempo_in_file_name.hpp"

#include "analysis/tempo_range.hpp"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace tandro {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = lower(c);
    return out;
}

// A tempo as names write it: two or three digits, no leading zero, perhaps one or two decimals;
// 50..220 BPM, else 0.
float tempoOfNumber(const std::string& text)
{
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    if (whole.size() < 2 || whole.size() > 3 || whole[0] == '0')
        return 0.0f;
    for (const char c : whole)
        if (!isDigit(c))
            return 0.0f;
    if (dot != std::string::npos) {
        const std::string part = text.substr(dot + 1);
        if (part.empty() || part.size() > 2)
            return 0.0f;
        for (const char c : part)
            if (!isDigit(c))
                return 0.0f;
    }
    const float bpm = std::strtof(text.c_str(), nullptr);
    return bpm >= minTempoBpm && bpm <= maxTempoBpm ? bpm : 0.0f;
}

std::string baseName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = name.find_last_of('.');
    // Only a short tail after the last dot, without digits, is an extension: "127.5bpm" keeps its
    // decimal.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 5 &&
        name.find_first_of("0123456789", dot + 1) == std::string::npos)
        name.erase(dot);
    return name;
}

bool isSeparator(char c)
{
    return c == '_' || c == '-' || c == ' ' || c == '.' || c == '(' || c == ')' || c == '[' || c == ']' ||
           c == ',' || c == '+' || c == '&';
}

// Words of the name: runs between separators.
std::vector<std::string> wordsOf(const std::string& name)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : name) {
        if (isSeparator(c)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// The number glued to "bpm", or one separator from it, on either side of each "bpm" in the
// lowered name `n`, with no digit beside it.
void tempiBesideBpm(const std::string& n, std::vector<float>& found)
{
    for (size_t at = n.find("bpm"); at != std::string::npos; at = n.find("bpm", at + 1)) {
        // Before: "128bpm", "128 bpm", "128_bpm", "128-bpm".
        size_t end = at;
        if (end > 0 && (n[end - 1] == ' ' || n[end - 1] == '_' || n[end - 1] == '-'))
            --end;
        size_t start = end;
        while (start > 0 && (isDigit(n[start - 1]) || n[start - 1] == '.'))
            --start;
        if (start < end) {
            const float bpm = tempoOfNumber(n.substr(start, end - start));
            if (bpm > 0.0f)
                found.push_back(bpm);
        }
        // After: "bpm128", "bpm 128", "bpm_128", "bpm-128", "bpm=128".
        size_t from = at + 3;
        if (from < n.size() && (n[from] == ' ' || n[from] == '_' || n[from] == '-' || n[from] == '='))
            ++from;
        size_t to = from;
        while (to < n.size() && isDigit(n[to]))
            ++to;
        if (to + 1 < n.size() && n[to] == '.' && isDigit(n[to + 1])) {
            ++to;
            while (to < n.size() && isDigit(n[to]))
                ++to;
        }
        if (to > from) {
            const float bpm = tempoOfNumber(n.substr(from, to - from));
            if (bpm > 0.0f)
                found.push_back(bpm);
        }
    }
}

bool equalsAny(const std::string& text, std::initializer_list<const char*> options)
{
    for (const char* o : options)
        if (text == o)
            return true;
    return false;
}

// A key as packs write it: a note with an accidental or a mode ("Am", "C#", "Bbmin", "F#maj",
// "Dminor"). A bare letter is not enough: "Loop_128_B" is as often a variant as a key.
bool isKeyWord(const std::string& word)
{
    const std::string w = lowered(word);
    if (w.size() < 2 || w[0] < 'a' || w[0] > 'g')
        return false;
    for (const char* accidental : {"", "#", "b", "sharp", "flat"}) {
        const std::string a = accidental;
        if (w.compare(1, a.size(), a) != 0)
            continue;
        const std::string mode = w.substr(1 + a.size());
        if (equalsAny(mode, {"", "m", "min", "minor", "maj", "major", "moll", "dur"}))
            return true;
    }
    return false;
}

bool isCount(const std::string& word)
{
    if (word.empty() || word.size() > 3)
        return false;
    for (const char c : word)
        if (!isDigit(c))
            return false;
    return true;
}

// A bar count in one word: "4bars", "1bar", "8Bars".
bool isBarsWord(const std::string& word)
{
    size_t digits = 0;
    while (digits < word.size() && isDigit(word[digits]))
        ++digits;
    return digits >= 1 && digits <= 3 && equalsAny(lowered(word.substr(digits)), {"bar", "bars"});
}

// A bar count in two words: "4 bars", "8_bar".
bool isBarsAfterNumber(const std::vector<std::string>& words, size_t i)
{
    return i + 1 < words.size() && isCount(words[i]) && equalsAny(lowered(words[i + 1]), {"bar", "bars"});
}

// Whether word i stands beside a key or a bar count.
bool besideKeyOrBars(const std::vector<std::string>& words, size_t i)
{
    const auto marks = [&](size_t j) { return isKeyWord(words[j]) || isBarsWord(words[j]) || isBarsAfterNumber(words, j); };
    return (i > 0 && marks(i - 1)) || (i + 1 < words.size() && marks(i + 1)) ||
           (i >= 2 && isBarsAfterNumber(words, i - 2));
}

} // namespace

float tempoInFileName(const std::string& path)
{
    const std::string name = baseName(path);
    std::vector<float> found;
    tempiBesideBpm(lowered(name), found);

    const std::vector<std::string> words = wordsOf(name);
    for (size_t i = 0; i < words.size(); ++i) {
        // "Drums 4 bars" or "128 8 bars": the count of bars is not the tempo.
        if (isBarsAfterNumber(words, i) || !besideKeyOrBars(words, i))
            continue;
        const float bpm = tempoOfNumber(words[i]);
        if (bpm > 0.0f)
            found.push_back(bpm);
    }

    if (found.empty())
        return 0.0f;
    for (const float bpm : found)
        if (bpm != found.front())
            return 0.0f;
    return found.front();
}

} // namespace tandro
