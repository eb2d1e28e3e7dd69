#include "log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "thread_pool.h"

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr long long kStride = 128;             // visual lines between two checkpoints
constexpr std::size_t kLongParagraph = 16384;  // bytes from which a paragraph keeps its wrapping
constexpr int kMargin = 4;                     // pixels between the frame and the text
constexpr int kAutoScrollMs = 50;

std::int64_t busyNanoseconds = 0;
int busyDepth = 0;

// Adds the time of the outermost such scope to busyNanoseconds.
class BusyScope {
public:
    BusyScope() : start_(std::chrono::steady_clock::now()) { ++busyDepth; }
    ~BusyScope()
    {
        if (--busyDepth == 0)
            busyNanoseconds +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
                    .count();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

// A log of tens of megabytes in 4 KiB pages costs one page fault per page each time
// it grows into fresh memory; in huge pages it costs a few hundred.
void AdviseHugePages(char* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (size < 2 * kHuge)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// Appends the start of every line that begins in data[pos, end) to starts.
void AppendLineStarts(const char* data, std::size_t pos, std::size_t end, std::vector<std::size_t>& starts)
{
    while (pos < end) {
        const void* found = std::memchr(data + pos, '\n', end - pos);
        if (!found)
            break;
        pos = static_cast<std::size_t>(static_cast<const char*>(found) - data) + 1;
        starts.push_back(pos);
    }
}

// The same for a long new part on the program's pool, a slice per part, the
// slices' starts joined in order (a few per slice: the log's long lines are rows
// of numbers). On the calling thread when the pool is busy or the part short.
void AppendLineStartsOnThePool(const char* data, std::size_t from, std::size_t size,
                               std::vector<std::size_t>& starts)
{
    constexpr std::size_t kSliceBytes = std::size_t(1) << 20;
    const std::size_t bytes = size > from ? size - from : 0;
    const std::size_t slices = std::min<std::size_t>(bytes / kSliceBytes, 4 * SharedThreadPoolThreads());
    if (slices >= 4 && SharedThreadPoolThreads() > 1) {
        ThreadPool& pool = SharedThreadPool();
        const ThreadPool::Lease lease(pool);
        if (lease.Held()) {
            std::vector<std::vector<std::size_t>> found(slices);
            pool.Run(slices, [&](std::size_t slice) {
                AppendLineStarts(data, from + bytes * slice / slices, from + bytes * (slice + 1) / slices,
                                 found[slice]);
            });
            for (const std::vector<std::size_t>& part : found)
                starts.insert(starts.end(), part.begin(), part.end());
            return;
        }
    }
    AppendLineStarts(data, from, size, starts);
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Neither drawn nor taking room: '\r' and the other control characters but the tab.
bool IsInvisible(unsigned char c) { return c < 0x20 && c != '\t'; }

}  // namespace

// Line counts

void LogView::LineCounts::Clear()
{
    values_.clear();
    tree_.assign(1, 0);
    total_ = 0;
}

void LogView::LineCounts::Append(long long value)
{
    if (tree_.empty())
        tree_.assign(1, 0);
    values_.push_back(value);
    const std::size_t i = values_.size();
    const std::size_t low = i & (~i + 1);
    tree_.push_back(value + Prefix(i - 1) - Prefix(i - low));
    total_ += value;
}

void LogView::LineCounts::Set(std::size_t index, long long value)
{
    const long long delta = value - values_[index];
    if (delta == 0)
        return;
    values_[index] = value;
    total_ += delta;
    for (std::size_t i = index + 1; i < tree_.size(); i += i & (~i + 1))
        tree_[i] += delta;
}

long long LogView::LineCounts::Prefix(std::size_t count) const
{
    long long sum = 0;
    for (std::size_t i = count; i > 0; i -= i & (~i + 1))
        sum += tree_[i];
    return sum;
}

std::size_t LogView::LineCounts::Find(long long value) const
{
    const std::size_t n = values_.size();
    std::size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    std::size_t pos = 0;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && tree_[pos + step] <= value) {
            pos += step;
            value -= tree_[pos];
        }
    }
    return std::min(pos, n - 1);
}

// Construction and the text

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateFont();
    Reindex();
}

LogView::~LogView() = default;

std::int64_t LogView::BusyNanoseconds() { return busyNanoseconds; }

QString LogView::DisplayText(const std::string& text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.remove(QLatin1Char('\r'));
    return shown;
}

void LogView::SetLogText(const std::string& text)
{
    const BusyScope busy;
    const std::size_t old = shownBytes_;
    if (text_ == &own_ && text.size() >= old && std::memcmp(text.data(), own_.data(), old) == 0) {
        if (text.size() == old)
            return;
        if (text.size() > own_.capacity())
            Reserve(std::max(text.size(), 2 * own_.capacity()));
        own_.append(text, old, std::string::npos);
        Shown(old);
        return;
    }
    text_ = &own_;
    if (text.size() < own_.capacity() / 4) {
        std::string().swap(own_);  // give back the room of a long text
    }
    if (text.size() > own_.capacity()) {
        own_.clear();
        Reserve(text.size());
    }
    own_.assign(text);
    Shown(kReplaced);
}

