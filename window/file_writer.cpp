#include "file_writer.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {
namespace fs = std::filesystem;

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void RemoveQuietly(const std::string& path)
{
    std::error_code error;
    fs::remove(path, error);
}
}  // namespace

bool FileWriter::Pass()
{
    const bool fail = pointsPassed_ == failAtPoint_;
    ++pointsPassed_;
    return !fail;
}

FileWriteResult FileWriter::ReplaceFiles(const std::vector<FileContent>& files)
{
    const std::string tag = "." + std::to_string(static_cast<long>(::getpid())) + "-";
    std::vector<std::string> temporaries;
    auto removeTemporaries = [&] {
        for (const std::string& temporary : temporaries)
            RemoveQuietly(temporary);
    };

    // 1. Every file completely into its temporary file.
    for (std::size_t index = 0; index < files.size(); ++index) {
        const FileContent& file = files[index];
        std::string temporary = file.path + tag + std::to_string(++temporaryCounter_) + ".tmp";
        std::FILE* stream = Pass() ? std::fopen(temporary.c_str(), "wbx") : nullptr;
        if (!stream) {
            removeTemporaries();
            return {false, index};
        }
        temporaries.push_back(temporary);
        bool written = true;
        std::size_t offset = 0;
        do {
            const std::size_t count = std::min(kWriteChunk, file.bytes.size() - offset);
            if (!Pass() || std::fwrite(file.bytes.data() + offset, 1, count, stream) != count) {
                written = false;
                break;
            }
            offset += count;
        } while (offset < file.bytes.size());
        const bool closed = std::fclose(stream) == 0;
        if (!Pass() || !closed || !written) {
            removeTemporaries();
            return {false, index};
        }
    }

    // 2. Rename into place. Targets that already exist are kept under a backup name
    // first, so that a failed rename later in the set can put them back.
    std::vector<std::string> backups(files.size());
    std::vector<bool> replaced(files.size(), false);
    auto rollBack = [&](std::size_t failed) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::error_code error;
            if (!backups[i].empty()) {
                // The earlier file back in place. A backup that is a hard link of an
                // untouched target renames to nothing, so it is removed as well.
                fs::rename(backups[i], files[i].path, error);
                RemoveQuietly(backups[i]);
            } else if (replaced[i]) {
                RemoveQuietly(files[i].path);  // there was none before
            }
        }
        removeTemporaries();
        return FileWriteResult{false, failed};
    };
    if (files.size() > 1) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!Exists(files[i].path))
                continue;
            std::string backup = files[i].path + tag + std::to_string(++temporaryCounter_) + ".bak";
            std::error_code error;
            fs::create_hard_link(files[i].path, backup, error);
            if (error) {
                error.clear();
                fs::copy_file(files[i].path, backup, error);
            }
            if (error) {
                for (const std::string& made : backups)
                    if (!made.empty())
                        RemoveQuietly(made);
                removeTemporaries();
                return {false, i};
            }
            backups[i] = backup;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code error;
        if (!Pass())
            return rollBack(i);
        fs::rename(temporaries[i], files[i].path, error);
        if (error)
            return rollBack(i);
        replaced[i] = true;
    }
    for (const std::string& backup : backups)
        if (!backup.empty())
            RemoveQuietly(backup);
    return {};
}
