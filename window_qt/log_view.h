// The multi-line log of the dialog: read-only, with selection and copy. It keeps
// the text exactly as it was set ("\r\n" line ends included), breaks lines at
// "\n" (a '\r' shows as nothing), wraps long lines at blanks as an edit control
// does, and scrolls vertically only. Enter and Esc go on to the dialog (default
// button, cancel command).
//
// Its cost follows what is on screen, not the length of the text: setting a text
// only records where its lines start (for a text that grows, only in the new
// part), and a line is wrapped lazily, only as far as the view needs it. A long
// line keeps the start of every 128th visual line it has been wrapped to, so that
// moving about inside it never wraps it from its beginning again. The scroll bar
// counts visual lines; for lines not wrapped yet it counts an estimate from their
// length, refined as they are wrapped.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class LogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Shows a copy of `text`. A text that begins with the one shown so far keeps
    // the view where it is; any other goes to the top and drops the selection.
    void SetLogText(const std::string& text);
    // Shows `text` in place, without a copy: it must stay alive, and change only
    // by growing at its end followed by ShowAppended, until the next call of
    // ShowText or SetLogText. ShowText goes to the top; ShowAppended keeps the
    // view where it is and indexes only the new part.
    void ShowText(const std::string& text);
    void ShowAppended(const std::string& text);
    const std::string& LogText() const { return *text_; }
    // A copy of the text, made in huge pages when it is long.
    std::string TextCopy() const;

    // Scrolls down by `lines` visual lines (up for negative counts), stopping at the
    // top and at the end, where the last line is at the bottom.
    void ScrollDownLines(int lines);
    // Scrolls to the end: the last line whole at the bottom (or the top, when the
    // text fits the view), as the End key does.
    void ScrollToEnd();
    // Whether ScrollToEnd costs little now: the last page's lines lie in short
    // lines or in long ones wrapped already (a long row of numbers just appended
    // would be wrapped from its start first).
    bool EndIsWrapped() const;

    // The distance of the tab stops in pixels.
    void SetTabStopDistance(double pixels);

    // The selection: bytes [SelectionStart(), SelectionEnd()) of the text.
    std::size_t SelectionStart() const;
    std::size_t SelectionEnd() const;
    std::string SelectedText() const;
    // The caret (the selection's moving end), and a selection set from outside (a
    // screen reader), in bytes, each clamped to the text.
    std::size_t Caret() const { return cursor_; }
    void SetSelection(std::size_t anchor, std::size_t caret);
    // An addition up to this many bytes is announced to a screen reader whole.
    static constexpr std::size_t kAnnouncedBytes = 64 * 1024;
    void SelectAll();
    void CopySelection() const;  // to the clipboard

    // A visual line: the bytes [begin, end) of the text it shows, trailing blanks
    // included, the line break and a '\r' before it not.
    struct VisualLine {
        std::size_t begin = 0, end = 0;
        std::size_t paragraph = 0;       // the index of its "\n"-separated line
        bool endsParagraph = false;      // the last visual line of that line
        bool operator==(const VisualLine&) const = default;
    };
    // The visual lines on screen, top first, the last one possibly cut off.
    std::vector<VisualLine> VisibleLines();
    // The lines that are wholly on screen.
    int PageLines() const;
    // What a visual line may fill, in pixels, and the font it is measured and
    // drawn with (the widget's font without kerning).
    double WrapWidth() const;
    QFont TextFont() const { return textFont_; }

    // The text as a message box shows it: every '\r' removed.
    static QString DisplayText(const std::string& text);

    // Time spent setting texts, scrolling and painting in all log views, for the
    // benchmarks.
    static std::int64_t BusyNanoseconds();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A visual line by its paragraph, its index inside the paragraph and the byte
    // where it starts.
    struct Position {
        std::size_t paragraph = 0;
        long long line = 0;
        std::size_t start = 0;
    };
    // What is known of the wrapping of a long paragraph.
    struct Wrap {
        std::vector<std::size_t> checkpoints;  // starts of lines 0, kStride, 2 kStride, ...
        long long frontierLine = 0;            // the furthest line whose start is known
        std::size_t frontierStart = 0;
        bool complete = false;                 // frontierLine is its last line
    };
    // Per-paragraph line counts (exact or estimated) with their prefix sums.
    class LineCounts {
    public:
        void Clear();
        void Append(long long value);
        void Set(std::size_t index, long long value);
        long long Get(std::size_t index) const { return values_[index]; }
        long long Prefix(std::size_t count) const;  // sum of the first `count`
        long long Total() const { return total_; }
        // The index whose range [Prefix(i), Prefix(i + 1)) holds `value`.
        std::size_t Find(long long value) const;
        std::size_t Size() const { return values_.size(); }

    private:
        std::vector<long long> values_;
        std::vector<long long> tree_;  // Fenwick tree, 1-based
        long long total_ = 0;
    };

    void Reserve(std::size_t capacity);
    std::size_t ParagraphCount() const { return starts_.size(); }
    std::size_t ParagraphBegin(std::size_t paragraph) const { return starts_[paragraph]; }
    std::size_t ParagraphEnd(std::size_t paragraph) const;
    bool IsLong(std::size_t paragraph) const;
    void IndexFrom(std::size_t offset);
    void Reindex();
    void DropWrapping();
    long long Estimate(std::size_t bytes) const;

    // Wrapping.
    double WideAdvance(const unsigned char* text, std::size_t pos, std::size_t end, std::size_t& length) const;
    double NextTabStop(double x) const;
    std::size_t NextLineStart(std::size_t start, std::size_t end) const;
    template <bool kAsciiOnly>
    std::size_t WrapLine(std::size_t start, std::size_t end, std::size_t* readEnd) const;
    // The last line of a walk through a paragraph: where it starts and ends, and
    // the end of the bytes its end depended on.
    struct LastLine {
        std::size_t start = static_cast<std::size_t>(-1), next = 0, read = 0;
    };
    template <bool kAsciiOnly>
    std::size_t NextLineAfter(std::size_t start, std::size_t end, LastLine& last) const;
    bool WrapRestOnThePool(std::size_t paragraph);
    void Recount(std::size_t paragraph);
    void Know(std::size_t paragraph);
    long long ExactLineCount(std::size_t paragraph);
    std::size_t LineStart(std::size_t paragraph, long long line);
    void Record(std::size_t paragraph, long long line, std::size_t start, bool last);
    bool Forward(Position& position, std::size_t* lineEnd = nullptr);
    void Advance(Position& position, long long lines);
    void Retreat(Position& position, long long lines);
    Position PositionOfOffset(std::size_t offset);
    Position LastTop();
    long long ValueOf(const Position& position) const;

    // The view.
    void CheckWidth();
    void SetTop(const Position& top);
    void MoveTop(long long lines);
    void Layout();
    void EnsureLayout();
    void SyncScrollBar();
    void ScrollBarMoved(int value);
    void UpdateFont();

    // Selection and drawing.
    std::vector<std::pair<std::size_t, double>> Boundaries(const VisualLine& line) const;
    std::size_t OffsetAt(QPoint point);
    void DrawLine(class QPainter& painter, const VisualLine& line, int y, std::size_t selectionStart,
                  std::size_t selectionEnd);
    void ExtendSelection(QPoint point);

    static constexpr std::size_t kReplaced = static_cast<std::size_t>(-1);
    void Shown(std::size_t from);  // indexes from `from`, or all of a replaced text

    std::string own_;                      // the text of SetLogText
    const std::string* text_ = &own_;      // the text shown: own_ or the caller's
    std::size_t shownBytes_ = 0;           // how much of it is indexed
    std::vector<std::size_t> starts_{0};   // the first byte of every paragraph
    LineCounts counts_;
    std::vector<unsigned char> exact_;     // per paragraph: counts_ holds its exact line count
    std::unordered_map<std::size_t, Wrap> wraps_;  // long paragraphs only

    QFont textFont_;
    double ascii_[128] = {};               // advances of the ASCII characters
    mutable std::unordered_map<char32_t, double> wide_;  // advances of others, as measured
    double averageAdvance_ = 6;
    double tabStop_ = 0;
    double wrapWidth_ = 1;
    int lineHeight_ = 1;
    int ascent_ = 0;

    Position top_;
    Position lastTop_;
    bool lastTopKnown_ = false;
    std::vector<VisualLine> visible_;
    bool layoutDirty_ = true;
    bool syncing_ = false;

    std::size_t anchor_ = 0, cursor_ = 0;  // selection ends, in bytes
    bool selecting_ = false;
    QPoint mouse_;
    QBasicTimer autoScroll_;
    int wheelRemainder_ = 0;
};
