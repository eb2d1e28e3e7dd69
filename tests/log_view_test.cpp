// The log view on its own, on the offscreen platform: the text kept byte for byte,
// wrapping compared with a plain greedy wrap, scrolling by exact visual lines and
// to both ends, appending, selection and copy, drawing of UTF-8 text.
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "log_view.h"
#include "qt_dialog_window.h"

namespace {

using Line = LogView::VisualLine;
constexpr double kTabStop = 48;

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// A plain greedy wrap of a whole text, written independently of the view: every
// "\n" ends a line (a '\r' before it is dropped, others take no room); a line
// takes words while the last one ends inside the width, its blanks trailing; a
// word alone wider than the width is cut where the next character would cross it.
std::vector<Line> ReferenceWrap(const std::string& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    std::vector<Line> lines;
    std::size_t paragraphBegin = 0;
    for (std::size_t paragraph = 0;; ++paragraph) {
        const std::size_t newline = text.find('\n', paragraphBegin);
        std::size_t end = newline == std::string::npos ? text.size() : newline;
        if (end > paragraphBegin && text[end - 1] == '\r')
            --end;
        // The characters with their byte offsets.
        const QString chars = QString::fromUtf8(text.data() + paragraphBegin, static_cast<qsizetype>(end - paragraphBegin));
        std::vector<std::size_t> offset{paragraphBegin};
        for (QChar c : chars)
            offset.push_back(offset.back() + static_cast<std::size_t>(QString(c).toUtf8().size()));
        const auto advance = [&](int i, double x) {
            const QChar c = chars[i];
            if (c == QLatin1Char('\t'))
                return (std::floor(x / kTabStop) + 1) * kTabStop - x;
            return c.unicode() < 0x20 ? 0.0 : metrics.horizontalAdvance(c);
        };
        const int n = static_cast<int>(chars.size());
        int i = 0;
        do {
            const int start = i;
            double x = 0;
            while (i < n && IsBlank(chars[i]))
                x += advance(i++, x);
            bool firstWord = true;
            while (i < n) {
                int wordEnd = i;
                while (wordEnd < n && !IsBlank(chars[wordEnd]))
                    ++wordEnd;
                double after = x;
                for (int k = i; k < wordEnd; ++k)
                    after += advance(k, after);
                // A word of one character always fits at the start of a line.
                if (after <= width || (i == start && wordEnd == i + 1)) {
                    x = after;
                    i = wordEnd;
                    while (i < n && IsBlank(chars[i]))
                        x += advance(i++, x);
                    firstWord = false;
                    continue;
                }
                if (firstWord) {  // cut the word
                    while (i < wordEnd && (i == start || x + advance(i, x) <= width))
                        x += advance(i++, x);
                }
                break;
            }
            lines.push_back({offset[start], offset[i], paragraph, i == n});
        } while (i < n);
        if (newline == std::string::npos)
            return lines;
        paragraphBegin = newline + 1;
    }
}

std::string Numbers(int count, int first = 0)
{
    std::string text = "Y: ";
    for (int i = first; i < first + count; ++i)
        text += std::to_string(17.0 - i * 0.0123456).substr(0, 8) + " ";
    return text;
}

QString Text(const std::string& text, const Line& line)
{
    return QString::fromUtf8(text.substr(line.begin, line.end - line.begin));
}

}  // namespace

class LogViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LogView> view;

    Line Top() { return view->VisibleLines().front(); }
    // The index of the top line in the reference wrap.
    int TopIndex(const std::vector<Line>& reference)
    {
        const Line top = Top();
        for (std::size_t i = 0; i < reference.size(); ++i)
            if (reference[i] == top)
                return static_cast<int>(i);
        return -1;
    }
    std::vector<Line> Reference() { return ReferenceWrap(view->LogText(), view->TextFont(), view->WrapWidth()); }
    int LastTopIndex(const std::vector<Line>& reference)
    {
        return std::max(0, static_cast<int>(reference.size()) - view->PageLines());
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), Qt::Key(key), modifiers);
    }
    QPoint PointOf(std::size_t row, double x) const
    {
        return QPoint(static_cast<int>(std::lround(4 + x)), 4 + static_cast<int>(row) * QFontMetrics(view->TextFont()).lineSpacing() + 3);
    }

