#include "file_writer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kNamePrefix = ".kovrane-";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kBackupSuffix = ".bak";
constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Fresh names drawn before a create gives up: with 62^6 names a second collision
// in a row already means something else is filling the folder.
constexpr int kNameAttempts = 100;

// A file descriptor that is closed when it goes out of scope; closing it also
// releases a lock taken on it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() { Close(); }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    bool Close()  // true when the descriptor was open and closing it reported no error
    {
        if (fd_ < 0)
            return false;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

private:
    int fd_ = -1;
};

struct Folder {
    std::string path;
    Descriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::size_t firstFile = 0;  // the first file of the set in this folder
};

bool IsOwnName(std::string_view name)
{
    if (name.size() != kNamePrefix.size() + kRandomLength + kTemporarySuffix.size() || !name.starts_with(kNamePrefix))
        return false;
    const std::string_view suffix = name.substr(kNamePrefix.size() + kRandomLength);
    if (suffix != kTemporarySuffix && suffix != kBackupSuffix)
        return false;
    const std::string_view random = name.substr(kNamePrefix.size(), kRandomLength);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return kNameAlphabet.find(c) != std::string_view::npos; });
}

std::string RandomName(std::mt19937_64& random, std::string_view suffix)
{
    std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
    std::string name(kNamePrefix);
    for (std::size_t i = 0; i < kRandomLength; ++i)
        name += kNameAlphabet[pick(random)];
    name += suffix;
    return name;
}

// Creates a new file of the own pattern in the folder, the mode left to the umask
// as for any new file; a name that exists already is drawn again.
Descriptor CreateTemporary(int folder, std::mt19937_64& random, std::string& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = RandomName(random, kTemporarySuffix);
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return Descriptor(fd);
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return {};
}

// A second name for an existing target that a rollback can rename back: a hard
// link, or a copy where the file system has no hard links.
bool CreateBackup(const Folder& folder, const std::string& target, std::mt19937_64& random, std::string& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = RandomName(random, kBackupSuffix);
        if (::linkat(folder.fd.Get(), target.c_str(), folder.fd.Get(), name.c_str(), 0) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        std::error_code error;
        fs::copy_file(fs::path(folder.path) / target, fs::path(folder.path) / name, error);
        if (!error)
            return true;
        if (error != std::errc::file_exists)
            break;
    }
    name.clear();
    return false;
}

// Waits for the exclusive lock on the folder, at most `wait`. A file system that
// has no such locks gives no protection against a second writer, but is written as
// before rather than refused.
bool LockFolder(int folder, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(10),
                                                                                 deadline - now));
    }
}

// Removes the temporary and backup files of the own pattern that no running writer
// holds. Runs under the folder's lock, so no writer that takes it is between its
// first temporary and its last rename here; the lock of each file guards against
// a writer on a file system without folder locks.
void RemoveLeftovers(int folder)
{
    std::vector<std::string> found;
    {
        const int scan = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (scan < 0)
            return;
        DIR* directory = ::fdopendir(scan);
        if (!directory) {
            ::close(scan);
            return;
        }
        while (const dirent* entry = ::readdir(directory))
            if (IsOwnName(entry->d_name))
                found.emplace_back(entry->d_name);
        ::closedir(directory);
    }
    for (const std::string& name : found) {
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) {
            // The backup of a target that is a symbolic link; a link holds no lock.
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, name.c_str(), 0);
    }
}

enum class Target { Missing, Writable, Protected };

// Whether the target exists and whether this process may write it, as an open for
// writing would decide; `mode` gets its permission bits.
Target CheckTarget(int folder, const std::string& name, mode_t& mode)
{
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, 0) != 0)
        return Target::Missing;
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
        return Target::Protected;
    mode = status.st_mode & 0777;
    return Target::Writable;
}

bool WriteAll(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
}  // namespace

