// The command line's paths turned into the list of files to analyse.
#pragma once

#include <string>
#include <vector>

namespace tandro::cli {

struct UnreadableFolder {
    std::string path;
    bool outOfDescriptors = false; // no descriptor was left to list it: the folder may be fine
};

struct InputFiles {
    std::vector<std::string> files;
    std::vector<UnreadableFolder> unreadableFolders; // folders (or subfolders) that could not be listed
};

// Each path stays where it was given, except a folder, which is replaced by every file under it,
// walked recursively: files and folders whose names start with a dot are left out, links to
// folders are not followed (no loops), and the folder's files come sorted by path, byte by byte,
// so that a run lists them in the same order on every machine. Paths that do not exist stay as
// they are, for the loader to report.
InputFiles expandInputs(const std::vector<std::string>& paths);

} // namespace tandro::cli
