#include "file_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <climits>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kNamePrefix = ".kovrane-";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kBackupSuffix = ".bak";
constexpr std::size_t kHashLength = 16;
constexpr std::string_view kLockSuffix = ".lck";
constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdef";
// Fresh names drawn before a create gives up: with 62^6 names a second collision
// in a row already means something else is filling the folder.
constexpr int kNameAttempts = 100;
// A journal names a few files; anything longer is not one of ours.
constexpr std::size_t kLargestJournal = 1u << 16;
constexpr std::string_view kJournalHeading = "kovrane-journal 1\n";
constexpr std::string_view kJournalEnd = "end\n";
// Rounds of taking the locks again with the names of a journal found on the way.
constexpr int kLockRounds = 4;
constexpr std::chrono::milliseconds kWaitStep{10};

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

// Files from this size are closed on a thread of their own once replaced: the
// last close of a file without a name gives its pages back to the system, some
// milliseconds for tens of megabytes, which the writer's caller need not wait for.
constexpr off_t kCloseAsideBytes = off_t(1) << 20;

// The large regular file that a rename is about to replace, held open so that
// the rename leaves giving back its pages to CloseAside; none when it is small,
// not a regular file or cannot be opened. (No fault point: nothing depends on it.)
Descriptor HoldReplacedFile(int folder, const std::string& name)
{
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < kCloseAsideBytes)
        return Descriptor();
    return file;
}

// Closes the files on a thread of its own (here, when no thread can be started).
void CloseAside(std::vector<Descriptor> files)
{
    if (files.empty())
        return;
    try {
        std::thread([held = std::move(files)]() mutable { held.clear(); }).detach();
    } catch (const std::system_error&) {
        // The lambda, and with it the files, closed on the way out.
    }
}

struct Folder {
    std::string path;
    Descriptor fd;           // readable where the folder may be read, else a path only
    bool readable = false;   // fd can be listed and locked
    bool guarded = false;    // this writer holds the folder's shared lock
    dev_t device = 0;
    ino_t inode = 0;
    std::size_t firstFile = 0;  // the first file of the set in this folder
};

bool AllOf(std::string_view text, std::string_view alphabet)
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

// A temporary (".tmp") or backup (".bak") name of the own pattern.
bool IsOwnName(std::string_view name, std::string_view suffix)
{
    return name.size() == kNamePrefix.size() + kRandomLength + suffix.size() && name.starts_with(kNamePrefix) &&
           name.ends_with(suffix) && AllOf(name.substr(kNamePrefix.size(), kRandomLength), kNameAlphabet);
}

bool IsLockName(std::string_view name)
{
    return name.size() == kNamePrefix.size() + kHashLength + kLockSuffix.size() && name.starts_with(kNamePrefix) &&
           name.ends_with(kLockSuffix) && AllOf(name.substr(kNamePrefix.size(), kHashLength), kHexDigits);
}

// The lock file of a target name: the same for every writer, in every process
// (FNV-1a of the name's bytes). Two names that share a hash only share a lock.
std::string LockName(std::string_view target)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : target) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    std::string name(kNamePrefix);
    for (int shift = 60; shift >= 0; shift -= 4)
        name += kHexDigits[(hash >> shift) & 0xF];
    name += kLockSuffix;
    return name;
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

FileWriteResult Failure(std::size_t index, bool waited = false)
{
    FileWriteResult result;
    result.ok = false;
    result.failedIndex = index;
    result.waited = waited;
    return result;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the folder refuses a new file for want of the right to write it.
bool FolderRefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Creates a new file of the own pattern in the folder, the mode left to the umask
// as for any new file; a name that exists already is drawn again. `error` gets the
// errno of a create that failed otherwise.
Descriptor CreateTemporary(int folder, std::mt19937_64& random, std::string& name, int& error)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = RandomName(random, kTemporarySuffix);
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return Descriptor(fd);
        error = errno;
        if (error != EEXIST)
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

// The time a writer may wait for other writers, and what it tells while it waits.
class Waiter {
public:
    Waiter(std::chrono::milliseconds wait, const FileWriter::WaitingHook& hook)
        : deadline_(std::chrono::steady_clock::now() + wait), hook_(hook)
    {
    }
    // Waits a little; false when the time is up. `tell`: another writer holds the
    // files of `path` (not only its folder for a moment).
    bool Wait(const std::string& path, bool tell)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_)
            return false;
        const bool first = tell && !told_;
        told_ = told_ || tell;
        if (hook_)
            hook_(path, first);
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kWaitStep, deadline_ - now));
        return true;
    }
    bool Told() const { return told_; }

