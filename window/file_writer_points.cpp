// What the file writer does the same on every system: its random names' seed and
// the fault points that tests fail on purpose.
#include "file_writer.h"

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
