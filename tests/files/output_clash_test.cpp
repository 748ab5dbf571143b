// Planned outputs against the inputs and each other, by file identity rather than by name.
#include "files/output_clash.hpp"

#include "clip_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace tandro;
using tandro_test::TempDir;

// One folder set-up with the verdict expected for each planned output; `expected` and
// `expectedOther` run parallel to `outputs`.
struct ClashCase {
    const char* name;
    // Shell-like set-up of the folder, applied in order: "f NAME" a file, "d NAME" a folder,
    // "h NAME TARGET" a hard link, "s NAME TARGET" a symbolic link.
    std::vector<std::string> setup;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // Passed on as the permission to replace existing files. It does not excuse an output that is
    // an input, a folder or another output's file.
    bool replace;
    std::vector<OutputClash> expected;
    // For isInput an index into `inputs`, for sameAsOtherOutput an index into `outputs`. For the
    // other verdicts it is not compared, and the table holds 0 there.
    std::vector<size_t> expectedOther;
};

// Carries out the steps in order. A hard link needs its target to exist already, so the "f" step
// for it comes first; a symbolic link may come before its target or have none.
void build(const TempDir& dir, const std::vector<std::string>& setup)
{
    for (const std::string& step : setup) {
        // For "h a.synced.wav b.wav" the kind is 'h', the name is "a.synced.wav" and the target,
        // after the space, is "b.wav".
        const char kind = step[0];
        const std::string rest = step.substr(2);
        const size_t space = rest.find(' ');
        // A step without a target has no second space: find gives npos, and substr then takes the
        // whole rest as the name.
        const std::string name = rest.substr(0, space);
        if (kind == 'f')
            std::ofstream(dir.file(name)) << name;
        else if (kind == 'd')
            std::filesystem::create_directory(dir.file(name));
        else if (kind == 'h')
            std::filesystem::create_hard_link(dir.file(rest.substr(space + 1)), dir.file(name));
        else if (kind == 's')
            std::filesystem::create_symlink(rest.substr(space + 1), dir.file(name));
    }
}

class OutputClashTest : public ::testing::TestWithParam<ClashCase> {};

TEST_P(OutputClashTest, EachOutputIsJudged)
{
    const ClashCase& c = GetParam();
    TempDir dir;
    build(dir, c.setup);
    std::vector<std::string> inputs, outputs;
    for (const std::string& n : c.inputs)
        inputs.push_back(dir.file(n));
    // An empty name stays empty instead of turning into a path inside the folder.
    for (const std::string& n : c.outputs)
        outputs.push_back(n.empty() ? n : dir.file(n));
    const std::vector<OutputCheck> checks = checkPlannedOutputs(outputs, inputs, c.replace);
    // Stops here on a wrong count, since the loop indexes `expected` and `expectedOther` by the
    // position in `checks`.
    ASSERT_EQ(checks.size(), c.expected.size());
    for (size_t i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i].clash, c.expected[i]) << "output " << i;
        if (c.expected[i] == OutputClash::isInput || c.expected[i] == OutputClash::sameAsOtherOutput) {
            EXPECT_EQ(checks[i].other, c.expectedOther[i]) << "output " << i;
        }
    }
}

// Short names for the table; isFolder and nameTooLong are spelled out where they occur.
const OutputClash none = OutputClash::none;
const OutputClash input = OutputClash::isInput;
const OutputClash same = OutputClash::sameAsOtherOutput;
const OutputClash exists = OutputClash::exists;

// Several cases need more than a comparison of names. In "two_outputs_one_file" mix.wav is a hard
// link to a.synced.wav, so output 2 clashes with output 0 even with replacing allowed. In
// "two_outputs_one_new_name" x.wav does not exist yet, so there is no file to compare and the
// equal path must be enough. In "input_is_a_link_to_an_output" link.wav leads to a.synced.wav, so
// output 1 is input 0. The name of 256 bytes is one over the usual limit of 255. Case names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputClashTest,
    ::testing::Values(
        ClashCase{"free_names", {"f a.wav", "f b.wav"}, {"a.wav", "b.wav"}, {"a.synced.wav", "b.synced.wav"}, false,
                  {none, none}, {0, 0}},
        ClashCase{"output_named_as_input_b", {"f song.wav", "f song.synced.wav"}, {"song.wav", "song.synced.wav"},
                  {"song.synced.wav", "song.synced.synced.wav"}, true, {input, none}, {1, 0}},
        ClashCase{"mix_named_as_input_a", {"f mix.wav", "f other.wav"}, {"mix.wav", "other.wav"},
                  {"mix.synced.wav", "other.synced.wav", "mix.wav"}, true, {none, none, input}, {0, 0, 0}},
        ClashCase{"hard_link_to_an_input", {"f a.wav", "f b.wav", "h a.synced.wav b.wav"}, {"a.wav", "b.wav"},
                  {"a.synced.wav", "b.synced.wav"}, true, {input, none}, {1, 0}},
        ClashCase{"symbolic_link_to_an_input", {"f a.wav", "f b.wav", "s b.synced.wav a.wav"}, {"a.wav", "b.wav"},
                  {"a.synced.wav", "b.synced.wav"}, true, {none, input}, {0, 0}},
        ClashCase{"input_is_a_link_to_an_output", {"f a.synced.wav", "s link.wav a.synced.wav", "f a.wav"},
                  {"link.wav", "a.wav"}, {"link.synced.wav", "a.synced.wav"}, true, {none, input}, {0, 0}},
        ClashCase{"two_outputs_one_file", {"f a.wav", "f b.wav", "f a.synced.wav", "h mix.wav a.synced.wav"},
                  {"a.wav", "b.wav"}, {"a.synced.wav", "b.synced.wav", "mix.wav"}, true, {none, none, same}, {0, 0, 0}},
        ClashCase{"two_outputs_one_new_name", {"f a.wav", "f b.wav"}, {"a.wav", "b.wav"}, {"x.wav", "x.wav"}, false,
                  {none, same}, {0, 0}},
        ClashCase{"existing_output_kept", {"f a.wav", "f b.wav", "f b.synced.wav"}, {"a.wav", "b.wav"},
                  {"a.synced.wav", "b.synced.wav"}, false, {none, exists}, {0, 0}},
        ClashCase{"existing_output_replaced", {"f a.wav", "f b.wav", "f b.synced.wav"}, {"a.wav", "b.wav"},
                  {"a.synced.wav", "b.synced.wav"}, true, {none, none}, {0, 0}},
        ClashCase{"dangling_link_counts_as_existing", {"f a.wav", "f b.wav", "s a.synced.wav nowhere"},
                  {"a.wav", "b.wav"}, {"a.synced.wav", "b.synced.wav"}, false, {exists, none}, {0, 0}},
        ClashCase{"folder_never_replaced", {"f a.wav", "f b.wav", "d a.synced.wav"}, {"a.wav", "b.wav"},
                  {"a.synced.wav", "b.synced.wav"}, true, {OutputClash::isFolder, none}, {0, 0}},
        ClashCase{"name_too_long", {"f a.wav", "f b.wav"}, {"a.wav", "b.wav"},
                  {std::string(256, 'n'), "b.synced.wav"}, false, {OutputClash::nameTooLong, none}, {0, 0}},
        ClashCase{"missing_input_skipped", {"f a.wav"}, {"a.wav", "absent.wav"}, {"a.synced.wav", "absent.synced.wav"},
                  false, {none, none}, {0, 0}}),
    [](const ::testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

} // namespace
