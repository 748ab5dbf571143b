#include "cli/command.hpp"

#include <cstdio>
#include <cstring>

namespace tandro::cli {

int usageError(const Command& command, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
    std::fprintf(stderr, "usage: %s %s\nTry '%s %s --help' for more.\n", programName, command.synopsis,
                 programName, command.name);
    return usageErrorStatus;
}

bool readValueOption(const std::vector<std::string>& args, size_t& i, const char* name, std::string& value,
                     bool& missing)
{
    const std::string& arg = args[i];
    const size_t length = std::strlen(name);
    missing = false;
    if (arg == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (arg.size() > length && arg.compare(0, length, name) == 0 && arg[length] == '=') {
        value = arg.substr(length + 1);
        return true;
    }
    return false;
}

} // namespace tandro::cli
