// Writing result files so that a reader never sees half a file: every file goes to
// a temporary file beside its target and is renamed over it only when all files of
// the set are complete. A failure anywhere leaves every target as it was.
//
// Two writers (also in two processes) never mix their sets: a writer holds a lock
// on each name of its set, from before its first temporary file to its last rename
// or rollback. The lock of a name is a small lock file beside it
// (".kovrane-" and 16 hexadecimal digits of the name's hash, ".lck"), removed by
// the writer that held it last. Writers of other names in the same folder never
// wait for each other. A writer that finds a name's lock taken waits for it, at
// most LockWait(), and then fails as a failed open of the set's first file in that
// folder; while it waits it calls the waiting hook, once to say that it waits and
// then about every 10 ms, so that a window can stay painted.
//
// A set of several files in one folder is committed through a journal: before its
// first rename the writer records the set's targets, temporary files and backups in
// the lock file of its first name, and empties it after its last rename. A writer
// killed between the renames leaves the journal behind; the next writer of one of
// those names completes that set (or, where its new files are gone, puts the earlier
// files back) before anything else, and reports it in its result. Only a journal in
// a lock file of this user that no other user may write is followed.
//
// Temporary and backup files have short names of their own (".kovrane-XXXXXX.tmp"
// and ".kovrane-XXXXXX.bak" with a random XXXXXX) in the target's folder, so any
// name that is legal for a target can be written. Files of the own patterns that
// no writer holds and no journal names are left over from a writer that was
// killed; a write in that folder removes them when no other writer is at work
// there (each writer holds a shared lock on its folders, a cleaner an exclusive
// one that it only takes without waiting).
//
// A folder that cannot take a new file (a read-only folder, one with the search
// right alone) has its existing targets written in place instead: each is opened,
// cut to zero length and written, as a plain write would. Such a write is not
// atomic, and the result says so; a target that does not exist there fails as a
// failed open.
//
// A name that holds a NUL is refused as a failed open. A target that exists and that
// this process may not write is not replaced (a failed open); a replaced target keeps
// its permission bits; a new file gets the mode that the umask leaves of 0666.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

struct FileContent {
    std::string path;
    std::string_view bytes;
    // Further bytes after `bytes`, in pieces (a text written in chunks, each in its
    // own place): they go to the file in one gathering write.
    std::vector<std::string_view> pieces = {};
    // Then `laterPieces` pieces more, piece i as laterPiece(i) returns it once it
    // is complete: a text still being written while the file is. They belong to
    // the gathering write of `pieces` (its fault point), each written as it comes.
    std::size_t laterPieces = 0;
    std::function<std::string_view(std::size_t)> laterPiece = {};

    std::size_t Size() const;  // waits for the later pieces
    std::string Text() const;  // all the bytes, one after the other
};

// A set that a killed writer left between its renames, put right by this write.
struct RecoveredSet {
    std::vector<std::string> paths;  // its files, in the killed writer's order
    bool completed = false;          // true: its new files are in place; false: its earlier files are back
};

struct FileWriteResult {
    bool ok = true;
    std::size_t failedIndex = 0;  // the file of the set that failed, when !ok
    bool waited = false;          // another writer held a name of the set first
    bool inPlace = false;         // written in place, not atomically (also when !ok: files may be cut)
    bool keptIntact = false;      // not written at all: the failed file is one its caller keeps (the open exercise)
    std::vector<RecoveredSet> recovered;
};

class FileWriter {
public:
    // Bytes handed to one write call; larger contents take several writes. The
    // pieces of a content take one gathering write after them.
    static constexpr std::size_t kWriteChunk = 1u << 20;
    // How long a writer waits for another writer's lock on a name by default: long
    // enough for another instance to write a large set, short enough that a writer
    // stuck while holding it does not hang this one.
    static constexpr std::chrono::milliseconds kDefaultLockWait{20000};

    FileWriter();

    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files);

    // Fault injection for tests: every open, write, close and rename counts as one
    // point, numbered from 0 over the lifetime of the writer. FailAtPoint(k) makes
    // point k fail (-1: none).
    void FailAtPoint(long long point) { failAtPoint_ = point; }
    long long PointsPassed() const { return pointsPassed_; }
    // Called with the number of each point just before it is passed (or failed),
    // while the writer holds its locks; tests run a second writer from here.
    void AtEveryPoint(std::function<void(long long point)> hook) { atPoint_ = std::move(hook); }

    // Called while the writer waits for another writer: with the path of the file
    // whose name is held and first = true when the wait begins, then with
    // first = false about every 10 ms until it ends.
    using WaitingHook = std::function<void(const std::string& path, bool first)>;
    void WhileWaiting(WaitingHook hook) { waiting_ = std::move(hook); }

    void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
    std::chrono::milliseconds LockWait() const { return lockWait_; }
    // The random part of temporary and backup names; tests seed it to make two
    // writers draw the same names.
    void SeedNames(std::uint64_t seed) { names_.seed(seed); }

private:
    bool Pass();  // false when this point is to fail

    long long failAtPoint_ = -1;
    long long pointsPassed_ = 0;
    std::function<void(long long)> atPoint_;
    WaitingHook waiting_;
    std::chrono::milliseconds lockWait_ = kDefaultLockWait;
    std::mt19937_64 names_;
};

// How both writers put a content into an open file: its bytes in writes of at
// most FileWriter::kWriteChunk (one, when there are neither bytes nor pieces),
// then its pieces in one gathering write; pass() before each write says whether
// it may happen (a fault point). writeBytes and writePieces are the system's
// writes, each true when all was written.
bool WriteFileContent(const FileContent& file, const std::function<bool()>& pass,
                      const std::function<bool(const char* data, std::size_t count)>& writeBytes,
                      const std::function<bool(const std::vector<std::string_view>& pieces)>& writePieces);