private slots:
    void init()
    {
        view = std::make_unique<LogView>();
        view->setFont(QtDialogWindow::DialogFont());
        view->SetTabStopDistance(kTabStop);
        view->resize(320, 200);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup() { view.reset(); }

    void keepsTheTextByteForByte()
    {
        const std::string texts[] = {"", "a\rb", "Länge\r\n\r\n\tx\r\n", std::string("nul\0byte\r\n", 10),
                                     "\xff\xfe kein UTF-8 \xc3", Numbers(5000) + "\r\n"};
        for (const std::string& text : texts) {
            view->SetLogText(text);
            QCOMPARE(view->LogText(), text);
            QVERIFY(!view->VisibleLines().empty());
        }
    }

    // Every visual line, as scrolling one line at a time shows them, against the
    // reference; paragraphs short and long (the long ones keep their wrapping), with
    // blanks leading, repeated and trailing, tabs, umlauts and words too long.
    void wrapsAsTheGreedyReference_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");  // of the text
        // A word exactly as wide as the line: zeros and points whose advances add
        // up to whole pixels.
        QFont font = QtDialogWindow::DialogFont();
        font.setKerning(false);
        font.setStyleStrategy(QFont::PreferNoShaping);
        const QFontMetricsF metrics(font);
        std::string exact;
        double exactWidth = 0;
        for (int zeros = 1; zeros < 40 && exact.empty(); ++zeros)
            for (int points = 0; points < 64 && exact.empty(); ++points) {
                double x = 0;
                for (int i = 0; i < zeros + points; ++i)
                    x += metrics.horizontalAdvance(QLatin1Char(i < zeros ? '0' : '.'));
                if (x == std::floor(x) && x >= 60 && x <= 250) {
                    exact = std::string(zeros, '0') + std::string(points, '.');
                    exactWidth = x;
                }
            }
        QVERIFY(!exact.empty());
        QTest::newRow("exact fit") << QByteArray::fromStdString(exact + " x\r\n0" + exact + " x\r\nx " + exact)
                                   << static_cast<int>(exactWidth);
        std::string words;
        for (int i = 0; i < 60; ++i)
            words += "Wort" + std::to_string(i) + (i % 7 ? " " : "   ");
        QTest::newRow("words") << QByteArray::fromStdString(words + "\r\n" + words) << 300;
        QTest::newRow("long word") << QByteArray::fromStdString(std::string(400, 'x') + " kurz " + std::string(90, 'y'))
                                   << 300;
        QTest::newRow("blanks and tabs")
            << QByteArray("   drei vorne\r\nx\ty\tz\t\t\tzu weit ist es nicht mehr weit bis hier   \r\n\r\n  \r\n")
            << 180;
        QTest::newRow("umlauts") << QByteArray::fromStdString(
                                        "Norm von V: 0.00001     Länge der Vektoren: 22\r\nBenötigte Zeit: "
                                        "12.000000000000 ms äöüÄÖÜß äöüÄÖÜß äöüÄÖÜß äöüÄÖÜß äöüÄÖÜß")
                                 << 130;
        QTest::newRow("long numbers") << QByteArray::fromStdString("Iterationsschritt: 1\r\n" + Numbers(5000) +
                                                                   "\r\nV: " + Numbers(3000) + "\r\n")
                                      << 300;
        QTest::newRow("narrow") << QByteArray::fromStdString(Numbers(3000)) << 8;
    }
    void wrapsAsTheGreedyReference()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        view->resize(view->width() + width - static_cast<int>(view->WrapWidth()), 200);
        QCOMPARE(view->WrapWidth(), double(width));
        view->SetLogText(text.toStdString());
        const std::vector<Line> reference = Reference();
        QVERIFY(reference.size() > 3);
        std::vector<Line> seen;
        for (;;) {
            const std::vector<Line> lines = view->VisibleLines();
            if (static_cast<int>(seen.size()) == LastTopIndex(reference)) {
                seen.insert(seen.end(), lines.begin(), lines.end());
                break;
            }
            seen.push_back(lines.front());
            view->ScrollDownLines(1);
            QVERIFY(seen.size() <= reference.size());
        }
        QCOMPARE(seen.size(), reference.size());
        for (std::size_t i = 0; i < seen.size(); ++i)
            QVERIFY2(seen[i] == reference[i],
                     qPrintable(QStringLiteral("line %1: [%2, %3) \"%4\", expected [%5, %6) \"%7\"")
                                    .arg(i)
                                    .arg(seen[i].begin)
                                    .arg(seen[i].end)
                                    .arg(Text(view->LogText(), seen[i]))
                                    .arg(reference[i].begin)
                                    .arg(reference[i].end)
                                    .arg(Text(view->LogText(), reference[i]))));
    }

    // ScrollDownLines moves by exactly n lines, within a long paragraph, across
    // paragraphs and back, and stops at the top and at the end.
    void scrollDownLinesMovesExactly()
    {
        std::string text;
        for (int step = 0; step < 3; ++step)
            text += "Iterationsschritt: " + std::to_string(step) + "\r\n" + Numbers(4000, step) + "\r\n\r\n";
        view->SetLogText(text);
        const std::vector<Line> reference = Reference();
        const int last = LastTopIndex(reference);
        QVERIFY(last > 1000);
        int expected = 0;
        for (int move : {1, 7, 999, 300, -250, 5000, -1, -3000, 0, 100000, -1, -100000, 640, 1}) {
            view->ScrollDownLines(move);
            expected = std::clamp(expected + move, 0, last);
            QCOMPARE(TopIndex(reference), expected);
            const std::vector<Line> lines = view->VisibleLines();
            QCOMPARE(lines, std::vector<Line>(reference.begin() + expected, reference.begin() + expected +
                                                                                static_cast<long>(lines.size())));
        }
        view->ScrollDownLines(1000000);
        QCOMPARE(view->VisibleLines().back(), reference.back());
        QVERIFY(static_cast<int>(view->VisibleLines().size()) >= view->PageLines());
    }

    // The scroll bar counts estimated lines where not wrapped yet; its ends still
    // show the ends of the text, and dragging through it shows the text in order.
    void scrollBarReachesBothEnds()
    {
        std::string text;
        for (int step = 0; step < 6; ++step)
            text += "Iterationsschritt: " + std::to_string(step) + "\r\n" + Numbers(20000, step) + "\r\n";
        text += "Ende";
        view->SetLogText(text);
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 1000);
        bar->setSliderDown(true);  // dragged by the user
        bar->setSliderPosition(bar->maximum());
        bar->setSliderDown(false);
        QCOMPARE(Text(text, view->VisibleLines().back()), QStringLiteral("Ende"));
        QCOMPARE(static_cast<int>(view->VisibleLines().size()), view->PageLines());
        QCOMPARE(bar->value(), bar->maximum());

        std::size_t previous = Top().begin;
        for (int i = 0; i < 20; ++i) {
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            QVERIFY(Top().begin < previous);
            previous = Top().begin;
        }
        bar->setSliderPosition(bar->maximum() / 2);
        QVERIFY(Top().begin > text.size() / 4 && Top().begin < text.size() * 3 / 4);
        bar->setSliderPosition(0);
        QCOMPARE(Top().begin, std::size_t(0));
        QCOMPARE(bar->value(), 0);
    }

    // A text that fits the view leaves nothing to scroll, also after a scroll
    // request; one line more than fits gives a range again.
    void aTextThatFitsHasNothingToScroll()
    {
        std::string text;
        for (int line = 0; line < view->PageLines(); ++line)
            text += "Zeile " + std::to_string(line) + "\r\n";
        text.resize(text.size() - 2);
        view->SetLogText(text);
        view->ScrollDownLines(999);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QCOMPARE(Top().begin, std::size_t(0));
        view->SetLogText(text + "\r\nnoch eine");
        view->ScrollDownLines(999);
        QCOMPARE(view->verticalScrollBar()->maximum(), 1);
    }

    void keysAndWheelScroll()
    {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "Zeile " + std::to_string(i) + "\r\n";
        text += Numbers(8000);
        view->SetLogText(text);
        const std::vector<Line> reference = Reference();
        const int page = view->PageLines();
        const int last = LastTopIndex(reference);
        struct Step {
            int key;
            Qt::KeyboardModifiers modifiers;
            int expected;
        } steps[] = {{Qt::Key_Down, {}, 1},
                     {Qt::Key_PageDown, {}, 1 + page},
                     {Qt::Key_Up, {}, page},
                     {Qt::Key_PageUp, {}, 0},
                     {Qt::Key_Up, {}, 0},
                     {Qt::Key_End, Qt::ControlModifier, last},
                     {Qt::Key_PageDown, {}, last},
                     {Qt::Key_PageUp, {}, last - page},
                     {Qt::Key_Home, Qt::ControlModifier, 0}};
        for (const Step& step : steps) {
            Press(step.key, step.modifiers);
            QCOMPARE(TopIndex(reference), step.expected);
        }
        // Every line has been wrapped by now (the short ones take one line each, as
        // estimated): the scroll bar counts exact lines.
        QScrollBar* bar = view->verticalScrollBar();
        QCOMPARE(bar->maximum(), last);
        for (int value : {299, 300, 301, 1, last - 1, 0, 1000}) {
            bar->setValue(value);
            QCOMPARE(TopIndex(reference), value);
        }
        Press(Qt::Key_Home, Qt::ControlModifier);
        const auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &event);
        };
        const int lines = QApplication::wheelScrollLines();
        wheel(-120);
        QCOMPARE(TopIndex(reference), lines);
        wheel(-60);
        wheel(-60);
        QCOMPARE(TopIndex(reference), 2 * lines);
        wheel(120);
        QCOMPARE(TopIndex(reference), lines);
    }

    // A text that begins with the one shown keeps the view where it is; the lines
    // added, also to the last line, are shown as a fresh text would show them.
    void appendingKeepsThePlace()
    {
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "Zeile " + std::to_string(i) + "\r\n";
        text += Numbers(4000);  // no line end yet
        view->SetLogText(text);
        Press(Qt::Key_End, Qt::ControlModifier);  // wraps the last line to its end
        Press(Qt::Key_Home, Qt::ControlModifier);
        view->ScrollDownLines(120);
        const Line before = Top();
        const int value = view->verticalScrollBar()->value();
        text += Numbers(3000, 4000) + "\r\nNorm von V: 0.00001\r";
        view->SetLogText(text);
        QCOMPARE(Top(), before);
        QCOMPARE(view->verticalScrollBar()->value(), value);
        const auto showsTheEnd = [&] {
            Press(Qt::Key_End, Qt::ControlModifier);
            const std::vector<Line> reference = Reference();
            const std::vector<Line> lines = view->VisibleLines();
            QCOMPARE(lines, std::vector<Line>(reference.end() - static_cast<long>(lines.size()), reference.end()));
        };
        showsTheEnd();
        QCOMPARE(Text(text, view->VisibleLines().back()), QStringLiteral("Norm von V: 0.00001"));
        text += "\nDaten in Datei geschrieben.";
        view->SetLogText(text);
        showsTheEnd();
        QCOMPARE(Text(text, view->VisibleLines().back()), QStringLiteral("Daten in Datei geschrieben."));

        // Another text of the same length, and a shorter one: shown from the top.
        std::string other = text;
        other[3] = '#';
        view->SetLogText(other);
        QCOMPARE(Text(other, Top()), QStringLiteral("Zei#e 0"));
        Press(Qt::Key_End, Qt::ControlModifier);
        view->SetLogText("kurz\r\n");
        QCOMPARE(Text(view->LogText(), Top()), QStringLiteral("kurz"));
        QCOMPARE(view->verticalScrollBar()->value(), 0);
    }

    // Dragging selects from the press to the release; shift-click extends; the
    // selection across a line end holds its "\r\n"; Ctrl+C copies it, Ctrl+A all.
    // A long text's lines are found in slices on the program's pool: every line
    // counts once, also where a slice ends at a line break, in a text shown whole
    // and in a long part appended to it.
    void findsTheLinesOfALongText()
    {
        std::string text;
        std::size_t lines = 0;
        const auto grow = [&](std::size_t bytes) {
            const std::size_t end = text.size() + bytes;
            for (std::size_t i = 0; text.size() < end; ++i) {
                text.append(1 + (i * 7919) % 3000, 'x');
                text += i % 2 ? "\r\n" : "\n";
                ++lines;
            }
        };
        grow(3u << 20);
        text.reserve(16u << 20);
        view->ShowText(text);
        grow(9u << 20);
        text += "\nEnde";
        ++lines;
        view->ShowAppended(text);
        view->ScrollToEnd();
        Line last = view->VisibleLines().back();
        QCOMPARE(last.paragraph, lines);
        QCOMPARE(last.begin, text.size() - 4);
        std::string whole = text;
        view->SetLogText(whole);
        view->ScrollToEnd();
        last = view->VisibleLines().back();
        QCOMPARE(last.paragraph, lines);
        QCOMPARE(last.end, text.size());
    }

    // The end of a long row is found by wrapping it in slices on the program's
    // pool, and lines that repeat the bytes of the line before are wrapped by
    // comparing them: the last page, the scroll bar and the lines reached from
    // there upwards are the reference's, for numbers of changing widths (the
    // slices' lines meet the walk's), numbers all of one width (they may never
    // meet), runs of zeros with and without a sign (a line repeats its
    // predecessor up to a number one wider), a row with umlauts in it (a slice
    // stops at them) and a narrow view; also after the row was partly wrapped
    // from its start.
    void wrapsTheEndOfALongRowOnThePool_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("wrappedFirst");  // lines scrolled into the row before its end is wanted
        QTest::newRow("changing widths") << 0 << 300 << 0;
        QTest::newRow("one width") << 1 << 300 << 0;
        // 0: as wide as five "-0.00000 " and one "0.00000", where "-0.00000" no longer fits.
        QTest::newRow("signed zeros") << 3 << 0 << 0;
        QTest::newRow("signed zeros, wider") << 3 << 333 << 0;
        QTest::newRow("umlauts") << 2 << 300 << 0;
        QTest::newRow("narrow") << 0 << 40 << 0;
        QTest::newRow("partly wrapped") << 0 << 300 << 2000;
    }
    void wrapsTheEndOfALongRowOnThePool()
    {
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(int, wrappedFirst);
        if (width == 0) {
            const QFontMetricsF metrics(view->TextFont());
            const auto advance = [&](const char* word) {
                double x = 0;
                for (const char* c = word; *c; ++c)
                    x += metrics.horizontalAdvance(QLatin1Char(*c));
                return x;
            };
            width = static_cast<int>(std::ceil(5 * advance("-0.00000 ") + advance("0.00000")));
            QVERIFY(width < 5 * advance("-0.00000 ") + advance("-0.00000"));
        }
        view->resize(view->width() + width - static_cast<int>(view->WrapWidth()), 200);
        std::string text = "Iterationsschritt: 1\r\nV: ";
        char number[64];
        int run = 0;  // of signed zeros: its last number
        bool negative = false;
        for (int i = 0; text.size() < (3u << 19); ++i) {
            double value = kind == 1 ? 17.0 : std::sin(i * 0.37) * std::pow(10.0, i % 4);
            if (kind == 3) {
                if (i >= run) {
                    run = i + 1 + (i * 7919) % 300;
                    negative = !negative;
                }
                value = negative ? -0.0 : 0.0;
            }
            std::snprintf(number, sizeof number, "%.5f ", value);
            text += number;
            if (kind == 2 && i % 20000 == 7)
                text += "Länge ";
        }
        text += "\r\nNorm von V: 0.00001\r\n";
        view->ShowText(text);
        view->ScrollDownLines(wrappedFirst);
        view->ScrollToEnd();
        const std::vector<Line> reference = Reference();
        const int last = LastTopIndex(reference);
        QCOMPARE(TopIndex(reference), last);
        QCOMPARE(view->verticalScrollBar()->value(), last);
        QCOMPARE(view->verticalScrollBar()->maximum(), last);
        int expected = last;
        for (int move : {-1, -127, -5000, -300, -9000}) {
            view->ScrollDownLines(move);
            expected += move;
            QCOMPARE(TopIndex(reference), expected);
            QCOMPARE(view->verticalScrollBar()->value(), expected);
        }
    }

    // The end is cheap to follow while the last page holds short lines or long
    // ones wrapped already; a long row just appended is not wrapped yet.
    void tellsWhetherTheEndIsWrapped()
    {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "Zeile " + std::to_string(i) + "\r\n";
        text.reserve(1u << 20);
        view->ShowText(text);
        QVERIFY(view->EndIsWrapped());
        text += Numbers(20000) + "\r\n";
        view->ShowAppended(text);
        QVERIFY(!view->EndIsWrapped());
        view->ScrollToEnd();
        QVERIFY(view->EndIsWrapped());
        text += "Toleranz erreicht\r\n";
        view->ShowAppended(text);
        QVERIFY(view->EndIsWrapped());
    }

    void selectsAndCopies()
    {
        const std::string text = "abc def\r\nghi\r\n\r\nLänge";
        view->SetLogText(text);
        const QFontMetricsF metrics(view->TextFont());
        const double ab = metrics.horizontalAdvance(QStringLiteral("ab"));
        const double gh = metrics.horizontalAdvance(QStringLiteral("gh"));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, PointOf(0, ab));
        QTest::mouseMove(view->viewport(), PointOf(1, gh));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, PointOf(1, gh));
        QCOMPARE(view->SelectedText(), std::string("c def\r\ngh"));
        Press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("c def\r\ngh"));

        // From past the end of the first line to the start of the third: two line ends.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, PointOf(0, 300));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(2, 0));
        QCOMPARE(view->SelectedText(), std::string("\r\nghi\r\n"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          PointOf(3, metrics.horizontalAdvance(QString::fromUtf8("Lä"))));
        QCOMPARE(view->SelectedText(), std::string("\r\nghi\r\n\r\nLä"));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, PointOf(0, metrics.horizontalAdvance("abc d")));
        QCOMPARE(view->SelectedText(), std::string("def"));

        Press(Qt::Key_A, Qt::ControlModifier);
        Press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(view->SelectedText(), text);
        QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(text));

        view->SetLogText("neu");  // a new text drops the selection
        QCOMPARE(view->SelectedText(), std::string());
    }

    // Umlauts are decoded and drawn as the font draws them.
    void drawsUtf8Text()
    {
        view->SetLogText("Länge\r\nBenötigte\r\n");
        view->repaint();
        const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.fill(view->viewport()->palette().color(QPalette::Base));
        {
            QPainter painter(&expected);
            painter.setFont(view->TextFont());
            painter.setPen(view->palette().color(view->isActiveWindow() ? QPalette::Active : QPalette::Inactive,
                                                 QPalette::Text));
            const QFontMetrics metrics(view->TextFont());
            painter.drawText(QPoint(4, 4 + metrics.ascent()), QString::fromUtf8("Länge"));
            painter.drawText(QPoint(4, 4 + metrics.lineSpacing() + metrics.ascent()), QString::fromUtf8("Benötigte"));
        }
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 128;
        QVERIFY(dark > 20);
        QCOMPARE(shown, expected);
    }

    // Enter and Esc are not the log's: they go on to the window.
    void leavesEnterAndEscapeToTheWindow()
    {
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(view.get(), &event);
            QVERIFY(!event.isAccepted());
        }
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    LogViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "log_view_test.moc"
