// The command-line tool's option table: how arguments are read against a command's rows, and the
// option list its help prints.
#include "cli/option_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tandro::cli;

namespace {

// What readOptions handed over, as one line per option or operand.
std::vector<std::string> read(CommandId command, const std::vector<std::string>& args, std::string& problem)
{
    // Options are recorded as they are met, operands only after the reading ends, so the result
    // lists options first whatever the order of args: a.wav, --json, b.wav gives the json line,
    // then the two operands.
    std::vector<std::string> seen;
    std::vector<std::string> operands;
    problem = readOptions(
        command, args,
        [&](const OptionValue& option) -> std::string {
            // Recorded before the answer is chosen, so a refused option still leaves its line.
            seen.push_back("option " + std::to_string(static_cast<int>(option.id)) + (option.missing ? " missing" : "") +
                           " [" + option.value + "]");
            // A text returned here refuses the option, stops the reading and comes back as the
            // problem; an empty one lets it go on.
            return option.value == "refused" ? "refused here" : "";
        },
        operands);
    for (const std::string& o : operands)
        seen.push_back("operand " + o);
    return seen;
}

// Must build exactly the text that the callback in read builds, since the two are compared as
// strings. Ids go in as their enum numbers on both sides, so renumbering OptionId breaks nothing
// here.
std::string optionLine(OptionId id, const std::string& value, bool missing = false)
{
    return "option " + std::to_string(static_cast<int>(id)) + (missing ? " missing" : "") + " [" + value + "]";
}

} // namespace

TEST(OptionTable, ReadsEachSpellingAgainstTheCommandsOwnRows)
{
    struct Case {
        const char* name;
        CommandId command;
        std::vector<std::string> args;
        std::vector<std::string> seen;
        std::string problem;
    };
    // The callback gets values unchecked: -jx hands over "x" although the option counts jobs, so
    // judging a value is left to whoever takes it.
    const Case cases[] = {
        {"a switch and operands in order", CommandId::sync, {"a.wav", "--json", "b.wav"},
         {optionLine(OptionId::json, ""), "operand a.wav", "operand b.wav"}, ""},
        {"a value apart and attached", CommandId::analyze, {"--key-notation", "flats", "--tempo-range=95-190"},
         {optionLine(OptionId::keyNotation, "flats"), optionLine(OptionId::tempoRange, "95-190")}, ""},
        {"a value that is missing", CommandId::render, {"x", "--out"}, {optionLine(OptionId::out, "", true), "operand x"}, ""},
        {"a short option, value apart or attached", CommandId::analyze, {"-j", "3", "-j4", "-jx"},
         {optionLine(OptionId::jobs, "3"), optionLine(OptionId::jobs, "4"), optionLine(OptionId::jobs, "x")}, ""},
        {"a value may start with a dash", CommandId::render, {"--out", "--json"}, {optionLine(OptionId::out, "--json")}, ""},
        {"after --, dashes are operands", CommandId::sync, {"--", "--json", "-"}, {"operand --json", "operand -"}, ""},
        {"- and the empty name are operands", CommandId::analyze, {"-", ""}, {"operand -", "operand "}, ""},
        {"another command's option is unknown", CommandId::analyze, {"--target", "a"}, {}, "unknown option --target"},
        {"a switch takes no value", CommandId::sync, {"--json=1"}, {}, "unknown option --json=1"},
        {"a prefix is not the option", CommandId::render, {"--mi"}, {}, "unknown option --mi"},
        {"the first refusal stops the reading", CommandId::sync, {"--target", "refused", "--json"},
         {optionLine(OptionId::target, "refused")}, "refused here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        // The call to read also fills problem, so it has to come before the check of problem
        // below.
        EXPECT_EQ(read(c.command, c.args, problem), c.seen);
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(OptionTable, TheHelpListsEachCommandsOptionsInAColumn)
{
    const std::string render = optionsHelp(CommandId::render);
    // A label too long for the column gets a line of its own; continuations are indented to it.
    EXPECT_NE(render.find("  --mix-length shortest|longest|BARS\n                           the mix as long"),
              std::string::npos);
    // Descriptions start after 27 characters: this label takes 11 and is padded with 16 spaces.
    // The --mix-length label takes 36, which is why its description moves to the next line.
    EXPECT_NE(render.find("  --out DIR                the folder to write to"), std::string::npos);
    EXPECT_EQ(render.find("--target"), std::string::npos) << "render takes no --target";
    const std::string sync = optionsHelp(CommandId::sync);
    EXPECT_NE(sync.find("  --target a|b|mean|BPM    the tempo both clips go to"), std::string::npos);
    for (const std::string& help : {render, sync, optionsHelp(CommandId::analyze)}) {
        const std::string last = "  -h, --help               show this help\n";
        // Without this guard a help text shorter than the last line would make the unsigned
        // subtraction below wrap, and substr would throw instead of the test failing plainly.
        ASSERT_GE(help.size(), last.size());
        EXPECT_EQ(help.substr(help.size() - last.size()), last);
    }
}
