#include "cli/input_files.hpp"

#include "files/path_names.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tandro::cli {

namespace {

namespace fs = std::filesystem;

UnreadableFolder unreadable(const std::string& folder, const std::error_code& error)
{
    // The walk's errors are the system's errno values. Compared as numbers: no call into the
    // error's category, which a sanitizer would check with descriptors of its own.
    return {folder, error.value() == EMFILE || error.value() == ENFILE};
}

void collectFolder(const std::string& folder, InputFiles& out, std::vector<std::string>& found)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        out.unreadableFolders.push_back(unreadable(folder, error));
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = joinPath(folder, name);
        std::error_code statusError;
        if (it->is_symlink(statusError) && it->is_directory(statusError))
            continue;
        if (it->is_directory(statusError))
            collectFolder(path, out, found);
        else if (it->is_regular_file(statusError))
            found.push_back(path);
    }
    if (error)
        out.unreadableFolders.push_back(unreadable(folder, error));
}

// "loops///" and "loops" name one folder; keep a lone "/" as it is.
std::string trimTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

InputFiles expandInputs(const std::vector<std::string>& paths)
{
    InputFiles out;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            out.files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        collectFolder(trimTrailingSlashes(path), out, found);
        std::sort(found.begin(), found.end());
        out.files.insert(out.files.end(), found.begin(), found.end());
    }
    return out;
}

} // namespace tandro::cli
