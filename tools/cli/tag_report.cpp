/*
 * Words the outcome of tagging one file, either as a tab-separated line or as a field to be put
 * inside a JSON object. Both forms read the same plan, where an empty text means a tag left out
 * and the reason stands beside it.
 */
#include "cli/tag_report.hpp"

#include "cli/printed_name.hpp"

namespace tandro::cli {

namespace {

std::string fieldText(const char* name, const std::string& value, const std::string& leftOut)
{
    return value.empty() ? std::string(name) + " not written: " + leftOut : std::string(name) + " " + value;
}

std::string jsonTextOrNull(const std::string& text)
{
    return text.empty() ? "null" : jsonString(text);
}

} // namespace

std::string tagTextLine(const std::string& file, const TagOutcome& outcome)
{
    // An error replaces the whole line, so the planned texts are not shown as if they had been
    // written.
    if (outcome.error != TagRewriteError::none)
        return errorTextLine(file, tagRewriteErrorText(outcome.error));
    const TagPlan& plan = outcome.plan;
    const char* head = outcome.dryRun ? (plan.writesAny() ? "tags to write" : "no tags to write")
                                      : (plan.writesAny() ? "tags written" : "no tags written");
    return textName(file) + "\t" + head + "\t" +
           fieldText("BPM", plan.texts.bpm, plan.bpmLeftOut) + "\t" + fieldText("KEY", plan.texts.key, plan.keyLeftOut);
}

std::string tagJsonField(const TagOutcome& outcome)
{
    const TagPlan& plan = outcome.plan;
    // The leading comma means the caller must already have a field in its object. After an error,
    // written is false but bpm and key still give the planned texts.
    std::string out = std::string(",\"tags\":{\"written\":") + (outcome.written() ? "true" : "false") +
                      ",\"dryRun\":" + (outcome.dryRun ? "true" : "false") + ",\"bpm\":" + jsonTextOrNull(plan.texts.bpm) +
                      ",\"key\":" + jsonTextOrNull(plan.texts.key) + ",\"notWritten\":[";
    bool first = true;
    // Tempo comes before key, and the comma depends on whether a reason has been printed, not on
    // the position: a missing key alone gives one entry without a comma.
    for (const std::string* reason : {&plan.bpmLeftOut, &plan.keyLeftOut}) {
        if (reason->empty())
            continue;
        out += (first ? "" : ",") + jsonString(*reason);
        first = false;
    }
    out += "]";
    if (outcome.error != TagRewriteError::none)
        out += ",\"error\":" + jsonString(tagRewriteErrorText(outcome.error));
    return out + "}";
}

} // namespace tandro::cli