void LogView::ShowText(const std::string& text)
{
    const BusyScope busy;
    if (text_ == &own_)
        std::string().swap(own_);  // the text shown now is the caller's
    text_ = &text;
    Shown(kReplaced);
}

void LogView::ShowAppended(const std::string& text)
{
    const BusyScope busy;
    if (text_ != &text || text.size() < shownBytes_) {
        ShowText(text);
        return;
    }
    if (text.size() != shownBytes_)
        Shown(shownBytes_);
}

void LogView::Shown(std::size_t from)
{
    if (from == kReplaced) {
        Reindex();
        top_ = Position();
        anchor_ = cursor_ = 0;
        selecting_ = false;
        autoScroll_.stop();
    } else {
        IndexFrom(from);
    }
    // A screen reader hears what was added (a short addition: the lines of a run),
    // or that the text was replaced.
    if (QAccessible::isActive()) {
        if (from == kReplaced) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        } else if (text_->size() - from <= kAnnouncedBytes) {
            int offset = 0;
            for (std::size_t i = 0; i < from; ++i)
                offset += (static_cast<unsigned char>((*text_)[i]) & 0xC0) != 0x80;
            QAccessibleTextInsertEvent event(this, offset, DisplayText(text_->substr(from)));
            QAccessible::updateAccessibility(&event);
        }
    }
    shownBytes_ = text_->size();
    lastTopKnown_ = false;
    layoutDirty_ = true;
    SyncScrollBar();
    viewport()->update();
}

std::string LogView::TextCopy() const
{
    std::string copy;
    copy.reserve(text_->size());
    AdviseHugePages(copy.data(), copy.capacity());
    copy.append(*text_);
    return copy;
}

// Moves the text into a buffer of `capacity` bytes.
void LogView::Reserve(std::size_t capacity)
{
    std::string grown;
    grown.reserve(capacity);
    AdviseHugePages(grown.data(), grown.capacity());
    grown.append(own_);
    own_.swap(grown);
}

std::size_t LogView::ParagraphEnd(std::size_t paragraph) const
{
    std::size_t end = paragraph + 1 < starts_.size() ? starts_[paragraph + 1] - 1 : text_->size();
    if (end > starts_[paragraph] && (*text_)[end - 1] == '\r')
        --end;
    return end;
}

bool LogView::IsLong(std::size_t paragraph) const
{
    return ParagraphEnd(paragraph) - ParagraphBegin(paragraph) >= kLongParagraph;
}

long long LogView::Estimate(std::size_t bytes) const
{
    const double lines = std::ceil(static_cast<double>(bytes) * averageAdvance_ / wrapWidth_);
    return lines < 1 ? 1 : lines > 1e15 ? 1000000000000000LL : static_cast<long long>(lines);
}

// Records the paragraphs that start in (*text_)[offset, end), after the last one
// known, which grows.
void LogView::IndexFrom(std::size_t offset)
{
    const std::size_t grown = ParagraphCount() - 1;
    AppendLineStartsOnThePool(text_->data(), offset, text_->size(), starts_);
    // The wrapping known of the grown paragraph stays valid: text after its end
    // moves no earlier line break. Only its end is new.
    exact_[grown] = 0;
    if (const auto wrap = wraps_.find(grown); wrap != wraps_.end())
        wrap->second.complete = false;
    Recount(grown);
    for (std::size_t p = grown + 1; p < ParagraphCount(); ++p) {
        exact_.push_back(0);
        counts_.Append(Estimate(ParagraphEnd(p) - ParagraphBegin(p)));
    }
}

void LogView::Reindex()
{
    starts_.assign(1, 0);
    exact_.assign(1, 0);
    wraps_.clear();
    counts_.Clear();
    counts_.Append(1);
    IndexFrom(0);
}

void LogView::DropWrapping()
{
    wraps_.clear();
    std::fill(exact_.begin(), exact_.end(), 0);
    counts_.Clear();
    for (std::size_t p = 0; p < ParagraphCount(); ++p)
        counts_.Append(Estimate(ParagraphEnd(p) - ParagraphBegin(p)));
    lastTopKnown_ = false;
}

// Wrapping

void LogView::UpdateFont()
{
    textFont_ = font();
    textFont_.setKerning(false);  // a line is as wide as the advances of its characters
    textFont_.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(textFont_);
    for (int c = 0; c < 128; ++c)
        ascii_[c] = IsInvisible(static_cast<unsigned char>(c)) || c == 127 ? 0.0
                                                                           : metrics.horizontalAdvance(QChar(c));
    wide_.clear();
    // The estimate of lines not yet wrapped assumes the log's usual text: numbers.
    const char sample[] = "0123456789. ";
    double sum = 0;
    for (const char* c = sample; *c; ++c)
        sum += ascii_[static_cast<unsigned char>(*c)];
    averageAdvance_ = std::max(1.0, sum / static_cast<double>(sizeof(sample) - 1));
    const QFontMetrics whole(textFont_);
    lineHeight_ = std::max(1, whole.lineSpacing());
    ascent_ = whole.ascent();
    wrapWidth_ = -1;  // wrap anew at the next layout
    layoutDirty_ = true;
}

