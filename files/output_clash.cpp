/*
 * Gives each planned output at most one clash, using only stat calls, so nothing is created or
 * changed. The inputs' keys are gathered first; then each output is resolved to a Place and
 * compared with the inputs and with the outputs before it. The order of the tests decides which
 * clash is reported: an input or an earlier output comes before a folder or an existing file.
 */
#include "files/output_clash.hpp"

#include "files/file_identity.hpp"
#include "files/path_names.hpp"
#include "files/staged_file.hpp"

#include <cerrno>

#include <sys/stat.h>

namespace tandro {

namespace {

// What an output name leads to: the file there, or, when nothing is there yet, its folder and
// its name, which two names for one place still share.
struct Place {
    bool exists = false;
    FileKey key;
    FileKey folder;
    std::string name;
    bool operator==(const Place& o) const
    {
        return exists == o.exists && (exists ? key == o.key : folder == o.folder && name == o.name);
    }
};

} // namespace

std::vector<OutputCheck> checkPlannedOutputs(const std::vector<std::string>& outputs,
                                             const std::vector<std::string>& inputs, bool replaceExisting)
{
    std::vector<FileKey> inputKeys(inputs.size());
    std::vector<bool> inputExists(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        inputExists[i] = fileKeyOf(inputs[i], inputKeys[i]);

    std::vector<OutputCheck> checks(outputs.size());
    std::vector<Place> places(outputs.size());
    for (size_t o = 0; o < outputs.size(); ++o) {
        OutputCheck& check = checks[o];
        Place& place = places[o];
        struct stat own {};
        // lstat sees a link itself: a dangling link is named here although stat finds nothing
        // behind it, and it still counts as taken in the last test.
        const bool named = ::lstat(outputs[o].c_str(), &own) == 0;
        if (!named && errno == ENAMETOOLONG) {
            check.clash = OutputClash::nameTooLong;
            continue;
        }
        struct stat target {};
        place.exists = ::stat(outputs[o].c_str(), &target) == 0;
        if (place.exists) {
            place.key = {static_cast<uint64_t>(target.st_dev), static_cast<uint64_t>(target.st_ino)};
        } else {
            // With no file to compare, "out/a.wav" and "./out/a.wav" still match through the same
            // folder key and the name "a.wav".
            fileKeyOf(folderOf(outputs[o]), place.folder);
            place.name = baseNameOf(outputs[o]);
        }
        for (size_t i = 0; i < inputs.size() && check.clash == OutputClash::none; ++i) {
            if (place.exists && inputExists[i] && place.key == inputKeys[i]) {
                check.clash = OutputClash::isInput;
                check.other = i;
            }
        }
        for (size_t e = 0; e < o && check.clash == OutputClash::none; ++e) {
            // An output whose name was too long left its Place unfilled, so there is nothing to
            // compare with.
            if (checks[e].clash != OutputClash::nameTooLong && place == places[e]) {
                check.clash = OutputClash::sameAsOtherOutput;
                check.other = e;
            }
        }
        if (check.clash != OutputClash::none)
            continue;
        if (place.exists && S_ISDIR(target.st_mode))
            check.clash = OutputClash::isFolder;
        else if (named && !replaceExisting)
            check.clash = OutputClash::exists;
    }
    return checks;
}

} // namespace tandro
