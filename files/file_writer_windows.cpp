// The file writer on Windows: the same sets, temporary and backup names, fault
// points and waiting hook as on POSIX systems, through the Windows API (without
// the journal of a set and the in-place writes of read-only folders). Paths are UTF-8 and are
// handed to the wide-character calls, so that any name the dialog takes is written.
//
// A folder's lock is a named mutex keyed by the folder's volume and file index
// (a folder handle takes no byte-range lock); a mutex whose owner was killed is
// taken over, and no other writer sweeps the folder while it is held. A temporary
// file is also held with LockFileEx while it is written.
#include "file_writer.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {
constexpr std::wstring_view kNamePrefix = L".kovrane-";
constexpr std::size_t kRandomLength = 6;
constexpr std::wstring_view kTemporarySuffix = L".tmp";
constexpr std::wstring_view kBackupSuffix = L".bak";
constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 100;

std::wstring Widen(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                             nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
    return wide;
}

// A handle that is closed when it goes out of scope; closing it also releases a
// lock taken on it.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Handle() { Close(); }
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr; }
    bool Close()  // true when the handle was open and closing it reported no error
    {
        if (!handle_)
            return false;
        return ::CloseHandle(std::exchange(handle_, nullptr)) != 0;
    }

private:
    HANDLE handle_ = nullptr;
};

// Holds a folder's named mutex from WaitForSingleObject to destruction.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept : mutex_(std::move(other.mutex_)), held_(std::exchange(other.held_, false)) {}
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock()
    {
        if (held_)
            ::ReleaseMutex(mutex_.Get());
    }
    // Waits at most `wait`, calling the hook with the first file of the set in the
    // folder when the wait begins and then about every 10 ms. `waited`: set when
    // another writer held the folder first.
    bool Take(const std::wstring& name, std::chrono::milliseconds wait, const FileWriter::WaitingHook& hook,
              const std::string& path, bool& waited)
    {
        mutex_ = Handle(::CreateMutexW(nullptr, FALSE, name.c_str()));
        if (!mutex_.Valid())
            return true;  // no such lock to be had: written as without one
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (bool first = true;; first = false) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                   std::chrono::steady_clock::now());
            const DWORD slice = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, first ? 0 : 10));
            const DWORD result = ::WaitForSingleObject(mutex_.Get(), slice);
            if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
                return held_ = true;
            if (result != WAIT_TIMEOUT || left.count() <= 0)
                return false;
            waited = true;
            if (hook)
                hook(path, first);
        }
    }

private:
    Handle mutex_;
    bool held_ = false;
};

struct Folder {
    std::wstring path;  // with a trailing separator
    DWORD volume = 0;
    ULONGLONG index = 0;
    std::size_t firstFile = 0;
};