double LogView::WideAdvance(const unsigned char* text, std::size_t pos, std::size_t end, std::size_t& length) const
{
    const unsigned char c = text[pos];
    char32_t code = 0xFFFD;
    length = 1;
    if (c >= 0xC2 && c <= 0xDF && pos + 1 < end && IsContinuation(text[pos + 1])) {
        code = (char32_t(c & 0x1F) << 6) | (text[pos + 1] & 0x3F);
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF && pos + 2 < end && IsContinuation(text[pos + 1]) &&
               IsContinuation(text[pos + 2])) {
        code = (char32_t(c & 0x0F) << 12) | (char32_t(text[pos + 1] & 0x3F) << 6) | (text[pos + 2] & 0x3F);
        length = 3;
    } else if (c >= 0xF0 && c <= 0xF4 && pos + 3 < end && IsContinuation(text[pos + 1]) &&
               IsContinuation(text[pos + 2]) && IsContinuation(text[pos + 3])) {
        code = (char32_t(c & 0x07) << 18) | (char32_t(text[pos + 1] & 0x3F) << 12) |
               (char32_t(text[pos + 2] & 0x3F) << 6) | (text[pos + 3] & 0x3F);
        length = 4;
    }
    const auto known = wide_.find(code);
    if (known != wide_.end())
        return known->second;
    const double advance = QFontMetricsF(textFont_).horizontalAdvance(QString::fromUcs4(&code, 1));
    wide_.emplace(code, advance);
    return advance;
}

double LogView::NextTabStop(double x) const
{
    if (tabStop_ <= 0)
        return x + ascii_[' '];
    return (std::floor(x / tabStop_) + 1) * tabStop_;
}

// The start of the visual line after the one starting at `start`, in a paragraph
// ending at `end`; `end` when that line is the paragraph's last. A line holds as
// many whole words as fit, its trailing blanks hanging over the edge; a word wider
// than the line is broken where it reaches the edge, after at least one character.
std::size_t LogView::NextLineStart(std::size_t start, std::size_t end) const
{
    return WrapLine<false>(start, end, nullptr);
}

// The same; with kAsciiOnly, kNone at the first character beyond ASCII instead,
// whose advance may not be known yet (and knowing it changes wide_): that one
// may run on several threads at once. `readEnd` receives the end of the bytes
// the result depends on: the line and the character that did not fit, with room
// for the longest UTF-8 sequence (the paragraph's end for its last line).
template <bool kAsciiOnly>
std::size_t LogView::WrapLine(std::size_t start, std::size_t end, std::size_t* readEnd) const
{
    const auto* text = reinterpret_cast<const unsigned char*>(text_->data());
    const double width = wrapWidth_;
    const double space = ascii_[' '];
    double x = 0;
    std::size_t pos = start;
    std::size_t breakAt = kNone;  // the start of the last word after a blank
    bool wordSeen = false, afterBlank = false;
    while (pos < end) {
        const unsigned char c = text[pos];
        if (c == ' ' || c == '\t') {
            x = c == ' ' ? x + space : NextTabStop(x);
            ++pos;
            afterBlank = true;
            continue;
        }
        if (afterBlank) {
            if (wordSeen)
                breakAt = pos;
            afterBlank = false;
        }
        if constexpr (kAsciiOnly) {
            if (c >= 0x80)
                return kNone;
        }
        std::size_t length = 1;
        const double advance = c < 0x80 ? ascii_[c] : WideAdvance(text, pos, end, length);
        if (x + advance > width && pos > start) {
            if (readEnd)
                *readEnd = std::min(pos + 4, end);
            return breakAt != kNone ? breakAt : pos;
        }
        x += advance;
        pos += length;
        wordSeen = true;
    }
    if (readEnd)
        *readEnd = end;
    return end;
}

// The line after the one starting at `start`, as WrapLine finds it, where `last`
// is the line found before in the same walk. A line that starts where that one
// ended and repeats the bytes it depended on ends as far after it: a row of equal
// numbers is wrapped at the speed of a comparison of bytes.
template <bool kAsciiOnly>
std::size_t LogView::NextLineAfter(std::size_t start, std::size_t end, LastLine& last) const
{
    if (last.start != kNone && start == last.next && start != end) {
        const std::size_t shift = start - last.start;
        if (last.read + shift <= end &&
            std::memcmp(text_->data() + start, text_->data() + last.start, last.read - last.start) == 0) {
            last = {start, last.next + shift, last.read + shift};
            return last.next;
        }
    }
    std::size_t read = end;
    const std::size_t next = WrapLine<kAsciiOnly>(start, end, &read);
    last = {start, next, read};
    if (next == kNone)
        last.start = kNone;
    return next;
}

