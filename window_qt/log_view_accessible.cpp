// What a screen reader reads of the log: its text, its lines and the caret,
// through Qt's accessible text interface, in the characters a QString counts
// (the log is UTF-8; its offsets are bytes).
#include "log_view_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "log_view.h"

namespace {
// UTF-16 units of the UTF-8 bytes [begin, end): one per code point, two for one
// beyond the basic plane.
int Units(const std::string& text, std::size_t begin, std::size_t end)
{
    long long units = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A code point is counted at its lead byte, since continuation bytes (10xxxxxx) are
        // skipped; a lead byte from 0xF0 up starts a surrogate pair. The bytes 61 C3 A9 F0 9F 98
        // 80 give 1 + 1 + 2 = 4 units.
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return static_cast<int>(std::min<long long>(units, INT_MAX));
}

// The byte where the UTF-16 unit `offset` begins (the end for one beyond).
std::size_t ByteOf(const std::string& text, int offset)
{
    long long units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        // Tested before this code point's units are added, so an offset inside a surrogate pair
        // moves on to the next code point: with one ASCII letter, a four-byte character and
        // another letter, offset 1 gives byte 1, while 2 and 3 both give byte 5. A negative offset
        // acts like 0.
        if (units >= offset)
            return i;
        units += c >= 0xF0 ? 2 : 1;
    }
    return text.size();
}

// Keeps no text or position of its own: each query reads the view afresh and converts between
// bytes and UTF-16 units by a scan of the log, so its cost grows with the log's length.
class AccessibleLogView : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleLogView(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: the text interface is the second
        // base, at another address than the object itself.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return QString::fromUtf8(Text().data(), static_cast<qsizetype>(Text().size()));
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The view has one range, so only index 0 exists; for another index or an empty range the
        // caller gets 0, 0.
        if (selectionIndex != 0 || View()->SelectionStart() == View()->SelectionEnd())
            return;
        *startOffset = Units(Text(), 0, View()->SelectionStart());
        *endOffset = *startOffset + Units(Text(), View()->SelectionStart(), View()->SelectionEnd());
    }
    int selectionCount() const override { return View()->SelectionStart() == View()->SelectionEnd() ? 0 : 1; }
    // Replaces the current selection, as the view holds just one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Collapses the range onto the caret, so the caret stays where it is.
    void removeSelection(int) override { View()->SetSelection(View()->Caret(), View()->Caret()); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        View()->SetSelection(ByteOf(Text(), startOffset), ByteOf(Text(), endOffset));
    }
    int cursorPosition() const override { return Units(Text(), 0, View()->Caret()); }
    void setCursorPosition(int position) override
    {
        const std::size_t byte = ByteOf(Text(), position);
        View()->SetSelection(byte, byte);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const std::size_t begin = ByteOf(Text(), startOffset), end = ByteOf(Text(), endOffset);
        // Also catches reversed offsets, for which the unsigned subtraction below would wrap round
        // to a huge length.
        if (end <= begin)
            return {};
        // The offsets count the "\r" of each line end; so does the text.
        return QString::fromUtf8(Text().data() + begin, static_cast<qsizetype>(end - begin));
    }
    int characterCount() const override { return Units(Text(), 0, Text().size()); }
    // The box of the visual line the character lies on, where it is on screen.
    QRect characterRect(int offset) const override
    {
        const std::size_t byte = ByteOf(Text(), offset);
        const std::vector<LogView::VisualLine> lines = View()->VisibleLines();
        const int height = QFontMetrics(View()->TextFont()).lineSpacing();
        // The index k is the row on screen. A byte that ends one line and begins the next gets the
        // upper one, as the first match wins.
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (byte >= lines[k].begin && byte <= lines[k].end) {
                const QRect line(0, static_cast<int>(k) * height, View()->viewport()->width(), height);
                return QRect(View()->viewport()->mapToGlobal(line.topLeft()), line.size());
            }
        return {};
    }
    // The start of the visual line under the point.
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        const std::vector<LogView::VisualLine> lines = View()->VisibleLines();
        const int height = QFontMetrics(View()->TextFont()).lineSpacing();
        // Must precede the division and the casts: a negative y would become a huge row, and an
        // empty list has no last line.
        if (local.y() < 0 || height <= 0 || lines.empty())
            return -1;
        // A point below the last line counts as on it: at height 16, y = 40 is row 2, but with two
        // lines it becomes row 1.
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(local.y() / height), lines.size() - 1);
        return Units(Text(), 0, lines[k].begin);
    }
    void scrollToSubstring(int startIndex, int) override
    {
        const std::size_t byte = ByteOf(Text(), startIndex);
        // Works through the caret, so it also drops any selection; the end index is ignored.
        View()->SetSelection(byte, byte);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The static cast holds because the constructor accepts only a LogView.
    LogView* View() const { return static_cast<LogView*>(widget()); }
    const std::string& Text() const { return View()->LogText(); }
};

QAccessibleInterface* LogViewAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("LogView") && object && object->isWidgetType())
        return new AccessibleLogView(static_cast<LogView*>(object));
    // A null result tells Qt that this factory does not handle the class, so it goes on looking
    // elsewhere.
    return nullptr;
}
}  // namespace

void InstallLogViewAccessibility()
{
    // The initialiser of a static local runs once, so repeated calls register the factory a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(LogViewAccessibleFactory);
        return true;
    }();
    (void)installed;
}