bool IsOwnName(std::wstring_view name)
{
    if (name.size() != kNamePrefix.size() + kRandomLength + kTemporarySuffix.size() || !name.starts_with(kNamePrefix))
        return false;
    const std::wstring_view suffix = name.substr(kNamePrefix.size() + kRandomLength);
    if (suffix != kTemporarySuffix && suffix != kBackupSuffix)
        return false;
    const std::wstring_view random = name.substr(kNamePrefix.size(), kRandomLength);
    return std::all_of(random.begin(), random.end(), [](wchar_t c) {
        return c < 128 && kNameAlphabet.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::wstring RandomName(std::mt19937_64& random, std::wstring_view suffix)
{
    std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
    std::wstring name(kNamePrefix);
    for (std::size_t i = 0; i < kRandomLength; ++i)
        name += static_cast<wchar_t>(kNameAlphabet[pick(random)]);
    name += suffix;
    return name;
}

bool LockWhole(HANDLE file)
{
    OVERLAPPED at{};
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

// A new file of the own pattern in the folder, opened for writing and held.
Handle CreateTemporary(const Folder& folder, std::mt19937_64& random, std::wstring& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = RandomName(random, kTemporarySuffix);
        Handle file(::CreateFileW((folder.path + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Valid()) {
            LockWhole(file.Get());
            return file;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    name.clear();
    return {};
}

// A second name for an existing target that a rollback can move back: a hard
// link, or a copy where the file system has none.
bool CreateBackup(const Folder& folder, const std::wstring& target, std::mt19937_64& random, std::wstring& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = RandomName(random, kBackupSuffix);
        const std::wstring backup = folder.path + name;
        if (::CreateHardLinkW(backup.c_str(), (folder.path + target).c_str(), nullptr))
            return true;
        if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (::CopyFileW((folder.path + target).c_str(), backup.c_str(), TRUE))
            return true;
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    name.clear();
    return false;
}

// Removes the temporary and backup files of the own pattern that no writer holds.
void RemoveLeftovers(const Folder& folder)
{
    WIN32_FIND_DATAW entry;
    const HANDLE found = ::FindFirstFileW((folder.path + std::wstring(kNamePrefix) + L"*").c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> names;
    do {
        if (IsOwnName(entry.cFileName) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(entry.cFileName);
    } while (::FindNextFileW(found, &entry));
    ::FindClose(found);
    for (const std::wstring& name : names) {
        const std::wstring path = folder.path + name;
        Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid() || !LockWhole(file.Get()))
            continue;
        file.Close();
        ::DeleteFileW(path.c_str());
    }
}

enum class Target { Missing, Writable, Protected };

// Whether the target exists and whether this process may write it, as an open for
// writing would decide.
Target CheckTarget(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Target::Missing;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return Target::Protected;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Target::Writable;  // the rename fails, as it does elsewhere
    Handle probe(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid() && ::GetLastError() == ERROR_ACCESS_DENIED)
        return Target::Protected;
    return Target::Writable;
}

bool WriteAll(HANDLE file, const char* data, std::size_t count)
{
    while (count > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        count -= written;
    }
    return true;
}

// The temporary file into the target's place. An existing target is replaced so
// that it keeps its attributes and security, as a replaced file keeps its mode
// elsewhere; where the file system cannot do that, it is moved over.
bool MoveIntoPlace(const std::wstring& temporary, const std::wstring& target, bool targetExists)
{
    if (targetExists &&
        ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    return ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
}  // namespace

FileWriteResult FileWriter::ReplaceFiles(const std::vector<FileContent>& files)
{
    // 0. The folders of the set, each once, locked in the order of their identities
    // and cleared of leftovers.
    std::vector<Folder> folders;
    std::vector<std::size_t> folderOf(files.size());
    std::vector<std::wstring> names(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        // The system would cut a name at a NUL; a name that is no UTF-8 has no wide form.
        if (files[index].path.find('\0') != std::string::npos)
            return {false, index};
        const std::wstring path = Widen(files[index].path);
        const std::size_t slash = path.find_last_of(L"\\/");
        names[index] = slash == std::wstring::npos ? path : path.substr(slash + 1);
        if (path.empty() || names[index].empty() || names[index] == L"." || names[index] == L"..")
            return {false, index};
        Folder folder;
        folder.path = slash == std::wstring::npos ? std::wstring(L".\\") : path.substr(0, slash + 1);
        if (folder.path.size() == 3 && folder.path[1] == L':')  // "d:\" stays the drive's root
            folder.path = path.substr(0, 3);
        Handle handle(::CreateFileW(folder.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!handle.Valid() || !::GetFileInformationByHandle(handle.Get(), &information) ||
            !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return {false, index};
        folder.volume = information.dwVolumeSerialNumber;
        folder.index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        const auto same = std::find_if(folders.begin(), folders.end(), [&](const Folder& known) {
            return known.volume == folder.volume && known.index == folder.index;
        });
        if (same != folders.end()) {
            folderOf[index] = static_cast<std::size_t>(same - folders.begin());
            continue;
        }
        folder.firstFile = index;
        folderOf[index] = folders.size();
        folders.push_back(std::move(folder));
    }
    std::vector<const Folder*> lockOrder;
    for (const Folder& folder : folders)
        lockOrder.push_back(&folder);
    std::sort(lockOrder.begin(), lockOrder.end(), [](const Folder* a, const Folder* b) {
        return std::pair(a->volume, a->index) < std::pair(b->volume, b->index);
    });
    bool waited = false;
    std::vector<FolderLock> locks;
    locks.reserve(lockOrder.size());
    for (const Folder* folder : lockOrder) {
        locks.emplace_back();
        const std::wstring name = L"Local\\kovrane-folder-" + std::to_wstring(folder->volume) + L"-" +
                                  std::to_wstring(folder->index);
        if (!locks.back().Take(name, lockWait_, waiting_, files[folder->firstFile].path, waited))
            return {false, folder->firstFile, waited};
    }
    for (const Folder& folder : folders)
        RemoveLeftovers(folder);
    auto full = [&](std::size_t index, const std::wstring& name) { return folders[folderOf[index]].path + name; };

    std::vector<std::wstring> temporaries;
    std::vector<bool> replaced(files.size(), false);
    auto removeTemporaries = [&] {
        for (std::size_t i = 0; i < temporaries.size(); ++i)
            if (!replaced[i])
                ::DeleteFileW(full(i, temporaries[i]).c_str());
    };

    // 1. Every file completely into its temporary file, in binary: the bytes as given.
    for (std::size_t index = 0; index < files.size(); ++index) {
        const FileContent& file = files[index];
        std::wstring temporary;
        Handle stream;
        if (Pass() && CheckTarget(full(index, names[index])) != Target::Protected)
            stream = CreateTemporary(folders[folderOf[index]], names_, temporary);
        if (!stream.Valid()) {
            removeTemporaries();
            return {false, index};
        }
        temporaries.push_back(temporary);
        HANDLE handle = stream.Get();
        const bool written = WriteFileContent(
            file, [this] { return Pass(); },
            [handle](const char* data, std::size_t count) { return WriteAll(handle, data, count); },
            [handle](const std::vector<std::string_view>& pieces) {
                // One write per piece: the system's gathering write takes only
                // whole pages of unbuffered files.
                return std::all_of(pieces.begin(), pieces.end(), [handle](std::string_view piece) {
                    return WriteAll(handle, piece.data(), piece.size());
                });
            });
        const bool closed = stream.Close();
        if (!Pass() || !closed || !written) {
            removeTemporaries();
            return {false, index};
        }
    }

    // 2. Into place. Targets that exist are kept under a backup name first, so that
    // a failed move later in the set can put them back.
    std::vector<std::wstring> backups(files.size());
    auto removeBackups = [&] {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!backups[i].empty())
                ::DeleteFileW(full(i, backups[i]).c_str());
    };
    auto rollBack = [&](std::size_t failed) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!backups[i].empty()) {
                ::MoveFileExW(full(i, backups[i]).c_str(), full(i, names[i]).c_str(), MOVEFILE_REPLACE_EXISTING);
                ::DeleteFileW(full(i, backups[i]).c_str());
            } else if (replaced[i]) {
                ::DeleteFileW(full(i, names[i]).c_str());  // there was none before
            }
        }
        removeTemporaries();
        return FileWriteResult{false, failed};
    };
    std::vector<bool> existed(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        existed[i] = ::GetFileAttributesW(full(i, names[i]).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (files.size() == 1 || !existed[i])
            continue;
        if (!CreateBackup(folders[folderOf[i]], names[i], names_, backups[i])) {
            removeBackups();
            removeTemporaries();
            return {false, i};
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!Pass())
            return rollBack(i);
        // The permission is checked again: it may have been taken away meanwhile.
        if (CheckTarget(full(i, names[i])) == Target::Protected)
            return rollBack(i);
        if (!MoveIntoPlace(full(i, temporaries[i]), full(i, names[i]), existed[i]))
            return rollBack(i);
        replaced[i] = true;
    }
    removeBackups();
    FileWriteResult result;
    result.waited = waited;
    return result;
}