// Sets the count of `paragraph` from what is known of it.
void LogView::Recount(std::size_t paragraph)
{
    if (exact_[paragraph])
        return;
    const std::size_t begin = ParagraphBegin(paragraph), end = ParagraphEnd(paragraph);
    long long value = Estimate(end - begin);
    if (const auto found = wraps_.find(paragraph); found != wraps_.end()) {
        const Wrap& wrap = found->second;
        if (wrap.complete) {
            value = wrap.frontierLine + 1;
        } else {
            // The rest as long as the part wrapped so far suggests.
            const std::size_t rest = end - wrap.frontierStart;
            long long restLines = Estimate(rest);
            if (wrap.frontierLine >= 8) {
                const double perLine = static_cast<double>(wrap.frontierStart - begin) /
                                       static_cast<double>(wrap.frontierLine);
                restLines = std::max(1LL, static_cast<long long>(std::ceil(static_cast<double>(rest) / perLine)));
            }
            value = wrap.frontierLine + restLines;
        }
    }
    counts_.Set(paragraph, value);
}

// A short paragraph is wrapped whole the first time it is needed.
void LogView::Know(std::size_t paragraph)
{
    if (exact_[paragraph] || IsLong(paragraph))
        return;
    const std::size_t end = ParagraphEnd(paragraph);
    long long lines = 1;
    for (std::size_t start = ParagraphBegin(paragraph);; ++lines) {
        const std::size_t next = NextLineStart(start, end);
        if (next == end)
            break;
        start = next;
    }
    counts_.Set(paragraph, lines);
    exact_[paragraph] = 1;
}

// Notes that visual line `line` of a long paragraph starts at `start` (and whether
// it is the last), as a walk through the paragraph finds it.
void LogView::Record(std::size_t paragraph, long long line, std::size_t start, bool last)
{
    auto [found, inserted] = wraps_.try_emplace(paragraph);
    Wrap& wrap = found->second;
    if (inserted) {
        wrap.checkpoints.assign(1, ParagraphBegin(paragraph));
        wrap.frontierStart = ParagraphBegin(paragraph);
    }
    bool changed = false;
    if (line == wrap.frontierLine + 1) {
        wrap.frontierLine = line;
        wrap.frontierStart = start;
        if (line % kStride == 0)
            wrap.checkpoints.push_back(start);
        changed = true;
    }
    if (last && line == wrap.frontierLine && !wrap.complete) {
        wrap.complete = true;
        changed = true;
    }
    if (changed || inserted) {
        Recount(paragraph);
        if (wrap.complete)
            exact_[paragraph] = 1;
    }
}

long long LogView::ExactLineCount(std::size_t paragraph)
{
    if (!IsLong(paragraph)) {
        Know(paragraph);
        return counts_.Get(paragraph);
    }
    if (!exact_[paragraph] && !WrapRestOnThePool(paragraph))
        LineStart(paragraph, LLONG_MAX);  // walks to its end
    return counts_.Get(paragraph);
}

// The rest of a long paragraph's wrap, from its frontier to its end, in slices on
// the program's pool: each slice is wrapped from the first word in it as if a line
// started there. A line start decides all lines after it, so where the lines found
// from the frontier reach a start that a slice found, the slice's lines from there
// on are the paragraph's; between such meetings (rows of numbers all as wide as
// each other may never meet) the lines are wrapped here, one after another. The
// lines are those of a walk from the frontier, whatever the slices. False, with
// nothing done, for a short rest, a pool of one thread or a pool at work.
bool LogView::WrapRestOnThePool(std::size_t paragraph)
{
    constexpr std::size_t kSliceBytes = std::size_t(1) << 18;
    const std::size_t end = ParagraphEnd(paragraph);
    const auto found = wraps_.find(paragraph);
    const std::size_t from = found == wraps_.end() ? ParagraphBegin(paragraph) : found->second.frontierStart;
    const std::size_t threads = SharedThreadPoolThreads();
    const std::size_t slices = std::min<std::size_t>((end - from) / kSliceBytes, 4 * threads);
    if (slices < 4 || threads < 2)
        return false;
    ThreadPool& pool = SharedThreadPool();
    const ThreadPool::Lease lease(pool);
    if (!lease.Held())
        return false;
    Record(paragraph, 0, ParagraphBegin(paragraph), false);  // makes sure the paragraph has its record
    Wrap& wrap = wraps_.find(paragraph)->second;
    if (wrap.complete)
        return true;

    const auto* text = reinterpret_cast<const unsigned char*>(text_->data());
    const auto isBlank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    std::vector<std::size_t> bounds(slices + 1);
    for (std::size_t s = 0; s <= slices; ++s)
        bounds[s] = from + (end - from) * s / slices;
    // Per slice the line starts found, the last one at or beyond its end (or the
    // paragraph's end), unless a character beyond ASCII stopped the slice.
    std::vector<std::vector<std::size_t>> starts(slices);
    pool.Run(slices, [&](std::size_t s) {
        std::size_t start = bounds[s];
        if (s > 0) {
            std::size_t word = start;
            while (word < bounds[s + 1] && !(isBlank(text[word - 1]) && !isBlank(text[word])))
                ++word;
            if (word < bounds[s + 1])
                start = word;
        }
        std::vector<std::size_t>& found = starts[s];
        found.push_back(start);
        LastLine last;
        while (start < bounds[s + 1]) {
            const std::size_t next = NextLineAfter<true>(start, end, last);
            if (next == kNone)
                return;
            found.push_back(next);
            start = next;
        }
    });

    // The walk from the frontier, taking over a slice's lines where it meets them.
    long long line = wrap.frontierLine;
    std::size_t start = wrap.frontierStart;
    const auto advanceTo = [&](std::size_t next) {
        if (next == end)
            return false;
        start = next;
        if (++line % kStride == 0)
            wrap.checkpoints.push_back(start);
        return true;
    };
    bool more = true;
    LastLine last;
    for (std::size_t s = 0; more;) {
        while (s + 1 < slices && start >= bounds[s + 1])
            ++s;
        const std::vector<std::size_t>& found = starts[s];
        const auto at = std::lower_bound(found.begin(), found.end(), start);
        if (at != found.end() && *at == start && at + 1 != found.end()) {
            for (auto next = at + 1; more && next != found.end(); ++next)
                more = advanceTo(*next);
            continue;
        }
        more = advanceTo(NextLineAfter<false>(start, end, last));
    }
    wrap.frontierLine = line;
    wrap.frontierStart = start;
    wrap.complete = true;
    exact_[paragraph] = 0;
    Recount(paragraph);
    exact_[paragraph] = 1;
    return true;
}

