// A fresh folder for the files a test writes, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

class ScratchFolder {
public:
    ScratchFolder()
    {
        // Shared by all objects in the process, so folders alive at once differ in number; the
        // process id separates test programs running side by side.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("solver-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // Clears what a killed process with the same id may have left, so the test starts empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

    // Every file in the folder with its bytes.
    std::map<std::string, std::string> Contents() const
    {
        std::map<std::string, std::string> contents;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            contents[entry.path().filename().string()] = Read(entry.path().string());
        return contents;
    }

    static std::string Read(const std::string& file)
    {
        std::ifstream stream(file, std::ios::binary);
        // A file that cannot be opened gives an empty string, just as an empty file does.
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }
    static void Write(const std::string& file, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are there for a
        // following Read.
        std::ofstream(file, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};
