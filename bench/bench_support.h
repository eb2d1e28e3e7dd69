// What the benchmarks that drive the run engine share: the system's files and
// clock without a document opener, the median of a figure's samples, and a main
// that removes the files its benchmarks wrote.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "dialog_services.h"

class BenchServices : public SystemFilesAndClock {
public:
    OpenResult OpenDocument(const std::string&) override { return OpenResult::Refused; }
};

// The median: robust against other load on the machine.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the benchmarks the arguments select and removes the files `base + suffix`
// they wrote. Returns main's status: 1 for an argument the library does not know.
inline int RunBenchmarksAndRemoveFiles(int argc, char** argv, const std::string& base,
                                       std::initializer_list<const char*> suffixes)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* suffix : suffixes)
        std::filesystem::remove(base + suffix);
    return 0;
}