// The start of visual line `line` of `paragraph`; kNone when it has fewer lines
// (its count is exact then).
std::size_t LogView::LineStart(std::size_t paragraph, long long line)
{
    const std::size_t end = ParagraphEnd(paragraph);
    if (!IsLong(paragraph)) {
        Know(paragraph);
        if (line >= counts_.Get(paragraph))
            return kNone;
        std::size_t start = ParagraphBegin(paragraph);
        for (long long i = 0; i < line; ++i)
            start = NextLineStart(start, end);
        return start;
    }
    Record(paragraph, 0, ParagraphBegin(paragraph), false);  // makes sure the paragraph has its record
    const Wrap& wrap = wraps_.find(paragraph)->second;
    if (line <= wrap.frontierLine) {
        const long long checkpoint = line / kStride;
        std::size_t start = wrap.checkpoints[static_cast<std::size_t>(checkpoint)];
        for (long long i = checkpoint * kStride; i < line; ++i)
            start = NextLineStart(start, end);
        return start;
    }
    if (wrap.complete)
        return kNone;
    long long current = wrap.frontierLine;
    std::size_t start = wrap.frontierStart;
    LastLine last;
    while (current < line) {
        const std::size_t next = NextLineAfter<false>(start, end, last);
        if (next == end) {
            Record(paragraph, current, start, true);
            return kNone;
        }
        start = next;
        Record(paragraph, ++current, start, false);
    }
    return start;
}

// Moves to the next visual line; false, and no move, at the last line of the
// text. `lineEnd` receives the end of the line left (or stayed on).
bool LogView::Forward(Position& position, std::size_t* lineEnd)
{
    const std::size_t paragraph = position.paragraph;
    const std::size_t end = ParagraphEnd(paragraph);
    const bool isLong = IsLong(paragraph);
    if (!isLong)
        Know(paragraph);
    const std::size_t next = NextLineStart(position.start, end);
    if (lineEnd)
        *lineEnd = next;
    if (next == end) {
        if (isLong)
            Record(paragraph, position.line, position.start, true);
        if (paragraph + 1 >= ParagraphCount())
            return false;
        position = Position{paragraph + 1, 0, starts_[paragraph + 1]};
        return true;
    }
    if (isLong)
        Record(paragraph, position.line + 1, next, false);
    ++position.line;
    position.start = next;
    return true;
}

// Moves down by up to `lines` visual lines, stopping at the last line of the text.
void LogView::Advance(Position& position, long long lines)
{
    while (lines > 0) {
        const std::size_t paragraph = position.paragraph;
        if (!IsLong(paragraph))
            Know(paragraph);
        if (exact_[paragraph]) {
            const long long below = counts_.Get(paragraph) - 1 - position.line;
            if (lines <= below || paragraph + 1 >= ParagraphCount()) {
                position.line += std::min(lines, below);
                position.start = LineStart(paragraph, position.line);
                return;
            }
            lines -= below + 1;
            position = Position{paragraph + 1, 0, starts_[paragraph + 1]};
            continue;
        }
        const std::size_t start = LineStart(paragraph, position.line + lines);
        if (start != kNone) {
            position.line += lines;
            position.start = start;
            return;
        }
        // The paragraph ended before: its count is exact now.
    }
}

