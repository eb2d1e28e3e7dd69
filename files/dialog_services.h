// What the commands and the dialog need besides the controls: writing a set of
// files, a clock, and the desktop's opener for a document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "file_writer.h"

class FileSetWriter {
public:
    virtual ~FileSetWriter() = default;
    // Replaces the files as one set (each written beside its target, all renamed
    // into place only when all are complete). On failure no target has changed.
    virtual FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) = 0;
    // What to call while a write waits for another writer of the same files (see
    // FileWriter::WhileWaiting); an empty hook: nothing.
    virtual void WhileWaiting(FileWriter::WaitingHook hook) { (void)hook; }
};

class Clock {
public:
    virtual ~Clock() = default;
    // A monotonic counter: counts per second and the current count.
    virtual std::int64_t CounterFrequency() const = 0;
    virtual std::int64_t CounterValue() const = 0;
    // Calls `alarm` once, on the window's thread, when `milliseconds` have passed,
    // unless it is set again before (which replaces it); an empty function clears
    // it. Without a window's event loop (the command-line runner) nothing rings.
    virtual void SetAlarm(std::int64_t milliseconds, std::function<void()> alarm)
    {
        (void)milliseconds;
        (void)alarm;
    }
};

// How an attempt to open a document ended.
enum class OpenResult {
    Opened,   // the desktop's opener was started (or one for this file still runs)
    Missing,  // no such file
    Refused,  // the file is there, but it is unreadable or the desktop could not open it
};

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Opens an existing, readable file in the desktop's program for it, without
    // waiting for that program to end.
    virtual OpenResult OpenDocument(const std::string& path) = 0;
    // Where an opener that was started and fails later is told, with the path
    // OpenDocument was given, on the window's thread; an empty function tells no
    // one. Openers that answer at once never call it.
    using LateOpenFailure = std::function<void(const std::string& path)>;
    virtual void ReportLateOpenFailuresTo(LateOpenFailure report) { (void)report; }
};

class DialogServices : public FileSetWriter, public Clock, public DocumentOpener {};

// The files through a FileWriter and the steady clock in nanoseconds (the
// performance counter on Windows); opening
// documents is left to the desktop's realisation.
class SystemFilesAndClock : public DialogServices {
public:
    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override { return writer.ReplaceFiles(files); }
    void WhileWaiting(FileWriter::WaitingHook hook) override { writer.WhileWaiting(std::move(hook)); }
    std::int64_t CounterFrequency() const override;
    std::int64_t CounterValue() const override;

    FileWriter writer;
};
