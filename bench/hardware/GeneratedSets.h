#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace velmora::bench {

// A folder of this process's own (named from name and the process id) into which the repository's
// generator has written the generated sets its arguments name, each in a subfolder of the set's
// name. Removed at exit. The benchmark stops when the generator fails.
inline std::filesystem::path generatedSets(const std::string& name, const std::string& arguments)
{
    const auto root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    const std::string command =
        std::string("python3 '") + HWDB_GENERATOR + "' '" + root.string() + "' " + arguments + " > /dev/null";
    if (std::system(command.c_str()) != 0)
        std::abort();
    static std::vector<std::filesystem::path> made;
    if (made.empty())
        std::atexit([] {
            for (const auto& folder : made)
            {
                std::error_code error;
                std::filesystem::remove_all(folder, error);
            }
        });
    made.push_back(root);
    return root;
}

} // namespace velmora::bench