private:
    std::chrono::steady_clock::time_point deadline_;
    const FileWriter::WaitingHook& hook_;
    bool told_ = false;
};

// Takes an exclusive lock on `fd`, waiting as long as the waiter allows. A file
// system that has no such locks gives no protection against a second writer, but
// is written as before rather than refused.
bool LockWaiting(int fd, int operation, Waiter& waiter, const std::string& path, bool tell)
{
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        if (!waiter.Wait(path, tell))
            return false;
    }
}

// ---- The lock of a name -------------------------------------------------------------

struct NameLock {
    std::size_t folder = 0;     // index into the set's folders
    std::string name;           // of the lock file
    std::size_t fileIndex = 0;  // a file of the set under this lock (its first)
    Descriptor fd;
    bool writable = false;      // the journal can be written into it
    bool held = false;
};

enum class LockTaken { Held, NoLockFile, Failed };

// Opens the name's lock file, creating it, and waits for its lock. A lock file that
// was removed by its last holder between our open and our lock is opened again. A
// folder that cannot take the lock file gives NoLockFile (a write in place follows).
LockTaken TakeNameLock(int folder, NameLock& lock, Waiter& waiter, const std::string& path)
{
    for (;;) {
        lock.writable = true;
        // Others may open it to wait for it, not write into it.
        int fd = ::openat(folder, lock.name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        const int error = errno;
        if (fd < 0 && (error == EACCES || error == EROFS)) {
            // Another user's lock file, or one that exists where no file may be
            // written; none at all where the folder refuses new files.
            lock.writable = false;
            fd = ::openat(folder, lock.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                return LockTaken::NoLockFile;
        }
        if (fd < 0)
            return FolderRefusesNewFiles(error) ? LockTaken::NoLockFile : LockTaken::Failed;
        lock.fd = Descriptor(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            return LockTaken::Failed;
        if (!LockWaiting(fd, LOCK_EX, waiter, path, true))
            return LockTaken::Failed;
        struct stat named {};
        if (::fstatat(folder, lock.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named)) {
            lock.held = true;
            return LockTaken::Held;
        }
        lock.fd.Close();
    }
}

// Removes the lock file while it is still held, so that no writer waits on a file
// that no longer has the name; a writer that opened it meanwhile opens it again.
void ReleaseNameLock(int folder, NameLock& lock)
{
    if (lock.held)
        ::unlinkat(folder, lock.name.c_str(), 0);
    lock.fd.Close();
    lock.held = false;
}

// ---- The journal ----------------------------------------------------------------------

struct JournalEntry {
    std::string target;     // name in the journal's folder
    std::string temporary;  // its complete new file
    std::string backup;     // its earlier file, empty when there was none
};

void AppendField(std::string& text, const std::string& field)
{
    text += std::to_string(field.size());
    text += ':';
    text += field;
    text += '\n';
}

std::string JournalText(const std::vector<JournalEntry>& entries)
{
    std::string text(kJournalHeading);
    text += std::to_string(entries.size()) + "\n";
    for (const JournalEntry& entry : entries) {
        AppendField(text, entry.target);
        AppendField(text, entry.temporary);
        AppendField(text, entry.backup);
    }
    text += kJournalEnd;
    return text;
}

bool ReadNumber(std::string_view& text, char end, std::size_t& value)
{
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest == text.data() + text.size() || *rest != end)
        return false;
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
    return true;
}

bool ReadField(std::string_view& text, std::string& field)
{
    std::size_t length = 0;
    if (!ReadNumber(text, ':', length) || text.size() < length + 1 || text[length] != '\n')
        return false;
    field.assign(text.substr(0, length));
    text.remove_prefix(length + 1);
    return true;
}

bool IsTargetName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A journal as this writer writes it, whole; an empty or partial text (a writer
// killed while writing it, before any rename) is none.
bool ParseJournal(std::string_view text, std::vector<JournalEntry>& entries)
{
    entries.clear();
    std::size_t count = 0;
    if (!text.starts_with(kJournalHeading))
        return false;
    text.remove_prefix(kJournalHeading.size());
    if (!ReadNumber(text, '\n', count) || count > 64)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        JournalEntry entry;
        if (!ReadField(text, entry.target) || !ReadField(text, entry.temporary) || !ReadField(text, entry.backup) ||
            !IsTargetName(entry.target) || !IsOwnName(entry.temporary, kTemporarySuffix) ||
            !(entry.backup.empty() || IsOwnName(entry.backup, kBackupSuffix)))
            return false;
        entries.push_back(std::move(entry));
    }
    return text == kJournalEnd;
}

// A journal is followed only when this user wrote it: a lock file of this user
// that nobody else may write (in a shared folder another user could leave one that
// names a file of theirs as a new target file).
bool IsOwnJournal(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

std::string ReadJournalText(int fd)
{
    std::string text(kLargestJournal, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t count = ::pread(fd, text.data() + length, text.size() - length, static_cast<off_t>(length));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        length += static_cast<std::size_t>(count);
    }
    text.resize(length);
    return text;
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

// The pieces in gathering writes of as many as the system takes at once, each
// continued where the system wrote less.
bool WriteGathered(int fd, const std::vector<std::string_view>& pieces)
{
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        if (!piece.empty())
            vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
    std::size_t first = 0;
    while (first < vectors.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd, vectors.data() + first, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        for (std::size_t left = static_cast<std::size_t>(written); left > 0;) {
            iovec& vector = vectors[first];
            const std::size_t taken = std::min(left, vector.iov_len);
            vector.iov_base = static_cast<char*>(vector.iov_base) + taken;
            vector.iov_len -= taken;
            left -= taken;
            if (vector.iov_len == 0)
                ++first;
        }
    }
    return true;
}

bool WriteContentTo(int fd, const FileContent& file, const std::function<bool()>& pass)
{
    return WriteFileContent(
        file, pass, [fd](const char* data, std::size_t count) { return WriteAll(fd, data, count); },
        [fd](const std::vector<std::string_view>& pieces) { return WriteGathered(fd, pieces); });
}

bool WriteJournal(int fd, const std::vector<JournalEntry>& entries)
{
    const std::string text = JournalText(entries);
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, text.data(), text.size());
}

enum class Presence { Missing, File, Other };

Presence StatName(int folder, const std::string& name, struct stat& status)
{
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Presence::Missing;
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) ? Presence::File : Presence::Other;
}

// A temporary file of the journal's set: this user's regular file.
bool HasTemporary(int folder, const std::string& name, struct stat& status)
{
    return StatName(folder, name, status) == Presence::File && S_ISREG(status.st_mode) &&
           status.st_uid == ::geteuid();
}

// Puts right a set that a killed writer left between its renames: every new file
// whose temporary is still there is renamed into place, unless a target lost both
// its new file and its rename, in which case the earlier files go back. False when
// there was nothing left to do (the writer was killed after its last rename).
bool RecoverSet(int folder, const std::vector<JournalEntry>& entries, bool& completed)
{
    bool pending = false, complete = true;
    for (const JournalEntry& entry : entries) {
        struct stat temporary {}, target {}, backup {};
        const bool hasTemporary = HasTemporary(folder, entry.temporary, temporary);
        const bool hasTarget = StatName(folder, entry.target, target) != Presence::Missing;
        const bool hasBackup = !entry.backup.empty() && StatName(folder, entry.backup, backup) == Presence::File;
        pending = pending || hasTemporary || hasBackup;
        // Not renamed and its new file gone: the set cannot be completed.
        if (!hasTemporary && (!hasTarget || (hasBackup && SameFile(target, backup))))
            complete = false;
    }
    for (const JournalEntry& entry : entries) {
        struct stat status {};
        const bool hasTemporary = HasTemporary(folder, entry.temporary, status);
        if (complete) {
            if (hasTemporary)
                ::renameat(folder, entry.temporary.c_str(), folder, entry.target.c_str());
            if (!entry.backup.empty())
                ::unlinkat(folder, entry.backup.c_str(), 0);
            continue;
        }
        if (!entry.backup.empty() && StatName(folder, entry.backup, status) == Presence::File)
            ::renameat(folder, entry.backup.c_str(), folder, entry.target.c_str());
        else if (entry.backup.empty() && !hasTemporary)
            ::unlinkat(folder, entry.target.c_str(), 0);  // there was none before
        if (hasTemporary)
            ::unlinkat(folder, entry.temporary.c_str(), 0);
        if (!entry.backup.empty())
            ::unlinkat(folder, entry.backup.c_str(), 0);
    }
    completed = complete;
    return pending;
}

// ---- Leftovers --------------------------------------------------------------------------

std::vector<std::string> ListFolder(int folder)
{
    std::vector<std::string> found;
    const int scan = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scan < 0)
        return found;
    DIR* directory = ::fdopendir(scan);
    if (!directory) {
        ::close(scan);
        return found;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (IsOwnName(name, kTemporarySuffix) || IsOwnName(name, kBackupSuffix) || IsLockName(name))
            found.emplace_back(name);
    }
    ::closedir(directory);
    return found;
}

// Removes the temporary, backup and lock files of the own patterns that no running
// writer holds and no journal names. Runs only while no other writer is at work in
// the folder (under its exclusive lock, taken without waiting); the lock of each
// file guards against a writer that could not lock the folder.
void RemoveLeftovers(int folder)
{
    const std::vector<std::string> found = ListFolder(folder);
    std::set<std::string> named;  // by journals, held or left over
    std::vector<std::string> emptyLocks;
    for (const std::string& name : found) {
        if (!IsLockName(name))
            continue;
        Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        std::vector<JournalEntry> entries;
        if (ParseJournal(ReadJournalText(file.Get()), entries)) {
            for (const JournalEntry& entry : entries) {
                named.insert(entry.temporary);
                if (!entry.backup.empty())
                    named.insert(entry.backup);
            }
        } else if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) {
            // No writer holds it and it holds no journal: removed while locked, as
            // its last holder would have.
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    for (const std::string& name : found) {
        if (IsLockName(name) || named.count(name))
            continue;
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

// Takes the folder's shared lock that every writer holds while it works there. A
// writer that finds the folder free removes the leftovers first, under the
// exclusive lock.
bool GuardFolder(Folder& folder, Waiter& waiter)
{
    if (!folder.readable)
        return true;
    if (::flock(folder.fd.Get(), LOCK_EX | LOCK_NB) == 0)
        RemoveLeftovers(folder.fd.Get());
    if (!LockWaiting(folder.fd.Get(), LOCK_SH, waiter, folder.path, false))
        return false;
    folder.guarded = true;
    return true;
}

// Writes the set's existing targets in place, where their folder takes no new file:
// every target is opened for writing first (a failure there changes nothing), all
// are locked against other writers of the same files, then each is cut to zero
// length and written. `pass` passes the writer's fault points.
FileWriteResult WriteInPlace(const std::vector<FileContent>& files, const std::vector<std::string>& names,
                             const std::vector<std::size_t>& folderOf, const std::vector<Folder>& folders,
                             Waiter& waiter, const std::function<bool()>& pass)
{
    std::vector<Descriptor> targets(files.size());
    std::vector<struct stat> identities(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!pass())
            return Failure(i);
        targets[i] = Descriptor(::openat(folders[folderOf[i]].fd.Get(), names[i].c_str(),
                                         O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!targets[i].Valid() || ::fstat(targets[i].Get(), &identities[i]) != 0 || !S_ISREG(identities[i].st_mode))
            return Failure(i);
    }
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(identities[a].st_dev, identities[a].st_ino) < std::pair(identities[b].st_dev, identities[b].st_ino);
    });
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        // A file named twice in the set is locked once.
        if (k > 0 && SameFile(identities[order[k - 1]], identities[i]))
            continue;
        if (!LockWaiting(targets[i].Get(), LOCK_EX, waiter, files[i].path, true))
            return Failure(i, waiter.Told());
    }
    FileWriteResult result;
    result.waited = waiter.Told();
    result.inPlace = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int fd = targets[i].Get();
        const bool written = ::ftruncate(fd, 0) == 0 && WriteContentTo(fd, files[i], pass);
        const bool closed = targets[i].Close();
        if (!pass() || !closed || !written) {
            result.ok = false;
            result.failedIndex = i;
            return result;
        }
    }
    return result;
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
}  // namespace

