// The services of a run engine in a test: a counter that advances by 1 ms at each
// reading, so that the logs' times are the same in every run, and files written
// for real.
#pragma once

#include "dialog_services.h"
#include "file_writer.h"

struct CountingServices : Clock, FileSetWriter {
    std::int64_t CounterFrequency() const override { return 1000; }
    std::int64_t CounterValue() const override { return ++counter; }
    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override { return writer.ReplaceFiles(files); }
    FileWriter writer;
    mutable std::int64_t counter = 0;
};
