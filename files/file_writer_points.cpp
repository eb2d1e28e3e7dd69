// What the file writer does the same on every system: its random names' seed and
// the fault points that tests fail on purpose.
#include "file_writer.h"

#include <algorithm>

FileWriter::FileWriter()
{
    std::random_device device;
    // Each draw gives 32 bits, so one fills the high half of the 64-bit seed and the other the low
    // half.
    names_.seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

bool FileWriter::Pass()
{
    if (atPoint_)
        atPoint_(pointsPassed_);
    // Compared only after the hook has run, so a hook that calls FailAtPoint with the number it
    // was given fails that very point. A failed point is counted too.
    const bool fail = pointsPassed_ == failAtPoint_;
    ++pointsPassed_;
    return !fail;
}

std::size_t FileContent::Size() const
{
    std::size_t size = bytes.size();
    for (const std::string_view piece : pieces)
        size += piece.size();
    for (std::size_t i = 0; i < laterPieces; ++i)
        size += laterPiece(i).size();
    return size;
}

std::string FileContent::Text() const
{
    std::string text;
    // Size() already calls laterPiece for each later piece and the loop below calls it again, so
    // it must be repeatable.
    text.reserve(Size());
    text += bytes;
    for (const std::string_view piece : pieces)
        text += piece;
    for (std::size_t i = 0; i < laterPieces; ++i)
        text += laterPiece(i);
    return text;
}

bool WriteFileContent(const FileContent& file, const std::function<bool()>& pass,
                      const std::function<bool(const char* data, std::size_t count)>& writeBytes,
                      const std::function<bool(const std::vector<std::string_view>& pieces)>& writePieces)
{
    std::size_t offset = 0;
    const bool pieces = !file.pieces.empty() || file.laterPieces > 0;
    if (!file.bytes.empty() || !pieces) {
        // Runs once even for an empty content, which thus still passes one point. 2.5 MiB takes
        // three writes: 1, 1 and 0.5 MiB.
        do {
            const std::size_t count = std::min(FileWriter::kWriteChunk, file.bytes.size() - offset);
            if (!pass() || !writeBytes(file.bytes.data() + offset, count))
                return false;
            offset += count;
        } while (offset < file.bytes.size());
    }
    if (!pieces)
        return true;
    // The only point for all pieces, later ones included.
    if (!pass() || (!file.pieces.empty() && !writePieces(file.pieces)))
        return false;
    for (std::size_t i = 0; i < file.laterPieces; ++i)
        if (!writePieces({file.laterPiece(i)}))
            return false;
    return true;
}