FileWriter::FileWriter()
{
    std::random_device device;
    names_.seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

bool FileWriter::Pass()
{
    if (atPoint_)
        atPoint_(pointsPassed_);
    const bool fail = pointsPassed_ == failAtPoint_;
    ++pointsPassed_;
    return !fail;
}

FileWriteResult FileWriter::ReplaceFiles(const std::vector<FileContent>& files)
{
    // 0. The folders of the set, each opened once, locked and cleared of leftovers.
    // Locks are taken in the order of the folders' identities, so that two writers
    // whose sets share several folders cannot wait for each other.
    std::vector<Folder> folders;
    std::vector<std::size_t> folderOf(files.size());
    std::vector<std::string> names(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        // The system would cut a name at a NUL and write the file named by the part
        // before it.
        if (files[index].path.find('\0') != std::string::npos)
            return {false, index};
        const fs::path path(files[index].path);
        names[index] = path.filename().string();
        if (names[index].empty() || names[index] == "." || names[index] == "..")
            return {false, index};
        Folder folder;
        folder.path = path.has_parent_path() ? path.parent_path().string() : ".";
        folder.fd = Descriptor(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!folder.fd.Valid() || ::fstat(folder.fd.Get(), &status) != 0)
            return {false, index};
        const auto same = std::find_if(folders.begin(), folders.end(), [&](const Folder& known) {
            return known.device == status.st_dev && known.inode == status.st_ino;
        });
        if (same != folders.end()) {
            folderOf[index] = static_cast<std::size_t>(same - folders.begin());
            continue;
        }
        folder.device = status.st_dev;
        folder.inode = status.st_ino;
        folder.firstFile = index;
        folderOf[index] = folders.size();
        folders.push_back(std::move(folder));
    }
    std::vector<const Folder*> lockOrder;
    for (const Folder& folder : folders)
        lockOrder.push_back(&folder);
    std::sort(lockOrder.begin(), lockOrder.end(), [](const Folder* a, const Folder* b) {
        return std::pair(a->device, a->inode) < std::pair(b->device, b->inode);
    });
    for (const Folder* folder : lockOrder)
        if (!LockFolder(folder->fd.Get(), lockWait_))
            return {false, folder->firstFile};
    for (const Folder& folder : folders)
        RemoveLeftovers(folder.fd.Get());
    auto folderFd = [&](std::size_t index) { return folders[folderOf[index]].fd.Get(); };

    std::vector<std::string> temporaries;
    std::vector<bool> replaced(files.size(), false);
    auto removeTemporaries = [&] {
        for (std::size_t i = 0; i < temporaries.size(); ++i)
            if (!replaced[i])
                ::unlinkat(folderFd(i), temporaries[i].c_str(), 0);
    };

    // 1. Every file completely into its temporary file.
    for (std::size_t index = 0; index < files.size(); ++index) {
        const FileContent& file = files[index];
        std::string temporary;
        Descriptor stream;
        if (Pass()) {
            mode_t mode = 0;
            const Target target = CheckTarget(folderFd(index), names[index], mode);
            if (target != Target::Protected)
                stream = CreateTemporary(folderFd(index), names_, temporary);
            if (stream.Valid()) {
                // Held while the file is written, so that no other writer takes it
                // for a leftover. A new file cannot be held by anyone yet.
                ::flock(stream.Get(), LOCK_EX | LOCK_NB);
                // A file system without permission bits keeps its own.
                if (target == Target::Writable)
                    ::fchmod(stream.Get(), mode);
            }
        }
        if (!stream.Valid()) {
            removeTemporaries();
            return {false, index};
        }
        temporaries.push_back(temporary);
        bool written = true;
        std::size_t offset = 0;
        do {
            const std::size_t count = std::min(kWriteChunk, file.bytes.size() - offset);
            if (!Pass() || !WriteAll(stream.Get(), file.bytes.data() + offset, count)) {
                written = false;
                break;
            }
            offset += count;
        } while (offset < file.bytes.size());
        const bool closed = stream.Close();
        if (!Pass() || !closed || !written) {
            removeTemporaries();
            return {false, index};
        }
    }

    // 2. Rename into place. Targets that already exist are kept under a backup name
    // first, so that a failed rename later in the set can put them back.
    std::vector<std::string> backups(files.size());
    std::vector<Descriptor> backupLocks;
    auto removeBackups = [&] {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!backups[i].empty())
                ::unlinkat(folderFd(i), backups[i].c_str(), 0);
    };
    auto rollBack = [&](std::size_t failed) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!backups[i].empty()) {
                // The earlier file back in place. A backup that is a hard link of an
                // untouched target renames to nothing, so it is removed as well.
                ::renameat(folderFd(i), backups[i].c_str(), folderFd(i), names[i].c_str());
                ::unlinkat(folderFd(i), backups[i].c_str(), 0);
            } else if (replaced[i]) {
                ::unlinkat(folderFd(i), names[i].c_str(), 0);  // there was none before
            }
        }
        removeTemporaries();
        return FileWriteResult{false, failed};
    };
    if (files.size() > 1) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat status {};
            if (::fstatat(folderFd(i), names[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!CreateBackup(folders[folderOf[i]], names[i], names_, backups[i])) {
                removeBackups();
                removeTemporaries();
                return {false, i};
            }
            // Held until the set is done, as the temporary files are (a backup of a
            // symbolic link cannot be opened and is not held).
            Descriptor lock(::openat(folderFd(i), backups[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (lock.Valid() && ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0)
                backupLocks.push_back(std::move(lock));
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!Pass())
            return rollBack(i);
        // The permission is checked again: it may have been taken away while the set
        // was written, and a rename would go around it.
        mode_t mode = 0;
        if (CheckTarget(folderFd(i), names[i], mode) == Target::Protected)
            return rollBack(i);
        if (::renameat(folderFd(i), temporaries[i].c_str(), folderFd(i), names[i].c_str()) != 0)
            return rollBack(i);
        replaced[i] = true;
    }
    removeBackups();
    return {};
}