// Moves up by up to `lines` visual lines, stopping at the first line.
void LogView::Retreat(Position& position, long long lines)
{
    while (lines > 0) {
        if (position.line >= lines) {
            position.line -= lines;
            break;
        }
        if (position.paragraph == 0) {
            position.line = 0;
            break;
        }
        lines -= position.line + 1;
        position.paragraph -= 1;
        position.line = ExactLineCount(position.paragraph) - 1;
    }
    position.start = LineStart(position.paragraph, position.line);
}

LogView::Position LogView::PositionOfOffset(std::size_t offset)
{
    offset = std::min(offset, text_->size());
    const std::size_t paragraph =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
    const std::size_t end = ParagraphEnd(paragraph);
    long long line = 0;
    std::size_t start = ParagraphBegin(paragraph);
    if (IsLong(paragraph)) {
        Record(paragraph, 0, start, false);
        const Wrap& wrap = wraps_.find(paragraph)->second;
        if (offset >= wrap.frontierStart) {
            line = wrap.frontierLine;
            start = wrap.frontierStart;
            for (;;) {
                const std::size_t next = NextLineStart(start, end);
                if (next == end) {
                    Record(paragraph, line, start, true);
                    break;
                }
                if (next > offset)
                    break;
                start = next;
                Record(paragraph, ++line, start, false);
            }
            return Position{paragraph, line, start};
        }
        const auto checkpoint = std::upper_bound(wrap.checkpoints.begin(), wrap.checkpoints.end(), offset) - 1;
        line = (checkpoint - wrap.checkpoints.begin()) * kStride;
        start = *checkpoint;
    } else {
        Know(paragraph);
    }
    for (;;) {
        const std::size_t next = NextLineStart(start, end);
        if (next == end || next > offset)
            break;
        start = next;
        ++line;
    }
    return Position{paragraph, line, start};
}

// The top line that shows the last line at the bottom.
LogView::Position LogView::LastTop()
{
    if (lastTopKnown_)
        return lastTop_;
    const std::size_t last = ParagraphCount() - 1;
    Position position{last, ExactLineCount(last) - 1, 0};
    Retreat(position, PageLines() - 1);
    lastTop_ = position;
    lastTopKnown_ = true;
    return position;
}

long long LogView::ValueOf(const Position& position) const
{
    return counts_.Prefix(position.paragraph) + position.line;
}

// The view

int LogView::PageLines() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

double LogView::WrapWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

void LogView::CheckWidth()
{
    const double width = WrapWidth();
    if (width == wrapWidth_)
        return;
    const std::size_t topOffset = top_.start;
    wrapWidth_ = width;
    DropWrapping();
    top_ = PositionOfOffset(topOffset);
    layoutDirty_ = true;
}

void LogView::SetTop(const Position& top)
{
    top_ = top;
    Layout();
}

// Lays out the lines on screen from top_; a top below the last one that fills
// the view moves up to it.
void LogView::Layout()
{
    CheckWidth();
    const int rows = std::max(1, (viewport()->height() - kMargin + lineHeight_ - 1) / lineHeight_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        visible_.clear();
        Position position = top_;
        bool more = true;
        while (more && static_cast<int>(visible_.size()) < rows) {
            VisualLine line;
            line.begin = position.start;
            line.paragraph = position.paragraph;
            Position next = position;
            more = Forward(next, &line.end);
            line.endsParagraph = !more || next.paragraph != position.paragraph;
            visible_.push_back(line);
            position = next;
        }
        const bool atFirst = top_.paragraph == 0 && top_.line == 0;
        if (!more && atFirst && static_cast<int>(visible_.size()) <= PageLines()) {
            // The whole text fits the view: there is nothing to scroll.
            lastTop_ = top_;
            lastTopKnown_ = true;
        }
        if (more || atFirst || static_cast<int>(visible_.size()) >= PageLines())
            break;
        top_ = LastTop();
    }
    layoutDirty_ = false;
}

void LogView::SyncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const long long value = ValueOf(top_);
    long long maximum = lastTopKnown_ ? ValueOf(lastTop_) : std::max(counts_.Total() - PageLines(), value + 1);
    if (!lastTopKnown_ && ParagraphCount() == 1 && counts_.Get(0) <= 1)
        maximum = 0;  // nothing to scroll
    const auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, 0, INT_MAX)); };
    const QSignalBlocker blocker(bar);
    bar->setRange(0, clamp(std::max(maximum, value)));
    bar->setPageStep(PageLines());
    bar->setSingleStep(1);
    bar->setValue(clamp(value));
}

void LogView::MoveTop(long long lines)
{
    CheckWidth();
    Position position = top_;
    if (lines > 0)
        Advance(position, lines);
    else if (lines < 0)
        Retreat(position, -lines);
    SetTop(position);
    SyncScrollBar();
    viewport()->update();
}

void LogView::ScrollDownLines(int lines)
{
    const BusyScope busy;
    MoveTop(lines);
}

