// A fuzzer's scratch folder: made fresh under the temporary folder, the working
// folder from then on (relative names land there), removed when the fuzzer ends.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// `prefix`: the start of the folder's name. Exits when it cannot be made.
inline std::filesystem::path EnterFuzzFolder(const char* prefix)
{
    namespace fs = std::filesystem;
    static fs::path folder;
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
        std::fprintf(stderr, "\n== Verletzt: kein Arbeitsordner\n%s\n", pattern.c_str());
        std::abort();
    }
    folder = fs::canonical(pattern);
    std::atexit([] {
        std::error_code error;
        fs::remove_all(folder, error);
    });
    return folder;
}