FileWriteResult FileWriter::ReplaceFiles(const std::vector<FileContent>& files)
{
    // 0. The folders of the set, each opened once.
    std::vector<Folder> folders;
    std::vector<std::size_t> folderOf(files.size());
    std::vector<std::string> names(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        // The system would cut a name at a NUL and write the file named by the part
        // before it.
        if (files[index].path.find('\0') != std::string::npos)
            return Failure(index);
        const fs::path path(files[index].path);
        names[index] = path.filename().string();
        if (names[index].empty() || names[index] == "." || names[index] == "..")
            return Failure(index);
        Folder folder;
        folder.path = path.has_parent_path() ? path.parent_path().string() : ".";
        // A folder without the right to read it can still take new files.
        folder.fd = Descriptor(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.readable = folder.fd.Valid();
        if (!folder.readable)
            folder.fd = Descriptor(::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!folder.fd.Valid() || ::fstat(folder.fd.Get(), &status) != 0)
            return Failure(index);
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
    auto folderFd = [&](std::size_t index) { return folders[folderOf[index]].fd.Get(); };
    auto pathIn = [&](std::size_t folder, const std::string& name) {
        return folders[folder].path == "." && !fs::path(files[folders[folder].firstFile].path).has_parent_path()
                   ? name
                   : (fs::path(folders[folder].path) / name).string();
    };

    FileWriteResult result;
    Waiter waiter(lockWait_, waiting_);

    // 1. The lock of every name, in one order for all writers (folder, lock name), so
    // that two writers whose sets share names cannot wait for each other. A journal
    // left in one of them names its set; its names are locked as well, in a new
    // round, so that the set can be put right.
    std::vector<NameLock> locks;
    std::vector<std::pair<std::size_t, std::string>> wanted;  // folder, target name
    for (std::size_t index = 0; index < files.size(); ++index)
        wanted.emplace_back(folderOf[index], names[index]);
    std::vector<std::pair<std::size_t, std::vector<JournalEntry>>> journals;  // folder, its set
    auto releaseLocks = [&] {
        for (NameLock& lock : locks)
            ReleaseNameLock(folders[lock.folder].fd.Get(), lock);
    };
    for (int round = 0;; ++round) {
        releaseLocks();
        locks.clear();
        journals.clear();
        for (const std::pair<std::size_t, std::string>& name : wanted) {
            NameLock lock;
            lock.folder = name.first;
            lock.name = LockName(name.second);
            // The set's file of that name, or (a name of a journal alone) the set's
            // first file in that folder.
            lock.fileIndex = folders[name.first].firstFile;
            for (std::size_t index = 0; index < files.size(); ++index)
                if (names[index] == name.second && folderOf[index] == name.first) {
                    lock.fileIndex = index;
                    break;
                }
            locks.push_back(std::move(lock));
        }
        auto key = [&](const NameLock& lock) {
            return std::tie(folders[lock.folder].device, folders[lock.folder].inode, lock.name);
        };
        std::sort(locks.begin(), locks.end(), [&](const NameLock& a, const NameLock& b) { return key(a) < key(b); });
        locks.erase(std::unique(locks.begin(), locks.end(),
                                [&](const NameLock& a, const NameLock& b) { return key(a) == key(b); }),
                    locks.end());
        for (NameLock& lock : locks) {
            const LockTaken taken =
                TakeNameLock(folders[lock.folder].fd.Get(), lock, waiter, files[lock.fileIndex].path);
            if (taken == LockTaken::Failed) {
                releaseLocks();
                return Failure(folders[lock.folder].firstFile, waiter.Told());
            }
        }
        bool more = false;
        for (const NameLock& lock : locks) {
            std::vector<JournalEntry> entries;
            if (!lock.held || !IsOwnJournal(lock.fd.Get()) || !ParseJournal(ReadJournalText(lock.fd.Get()), entries))
                continue;
            for (const JournalEntry& entry : entries) {
                const std::pair<std::size_t, std::string> name{lock.folder, entry.target};
                if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
                    wanted.push_back(name);
                    more = true;
                }
            }
            journals.emplace_back(lock.folder, std::move(entries));
        }
        if (!more)
            break;
        if (round + 1 == kLockRounds) {
            releaseLocks();
            return Failure(0, waiter.Told());
        }
    }
    result.waited = waiter.Told();
    auto lockOf = [&](std::size_t folder, const std::string& target) -> NameLock* {
        const std::string name = LockName(target);
        for (NameLock& lock : locks)
            if (lock.folder == folder && lock.name == name)
                return &lock;
        return nullptr;
    };
    auto fail = [&](std::size_t index) {
        releaseLocks();
        FileWriteResult failed = Failure(index, result.waited);
        failed.recovered = result.recovered;
        return failed;
    };

    // 2. Every folder's shared lock (and its leftovers removed when no other writer
    // is at work there), then the sets of killed writers put right.
    for (Folder& folder : folders)
        if (!GuardFolder(folder, waiter))
            return fail(folder.firstFile);
    for (const auto& [folder, entries] : journals) {
        bool completed = false;
        if (RecoverSet(folders[folder].fd.Get(), entries, completed)) {
            RecoveredSet recovered;
            recovered.completed = completed;
            for (const JournalEntry& entry : entries)
                recovered.paths.push_back(pathIn(folder, entry.target));
            result.recovered.push_back(std::move(recovered));
        }
        for (const JournalEntry& entry : entries)
            if (NameLock* lock = lockOf(folder, entry.target); lock && lock->writable)
                ::ftruncate(lock->fd.Get(), 0);
    }

    std::vector<std::string> temporaries;
    std::vector<bool> replaced(files.size(), false);
    auto removeTemporaries = [&] {
        for (std::size_t i = 0; i < temporaries.size(); ++i)
            if (!replaced[i])
                ::unlinkat(folderFd(i), temporaries[i].c_str(), 0);
    };

    // 3. Every file completely into its temporary file. A folder that refuses new
    // files has the set written in place.
    for (std::size_t index = 0; index < files.size(); ++index) {
        const FileContent& file = files[index];
        std::string temporary;
        Descriptor stream;
        int error = 0;
        if (Pass()) {
            mode_t mode = 0;
            const Target target = CheckTarget(folderFd(index), names[index], mode);
            if (target != Target::Protected)
                stream = CreateTemporary(folderFd(index), names_, temporary, error);
            if (stream.Valid()) {
                // Held while the file is written, so that no other writer takes it
                // for a leftover. A new file cannot be held by anyone yet.
                ::flock(stream.Get(), LOCK_EX | LOCK_NB);
                // A file system without permission bits keeps its own.
                if (target == Target::Writable)
                    ::fchmod(stream.Get(), mode);
            } else if (target != Target::Protected && FolderRefusesNewFiles(error)) {
                removeTemporaries();
                FileWriteResult inPlace =
                    WriteInPlace(files, names, folderOf, folders, waiter, [this] { return Pass(); });
                releaseLocks();
                inPlace.waited = inPlace.waited || result.waited;
                inPlace.recovered = std::move(result.recovered);
                return inPlace;
            }
        }
        if (!stream.Valid()) {
            removeTemporaries();
            return fail(index);
        }
        temporaries.push_back(temporary);
        const bool written = WriteContentTo(stream.Get(), file, [this] { return Pass(); });
        const bool closed = stream.Close();
        if (!Pass() || !closed || !written) {
            removeTemporaries();
            return fail(index);
        }
    }

    // 4. Rename into place. Targets that already exist are kept under a backup name
    // first, so that a failed rename later in the set can put them back; a set of
    // one folder records itself in the journal before its first rename.
    std::vector<std::string> backups(files.size());
    std::vector<Descriptor> backupLocks;
    auto removeBackups = [&] {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!backups[i].empty())
                ::unlinkat(folderFd(i), backups[i].c_str(), 0);
    };
    NameLock* journal = nullptr;
    auto clearJournal = [&] {
        if (journal)
            ::ftruncate(journal->fd.Get(), 0);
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
        clearJournal();
        return fail(failed);
    };
    if (files.size() > 1) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat status {};
            if (::fstatat(folderFd(i), names[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!CreateBackup(folders[folderOf[i]], names[i], names_, backups[i])) {
                removeBackups();
                removeTemporaries();
                return fail(i);
            }
            // Held until the set is done, as the temporary files are (a backup of a
            // symbolic link cannot be opened and is not held).
            Descriptor lock(::openat(folderFd(i), backups[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (lock.Valid() && ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0)
                backupLocks.push_back(std::move(lock));
        }
        // A set across folders has no journal: its names are not all beside one lock.
        NameLock* first = lockOf(0, names[0]);
        if (folders.size() == 1 && first && first->held && first->writable) {
            std::vector<JournalEntry> entries;
            for (std::size_t i = 0; i < files.size(); ++i)
                entries.push_back({names[i], temporaries[i], backups[i]});
            journal = first;
            if (!WriteJournal(journal->fd.Get(), entries)) {
                clearJournal();
                removeBackups();
                removeTemporaries();
                return fail(0);
            }
        }
    }
    std::vector<Descriptor> replacedFiles;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!Pass())
            return rollBack(i);
        // The permission is checked again: it may have been taken away while the set
        // was written, and a rename would go around it.
        mode_t mode = 0;
        if (CheckTarget(folderFd(i), names[i], mode) == Target::Protected)
            return rollBack(i);
        Descriptor held = HoldReplacedFile(folderFd(i), names[i]);
        if (::renameat(folderFd(i), temporaries[i].c_str(), folderFd(i), names[i].c_str()) != 0)
            return rollBack(i);
        replaced[i] = true;
        if (held.Valid())
            replacedFiles.push_back(std::move(held));
    }
    clearJournal();
    removeBackups();
    releaseLocks();
    CloseAside(std::move(replacedFiles));
    return result;
}