bool LogView::EndIsWrapped() const
{
    long long lines = 0;
    for (std::size_t p = ParagraphCount(); p-- > 0 && lines <= PageLines();) {
        if (!exact_[p] && IsLong(p))
            return false;
        lines += counts_.Get(p);
    }
    return true;
}

void LogView::ScrollToEnd()
{
    const BusyScope busy;
    CheckWidth();
    SetTop(LastTop());
    SyncScrollBar();
    viewport()->update();
}

// The user moved the scroll bar: its value counts visual lines, estimated where
// not wrapped yet; its ends are the top and the end of the text.
void LogView::ScrollBarMoved(int value)
{
    CheckWidth();
    QScrollBar* bar = verticalScrollBar();
    if (value <= 0) {
        SetTop(Position());
    } else if (value >= bar->maximum()) {
        SetTop(LastTop());
    } else {
        const std::size_t paragraph = counts_.Find(value);
        if (!IsLong(paragraph))
            Know(paragraph);
        long long line = std::max(0LL, value - counts_.Prefix(paragraph));
        std::size_t start = LineStart(paragraph, line);
        if (start == kNone) {
            line = ExactLineCount(paragraph) - 1;
            start = LineStart(paragraph, line);
        }
        SetTop(Position{paragraph, line, start});
    }
    SyncScrollBar();
    viewport()->update();
}

void LogView::scrollContentsBy(int, int) { ScrollBarMoved(verticalScrollBar()->value()); }

void LogView::SetTabStopDistance(double pixels)
{
    tabStop_ = pixels;
    wrapWidth_ = -1;
    layoutDirty_ = true;
    viewport()->update();
}

void LogView::EnsureLayout()
{
    if (layoutDirty_ || WrapWidth() != wrapWidth_) {
        Layout();
        SyncScrollBar();
    }
}

std::vector<LogView::VisualLine> LogView::VisibleLines()
{
    EnsureLayout();
    return visible_;
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    lastTopKnown_ = false;
    layoutDirty_ = true;
    Layout();
    SyncScrollBar();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateFont();
        viewport()->update();
    }
}

// Drawing

// The x of every character boundary of a line, from its start.
std::vector<std::pair<std::size_t, double>> LogView::Boundaries(const VisualLine& line) const
{
    const auto* text = reinterpret_cast<const unsigned char*>(text_->data());
    std::vector<std::pair<std::size_t, double>> boundaries;
    boundaries.reserve(line.end - line.begin + 1);
    double x = 0;
    boundaries.emplace_back(line.begin, x);
    for (std::size_t pos = line.begin; pos < line.end;) {
        const unsigned char c = text[pos];
        std::size_t length = 1;
        if (c == '\t')
            x = NextTabStop(x);
        else
            x += c < 0x80 ? ascii_[c] : WideAdvance(text, pos, line.end, length);
        pos += length;
        boundaries.emplace_back(pos, x);
    }
    return boundaries;
}

void LogView::DrawLine(QPainter& painter, const VisualLine& line, int y, std::size_t selectionStart,
                       std::size_t selectionEnd)
{
    const auto boundaries = Boundaries(line);
    const auto* text = reinterpret_cast<const unsigned char*>(text_->data());
    const auto drawWords = [&] {
        std::size_t i = 0;
        while (i + 1 < boundaries.size()) {
            const unsigned char c = text[boundaries[i].first];
            if (c == ' ' || c == '\t' || IsInvisible(c)) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < boundaries.size()) {
                const unsigned char d = text[boundaries[j].first];
                if (d == ' ' || d == '\t' || IsInvisible(d))
                    break;
                ++j;
            }
            const std::size_t from = boundaries[i].first, to = boundaries[j].first;
            painter.drawText(QPointF(kMargin + boundaries[i].second, y + ascent_),
                             QString::fromUtf8(text_->data() + from, static_cast<qsizetype>(to - from)));
            i = j;
        }
    };
    const QPalette::ColorGroup group = !isEnabled()      ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    drawWords();

    if (selectionStart >= selectionEnd)
        return;
    const std::size_t from = std::max(selectionStart, line.begin), to = std::min(selectionEnd, line.end);
    const bool breakSelected = line.endsParagraph && selectionStart <= line.end && selectionEnd > line.end;
    if (from >= to && !breakSelected)
        return;
    const auto xAt = [&](std::size_t offset) {
        const auto found = std::lower_bound(boundaries.begin(), boundaries.end(), offset,
                                            [](const auto& boundary, std::size_t value) { return boundary.first < value; });
        return found == boundaries.end() ? boundaries.back().second : found->second;
    };
    const double left = from < to ? xAt(from) : boundaries.back().second;
    const double right = (from < to ? xAt(to) : left) + (breakSelected ? ascii_[' '] : 0.0);
    const QRectF box(kMargin + left, y, right - left, lineHeight_);
    // Without the focus the selection shows in the colours of an inactive window.
    const QPalette::ColorGroup selectionGroup = hasFocus() ? group : QPalette::Inactive;
    painter.fillRect(box, palette().color(selectionGroup, QPalette::Highlight));
    painter.save();
    painter.setClipRect(box);
    painter.setPen(palette().color(selectionGroup, QPalette::HighlightedText));
    drawWords();
    painter.restore();
}

