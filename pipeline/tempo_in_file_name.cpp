#include "pipeline/tempo_in_file_name.hpp"

#include "analysis/tempo_range.hpp"

#include <cmath>
#include <cstdlib>
#include <regex>
#include <vector>

namespace tandro {

namespace {

// A tempo as names write it: two or three digits, no leading zero, perhaps one or two decimals.
const char* const tempoNumber = "([1-9][0-9]{1,2}(?:\\.[0-9]{1,2})?)";

float parsedTempo(const std::string& text)
{
    const float bpm = std::strtof(text.c_str(), nullptr);
    return bpm >= minTempoBpm && bpm <= maxTempoBpm ? bpm : 0.0f;
}

std::string baseName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = name.find_last_of('.');
    // Only a short tail after the last dot is an extension: "127.5bpm" keeps its decimal.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 5 &&
        name.find_first_of("0123456789", dot + 1) == std::string::npos)
        name.erase(dot);
    return name;
}

// Words of the name: runs between separators.
std::vector<std::string> wordsOf(const std::string& name)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : name) {
        if (c == '_' || c == '-' || c == ' ' || c == '.' || c == '(' || c == ')' || c == '[' || c == ']' ||
            c == ',' || c == '+' || c == '&') {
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

// A key as packs write it: a note with an accidental or a mode ("Am", "C#", "Bbmin", "F#maj",
// "Dminor"). A bare letter is not enough: "Loop_128_B" is as often a variant as a key.
bool isKeyWord(const std::string& word)
{
    static const std::regex key("[A-G](?:#|b|sharp|flat)?(?:m|min|minor|maj|major|moll|dur)?", std::regex::icase);
    static const std::regex bare("[A-Ga-g]");
    return std::regex_match(word, key) && !std::regex_match(word, bare);
}

// A bar count: "4bars", "1bar", "8Bars"; "bars" alone follows a number word.
bool isBarsWord(const std::string& word)
{
    static const std::regex bars("[0-9]{1,3}bars?", std::regex::icase);
    return std::regex_match(word, bars);
}

bool isBarsAfterNumber(const std::vector<std::string>& words, size_t i)
{
    static const std::regex count("[0-9]{1,3}");
    static const std::regex bars("bars?", std::regex::icase);
    return i + 1 < words.size() && std::regex_match(words[i], count) && std::regex_match(words[i + 1], bars);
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

    // The number glued to, or one separator from, "bpm", on either side; no digit beside it.
    static const std::regex before(std::string("(?:^|[^0-9.])") + tempoNumber + "[ _-]?bpm", std::regex::icase);
    static const std::regex after(std::string("bpm[ _=-]?") + tempoNumber + "(?![0-9])", std::regex::icase);
    for (const std::regex* pattern : {&before, &after}) {
        for (std::sregex_iterator it(name.begin(), name.end(), *pattern), end; it != end; ++it) {
            const float bpm = parsedTempo((*it)[1].str());
            if (bpm > 0.0f)
                found.push_back(bpm);
        }
    }

    static const std::regex number(tempoNumber);
    const std::vector<std::string> words = wordsOf(name);
    for (size_t i = 0; i < words.size(); ++i) {
        if (!std::regex_match(words[i], number) || !besideKeyOrBars(words, i))
            continue;
        // "Drums 4 bars" or "128 8 bars": the count of bars is not the tempo.
        if (i + 1 < words.size() && isBarsAfterNumber(words, i))
            continue;
        const float bpm = parsedTempo(words[i]);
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
