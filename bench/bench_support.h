// What the benchmarks that drive the run engine share: the system's files and
// clock without a document opener, and the median of a figure's samples.
#pragma once

#include <algorithm>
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
