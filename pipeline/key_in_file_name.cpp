#include "pipeline/key_in_file_name.hpp"

#include "pipeline/key_text.hpp"

#include <cctype>
#include <vector>

namespace tandro {

namespace {

std::string baseName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 5)
        name.erase(dot);
    return name;
}

// Letters, digits and '#' make words; everything else parts them.
std::vector<std::string> wordsOf(const std::string& name)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '#') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

bool isUpperNote(const std::string& word) { return !word.empty() && word[0] >= 'A' && word[0] <= 'G'; }

// A word that is a note and nothing more ("A", "F#", "Bb"; lower case only with a sharp: "f#").
bool isNoteWord(const std::string& word, int32_t& root)
{
    const size_t used = noteOfText(word, root);
    if (used == 0 || used != word.size())
        return false;
    return isUpperNote(word) || (used == 2 && word[1] == '#');
}

// -1 for no mode word, else the mode.
int32_t modeOfWord(const std::string& word)
{
    const std::string w = lowered(word);
    if (w == "major" || w == "maj")
        return 0;
    if (w == "minor" || w == "min")
        return 1;
    return -1;
}

// A note with its mode in one word.
bool isKeyWord(const std::string& word, int32_t& root, int32_t& mode)
{
    const size_t used = noteOfText(word, root);
    if (used == 0 || used == word.size())
        return false;
    const std::string rest = word.substr(used);
    if (rest == "m") {
        // "Am", "F#m", "f#m"; not "am" (a word) nor "bm" alone.
        if (!isUpperNote(word) && !(used == 2 && word[1] == '#'))
            return false;
        mode = 1;
        return true;
    }
    const int32_t named = modeOfWord(rest);
    if (named < 0)
        return false;
    mode = named;
    return true;
}

// "8A", "12B", exactly so.
bool isWheelWord(const std::string& word, int32_t& root, int32_t& mode)
{
    if (word.size() < 2 || (word.back() != 'A' && word.back() != 'B'))
        return false;
    return keyOfText(word, root, mode);
}

} // namespace

bool keyInFileName(const std::string& path, int32_t& root, int32_t& mode)
{
    const std::vector<std::string> words = wordsOf(baseName(path));
    bool found = false;
    int32_t foundRoot = 0;
    int32_t foundMode = 0;
    bool conflict = false;
    const auto note = [&](int32_t r, int32_t m) {
        if (found && (r != foundRoot || m != foundMode))
            conflict = true;
        found = true;
        foundRoot = r;
        foundMode = m;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        int32_t r = 0;
        int32_t m = 0;
        if (isKeyWord(words[i], r, m) || isWheelWord(words[i], r, m)) {
            note(r, m);
            continue;
        }
        if (!isNoteWord(words[i], r) || i + 1 >= words.size())
            continue;
        // "A Major", "F Harmonic Minor": the mode word next, or after one word that names a minor scale.
        size_t next = i + 1;
        const std::string between = lowered(words[next]);
        if ((between == "harmonic" || between == "natural" || between == "melodic") && next + 1 < words.size())
            ++next;
        const int32_t named = modeOfWord(words[next]);
        if (named < 0 || (next > i + 1 && named != 1))
            continue;
        note(r, named);
        i = next;
    }
    if (!found || conflict)
        return false;
    root = foundRoot;
    mode = foundMode;
    return true;
}

} // namespace tandro
