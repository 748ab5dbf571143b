/*
 * Builds the mark from the texts written and later looks a field's text up in it, so both sides
 * must agree on the form: program word, version, then "; field=text" entries.
 */
#include "pipeline/own_tags.hpp"

#include "analysis/analysis_version.hpp"

namespace tandro {

namespace {

constexpr const char* programWord = "tandro-lab-lite analysis ";

// The text after "`field`=" up to the next ';' in `mark`; false when the mark names no such text.
bool markedText(const std::string& mark, const std::string& field, std::string& text)
{
    const std::string key = "; " + field + "=";
    const size_t at = mark.find(key);
    if (at == std::string::npos)
        return false;
    const size_t start = at + key.size();
    const size_t end = mark.find(';', start);
    text = mark.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

} // namespace

std::string ownTagsMark(const std::string& bpmText, const std::string& keyText)
{
    std::string mark = programWord + std::to_string(analysisVersion);
    // An empty text adds no entry, so writtenByUs later answers false for that field.
    if (!bpmText.empty())
        mark += "; bpm=" + bpmText;
    if (!keyText.empty())
        mark += "; key=" + keyText;
    return mark;
}

bool writtenByUs(const std::string& marks, const char* field, const std::string& value)
{
    // The program word alone is compared, so a mark from another analysis version passes too.
    if (marks.compare(0, std::string(programWord).size(), programWord) != 0)
        return false;
    std::string text;
    return markedText(marks, field, text) && text == value;
}

} // namespace tandro
