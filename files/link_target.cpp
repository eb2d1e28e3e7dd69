#include "link_target.h"

#include <filesystem>
#include <system_error>

std::string LinkTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path current(path);  // the bytes as they are (UTF-8 on Windows through the manifest)
    // More links than the system itself follows: a loop.
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)) || error)
            return current.string();
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            return path;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return path;
}