void LogView::paintEvent(QPaintEvent*)
{
    const BusyScope busy;
    EnsureLayout();
    QPainter painter(viewport());
    painter.setFont(textFont_);
    const std::size_t selectionStart = SelectionStart(), selectionEnd = SelectionEnd();
    int y = kMargin;
    for (const VisualLine& line : visible_) {
        DrawLine(painter, line, y, selectionStart, selectionEnd);
        y += lineHeight_;
    }
}

// Selection

std::size_t LogView::SelectionStart() const { return std::min(anchor_, cursor_); }
std::size_t LogView::SelectionEnd() const { return std::max(anchor_, cursor_); }

std::string LogView::SelectedText() const
{
    return text_->substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void LogView::SetSelection(std::size_t anchor, std::size_t caret)
{
    anchor_ = std::min(anchor, text_->size());
    cursor_ = std::min(caret, text_->size());
    viewport()->update();
}

void LogView::SelectAll()
{
    anchor_ = 0;
    cursor_ = text_->size();
    viewport()->update();
}

void LogView::CopySelection() const
{
    if (SelectionStart() == SelectionEnd())
        return;
    QApplication::clipboard()->setText(QString::fromUtf8(text_->data() + SelectionStart(),
                                                         static_cast<qsizetype>(SelectionEnd() - SelectionStart())));
}

// The character boundary nearest to a point of the viewport, on the line under
// it (the first or last line on screen above or below them).
std::size_t LogView::OffsetAt(QPoint point)
{
    EnsureLayout();
    const std::vector<VisualLine>& lines = visible_;
    if (lines.empty())
        return 0;
    const int row = std::clamp((point.y() - kMargin) / lineHeight_ - (point.y() < kMargin ? 1 : 0), 0,
                               static_cast<int>(lines.size()) - 1);
    const auto boundaries = Boundaries(lines[static_cast<std::size_t>(row)]);
    const double x = point.x() - kMargin;
    for (std::size_t i = 1; i < boundaries.size(); ++i)
        if ((boundaries[i - 1].second + boundaries[i].second) / 2 > x)
            return boundaries[i - 1].first;
    return boundaries.back().first;
}

void LogView::ExtendSelection(QPoint point)
{
    cursor_ = OffsetAt(point);
    viewport()->update();
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    mouse_ = event->position().toPoint();
    const std::size_t offset = OffsetAt(mouse_);
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = offset;
    cursor_ = offset;
    selecting_ = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_)
        return;
    mouse_ = event->position().toPoint();
    ExtendSelection(mouse_);
    if (mouse_.y() < 0 || mouse_.y() >= viewport()->height())
        autoScroll_.start(kAutoScrollMs, this);
    else
        autoScroll_.stop();
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        autoScroll_.stop();
    }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The word under the pointer: its run of characters between blanks.
    const std::size_t offset = OffsetAt(event->position().toPoint());
    const std::size_t paragraph =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
    const auto isBreak = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t begin = offset, end = offset;
    while (begin > ParagraphBegin(paragraph) && !isBreak((*text_)[begin - 1]))
        --begin;
    while (end < ParagraphEnd(paragraph) && !isBreak((*text_)[end]))
        ++end;
    anchor_ = begin;
    cursor_ = end;
    selecting_ = false;
    viewport()->update();
}

void LogView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (!selecting_) {
        autoScroll_.stop();
        return;
    }
    MoveTop(mouse_.y() < 0 ? -1 : 1);
    ExtendSelection(mouse_);
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    // The words of Qt's German menus, as the fields show them.
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Kopieren"), this, [this] { CopySelection(); });
    copy->setEnabled(SelectionStart() != SelectionEnd());
    menu.addAction(QStringLiteral("Alles auswählen"), this, [this] { SelectAll(); });
    menu.exec(event->globalPos());
}

// Keyboard and wheel

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->ignore();  // the dialog routes them
        return;
    case Qt::Key_Up:
        MoveTop(-1);
        return;
    case Qt::Key_Down:
        MoveTop(1);
        return;
    case Qt::Key_PageUp:
        MoveTop(-PageLines());
        return;
    case Qt::Key_PageDown:
        MoveTop(PageLines());
        return;
    case Qt::Key_Home:
        CheckWidth();
        SetTop(Position());
        SyncScrollBar();
        viewport()->update();
        return;
    case Qt::Key_End:
        ScrollToEnd();
        return;
    default:
        event->ignore();
    }
}

void LogView::wheelEvent(QWheelEvent* event)
{
    wheelRemainder_ += event->angleDelta().y();
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0)
        MoveTop(-static_cast<long long>(steps) * QApplication::wheelScrollLines());
    event->accept();
}

void LogView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
