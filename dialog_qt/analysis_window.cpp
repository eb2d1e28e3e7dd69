/*
 * Shows an AnalysisData as a window of four tabs holding headings, notes, plots and tables, and
 * exports them as pictures, CSV files or clipboard text. Data comes in through Show, and Rebuild
 * remakes the pages whose section changed, through AddSection and AddTable. A plot is handled in
 * two steps: LayOut turns it and a canvas size into a PlotPicture, and Draw paints that picture,
 * so screen and export share the same code. The per-page arrays are all indexed by tab number: 0
 * Compute, 1 Extrapolation, 2 Accuracy, 3 Continuation. Each export builds its bytes in memory
 * first and hands them to Write, the one place that touches the disk.
 */
#include "analysis_window.h"

#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QPageSize>
#include <QPdfWriter>
#ifndef ANALYSIS_PLOTS_AS_PDF
#include <QSvgGenerator>
#endif
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

#include "file_writer.h"

namespace {
// The length is passed along, so the text need not be free of zero bytes. The text constants,
// plain char pointers, reach this through a temporary std::string and so must not be null.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The texts of a kind of saved picture: its button, its file dialog's title, the
// name proposed and the filter.
struct VectorTexts {
    const char* save;
    const char* title;
    const char* name;
    const char* filter;
};

QFont TextFont(int pixels, bool bold = false)
{
    // The style hint makes Qt pick another sans serif font where this family is not installed.
    // Widths then differ, which is why the layout measures its texts instead of assuming sizes.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Pixels, not points: a point size would depend on the resolution of the paint device, and the
    // PNG, SVG and PDF exports set their own. In pixels the text keeps its proportion to the lines
    // and boxes that LayOut computed.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Marks that stand for themselves (turning points): a filled diamond with a dark
// rim, larger than a series' point marks, so that it shows on top of the curve.
void DrawMarks(QPainter& painter, const QPolygonF& marks, const QColor& colour)
{
    constexpr double kHalf = 6.0;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    painter.setBrush(colour);
    for (const QPointF& mark : marks)
        painter.drawPolygon(QPolygonF{mark + QPointF(0, -kHalf), mark + QPointF(kHalf, 0), mark + QPointF(0, kHalf),
                                      mark + QPointF(-kHalf, 0)});
    // Leaves the painter without a brush, so that a rectangle drawn later stays an outline.
    // Antialiasing and the pen are not put back, so the caller sets them again where it matters.
    painter.setBrush(Qt::NoBrush);
}

// The parts of a polyline inside `area`: each segment cut at the edges
// (Liang-Barsky), a new piece wherever the line leaves the area or a point is not
// finite.
std::vector<QPolygonF> InsideArea(const QPolygonF& line, const QRectF& area)
{
    std::vector<QPolygonF> pieces;
    QPolygonF piece;
    // Closes the piece under construction. Fewer than two points make no line and are dropped;
    // calling it with nothing collected does nothing, so it can be called at every break.
    const auto finish = [&] {
        if (piece.size() >= 2)
            pieces.push_back(piece);
        piece.clear();
    };
    // Walks the segments, not the points, so a line of no or one point gives no piece at all.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i], b = line[i + 1];
        // A point that is not finite breaks the line on both sides, as it belongs to two segments.
        // For points 1, 2, NaN, 4, 5 the pieces are 1-2 and 4-5.
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) {
            finish();
            continue;
        }
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        double t0 = 0.0, t1 = 1.0;
        bool visible = true;
        // One entry per edge, in the order left, right, top, bottom: p is how fast the segment
        // moves outwards through the edge, q how far its start lies inside it. The part inside is
        // where t * p <= q holds for all four.
        const double p[] = {-dx, dx, -dy, dy};
        const double q[] = {a.x() - area.left(), area.right() - a.x(), a.y() - area.top(), area.bottom() - a.y()};
        for (int k = 0; k < 4 && visible; ++k) {
            // The segment runs parallel to this edge, so there is no crossing to compute and
            // dividing would fail. It is wholly inside or wholly outside the edge, by the sign of
            // q.
            if (p[k] == 0.0) {
                visible = q[k] >= 0.0;
                continue;
            }
            // The crossing with the edge. Entering (p < 0) raises t0, leaving lowers t1. With left
            // edge 0 and a segment from x = -50 to x = 50, p is -100 and q is -50, so t0 becomes
            // 0.5 and the line starts at x = 0. Once t0 exceeds t1 nothing of the segment is
            // inside.
            const double t = q[k] / p[k];
            if (p[k] < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            visible = t0 <= t1;
        }
        if (!visible) {
            finish();
            continue;
        }
        // An end that was not cut is taken over as it is, not recomputed, so that neighbouring
        // segments share exactly the same point.
        const QPointF from = t0 > 0.0 ? QPointF(a.x() + t0 * dx, a.y() + t0 * dy) : a;
        const QPointF to = t1 < 1.0 ? QPointF(a.x() + t1 * dx, a.y() + t1 * dy) : b;
        // A start that was cut means the line has just come in from outside, so a new piece begins
        // there. Otherwise the segment's start is already the last point of the piece and only its
        // end is added.
        if (t0 > 0.0 || piece.isEmpty()) {
            finish();
            piece << from;
        }
        piece << to;
        if (t1 < 1.0)
            finish();
    }
    finish();
    return pieces;
}

// Room around the plot area for the title, the tick labels and the axis labels.
constexpr int kLeft = 78, kRight = 16, kTop = 30, kBottom = 46;
}  // namespace

AnalysisPlotWidget::AnalysisPlotWidget(const AnalysisPlot& plot, QWidget* parent) : QWidget(parent), plot_(plot)
{
    setAccessibleName(FromUtf8(plot.title));
    setAccessibleDescription(FromUtf8(PlotDescription(plot)));
    setMinimumSize(420, 260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fixes the height at 320, above the minimum of 260 set before; only the width follows the
    // window. The page scrolls when its plots are taller than the window.
    setFixedHeight(320);
}

int AnalysisPlotWidget::LegendTextWidth() const
{
    const QFontMetrics metrics(TextFont(12));
    int width = 0;
    for (const AnalysisSeries& series : plot_.series)
        width = std::max(width, metrics.horizontalAdvance(FromUtf8(series.label)));
    return width;
}

// The part of the canvas left for the curves. The 46 pixels besides the legend's text are the gap
// of 8 and the 38 that LayOut adds to the legend box, so these numbers have to change together.
// With a width of 700 and a legend text of 100 the area is 700 - 78 - 16 - 146 = 460 wide. It is
// never less than one pixel, so a tiny canvas gives no negative sizes.
QRect AnalysisPlotWidget::PlotArea(const QSize& size) const
{
    const int legend = LegendTextWidth() + 46;
    return QRect(kLeft, kTop, std::max(1, size.width() - kLeft - kRight - legend),
                 std::max(1, size.height() - kTop - kBottom));
}

QColor AnalysisPlotWidget::SeriesColour(int index)
{
    // Far apart in hue and brightness, and none grey like the grid; enough that
    // the seven series of the study (four columns, three slopes) differ.
    static const QColor kColours[] = {QColor(0, 90, 200),  QColor(220, 40, 30),  QColor(0, 150, 60),
                                      QColor(230, 140, 0), QColor(140, 50, 170), QColor(0, 170, 190),
                                      QColor(120, 70, 20), QColor(230, 60, 160), QColor(90, 90, 0)};
    // The 9 is the number of colours above and must follow it. A tenth series gets the first
    // colour again; the index must not be negative.
    return kColours[index % 9];
}

void AnalysisPlotWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout is computed here and not at each repaint, as it reduces whole curves. Qt delivers
    // a resize event before a widget is first shown, so the picture is there when paintEvent needs
    // it.
    picture_ = LayOut(size());
}

void AnalysisPlotWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, picture_);
}

// Computes everything that depends on the canvas size: boxes, grid positions, curves in pixels and
// the legend. It changes nothing in the widget, so an export can lay out another size without
// disturbing the picture on the screen. Draw relies on the order built here: the title is the
// first label, and curves and pointMarks have one entry per series.
PlotPicture AnalysisPlotWidget::LayOut(const QSize& canvas, const std::vector<std::string>& caption) const
{
    PlotPicture picture;
    picture.size = canvas;
    const QFont font = TextFont(12);
    const QFontMetrics metrics(font);
    // The caption takes the bottom of the canvas, wrapped to its width (a typed
    // equation may be long), at most half of it.
    QSize size = canvas;
    if (!caption.empty()) {
        for (const std::string& line : caption)
            picture.caption << FromUtf8(line);
        // The box keeps 8 pixels free at the left and right. For a canvas 440 high and a wrapped
        // text 45 high, the caption takes 55, its box runs from 389 for 47 pixels, and the plot is
        // laid out in the remaining 385.
        const int width = std::max(1, canvas.width() - 16);
        const int wrapped = metrics
                                .boundingRect(QRect(0, 0, width, canvas.height()), Qt::AlignLeft | Qt::TextWordWrap,
                                              picture.caption.join(QLatin1Char('\n')))
                                .height();
        const int height = std::min(canvas.height() / 2, wrapped + 10);
        picture.captionBox = QRect(8, canvas.height() - height + 4, width, height - 8);
        size.setHeight(std::max(1, canvas.height() - height));
    }
    const QRect area = PlotArea(size);
    picture.area = area;
    picture.labels.push_back({QRect(0, 4, size.width(), kTop - 8), Qt::AlignCenter, FromUtf8(plot_.title)});
    // Without a range there is nothing to scale, so the picture ends with the title and the
    // message. picture.empty stays set and Draw stops after these two; it reads the message as the
    // last label.
    if (!plot_.hasRange) {
        picture.labels.push_back({area, Qt::AlignCenter, FromUtf8(analysis_text::kNothingToShow)});
        return picture;
    }
    picture.empty = false;

    // On a log x axis the pixel mapping and the reduction work on log10 x.
    const double xLow = plot_.logX ? std::log10(plot_.xLow) : plot_.xLow;
    const double xHigh = plot_.logX ? std::log10(plot_.xHigh) : plot_.xHigh;
    const double xSpan = xHigh - xLow;
    const double yLow = plot_.logY ? std::log10(plot_.yLow) : plot_.yLow;
    const double yHigh = plot_.logY ? std::log10(plot_.yHigh) : plot_.yHigh;
    // Two mappings for x: pxOfAxis takes a value already in axis units, px one from the data and
    // applies the logarithm on a log axis. Both divide by the span, so the limits must differ and,
    // on a log axis, be positive.
    auto pxOfAxis = [&](double v) { return area.left() + (v - xLow) / xSpan * area.width(); };
    auto px = [&](double x) { return pxOfAxis(plot_.logX ? std::log10(x) : x); };
    auto py = [&](double y) {
        const double v = plot_.logY ? std::log10(y) : y;
        // Pixels count downwards, so the value is subtracted from the lower end. With a top of 30,
        // a height of 244 and a range from 0 to 10, the value 0 lands at 274, 10 at 30 and 2.5 at
        // 213.
        return area.top() + area.height() - (v - yLow) / (yHigh - yLow) * area.height();
    };

    // Grid, ticks and their labels.
    const std::vector<AxisTick> xTicks =
        plot_.logX ? LogTicks(plot_.xLow, plot_.xHigh, std::max(2, area.width() / 90))
                   : LinearTicks(plot_.xLow, plot_.xHigh, std::max(2, area.width() / 90), plot_.integerX);
    // The tick count asked for follows the room: 244 pixels of height give 244 / 40 = 6 on a
    // linear axis and 244 / 28 = 8 on a log axis, and never less than 2.
    const std::vector<AxisTick> yTicks = plot_.logY ? LogTicks(plot_.yLow, plot_.yHigh, std::max(2, area.height() / 28))
                                                    : LinearTicks(plot_.yLow, plot_.yHigh, std::max(2, area.height() / 40));
    for (const AxisTick& tick : xTicks) {
        const int x = static_cast<int>(std::lround(px(tick.value)));
        picture.xGrid.push_back(x);
        // A log axis's ticks read 10 with a raised exponent on both axes.
        if (plot_.logX)
            picture.powers.push_back({x, area.bottom() + 5 + metrics.ascent(), FromUtf8(tick.label), true});
        else
            picture.labels.push_back({QRect(x - 50, area.bottom() + 5, 100, metrics.height()),
                                      Qt::AlignHCenter | Qt::AlignTop, FromUtf8(tick.label)});
    }
    for (const AxisTick& tick : yTicks) {
        const int y = static_cast<int>(std::lround(py(tick.value)));
        picture.yGrid.push_back(y);
        if (plot_.logY)
            picture.powers.push_back({area.left() - 6, y, FromUtf8(tick.label)});
        else
            picture.labels.push_back({QRect(0, y - metrics.height() / 2, area.left() - 7, metrics.height()),
                                      Qt::AlignRight | Qt::AlignVCenter, FromUtf8(tick.label)});
    }
    picture.labels.push_back({QRect(area.left(), size.height() - metrics.height() - 4, area.width(), metrics.height()),
                              Qt::AlignCenter, FromUtf8(plot_.xLabel)});
    if (plot_.referenceY) {
        // On a log axis a reference of zero or less turns into an infinite or undefined pixel
        // value. Both fail this comparison, so no line is drawn and nothing invalid is rounded to
        // an integer.
        const double y = py(*plot_.referenceY);
        if (y >= area.top() && y <= area.bottom())
            picture.referenceY = static_cast<int>(std::lround(y));
    }

    // The series, reduced to the pixel columns of the area; a series of marks alone
    // keeps every point, with its label beside the mark, right of it or, where that
    // leaves the area, left of it, and above it where there is room.
    for (const AnalysisSeries& series : plot_.series) {
        if (!series.line) {
            QPolygonF marks;
            // Goes by the shorter of the two arrays. The index stays that of the data point even
            // when points are skipped, so each label stays with its own mark.
            for (std::size_t i = 0; i < series.y.size() && i < series.x->size(); ++i) {
                const double x = (*series.x)[i], y = series.y[i];
                if (!std::isfinite(x) || !std::isfinite(y) || (plot_.logX && !(x > 0.0)) || (plot_.logY && !(y > 0.0)))
                    continue;
                const QPointF mark(px(x), py(y));
                if (!QRectF(area).contains(mark))
                    continue;
                marks << mark;
                if (i >= series.pointLabels.size() || series.pointLabels[i].empty())
                    continue;
                const QString label = FromUtf8(series.pointLabels[i]);
                const QSize box(metrics.horizontalAdvance(label) + 6, metrics.height() + 2);
                // Tries the right side first. With a mark at x = 500, a box 60 wide and the area's
                // right edge at 537, 508 + 60 passes the edge and the label moves to 500 - 8 - 60
                // = 432. Vertically the same happens from above to below the mark.
                int left = static_cast<int>(std::lround(mark.x())) + 8;
                if (left + box.width() > area.right())
                    left = static_cast<int>(std::lround(mark.x())) - 8 - box.width();
                int top = static_cast<int>(std::lround(mark.y())) - 8 - box.height();
                if (top < area.top())
                    top = static_cast<int>(std::lround(mark.y())) + 8;
                // Last resort for a label that fits on neither side. The inner max keeps the upper
                // limit from falling below the lower one when the box is larger than the area,
                // which std::clamp does not allow.
                left = std::clamp(left, area.left() + 1, std::max(area.left() + 1, area.right() - box.width()));
                top = std::clamp(top, area.top() + 1, std::max(area.top() + 1, area.bottom() - box.height()));
                picture.pointLabels.push_back({QRect(QPoint(left, top), box), Qt::AlignCenter, label});
            }
            // The marks go in as a single piece, and pointMarks gets an empty entry, so that both
            // lists stay in step with plot_.series; Draw looks all three up by the same index.
            picture.curves.push_back({std::move(marks)});
            picture.pointMarks.emplace_back();
            continue;
        }
        // On a log axis x values of zero or less become NaN instead of being left out, so that the
        // array stays as long as series.y and the pairs still match.
        std::vector<double> logX;
        if (plot_.logX)
            for (double x : *series.x)
                logX.push_back(x > 0.0 ? std::log10(x) : std::numeric_limits<double>::quiet_NaN());
        const std::vector<PlotPoint> reduced =
            ReduceCurve(plot_.logX ? logX : *series.x, series.y, xLow, xHigh, area.width(), plot_.logY);
        // The reduced points carry x in axis units, so they go through pxOfAxis; px would take the
        // logarithm a second time. Their y is still the data value and goes through py.
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(reduced.size()));
        for (const PlotPoint& point : reduced)
            line << QPointF(pxOfAxis(point.x), py(point.y));
        picture.curves.push_back(InsideArea(line, QRectF(area)));
        // Taken from the line before it is cut, so a mark stands at a point of the curve and never
        // where the line merely crosses the edge of the area.
        QPolygonF marks;
        if (series.markers)
            for (const QPointF& point : line)
                if (QRectF(area).contains(point))
                    marks << point;
        picture.pointMarks.push_back(std::move(marks));
    }

    // The legend right of the area, level with its top.
    picture.legendRow = metrics.height() + 2;
    // The box is as high as its rows plus 3 pixels above and below. It starts 8 pixels right of
    // the area, in the room that PlotArea left for it.
    picture.legend = QRect(area.right() + 8, area.top(), LegendTextWidth() + 38,
                           picture.legendRow * static_cast<int>(plot_.series.size()) + 6);
    return picture;
}

// Paints a picture made by LayOut of this same widget: labels and line styles are read from plot_
// by series index, so another widget's picture would not fit. It paints from back to front:
// background, grid, labels, curves, point labels and the legend last. The painter comes back as it
// was given.
void AnalysisPlotWidget::Draw(QPainter& painter, const PlotPicture& picture)
{
    // Collects the texts of this drawing alone. An export draws through the same widget and so
    // replaces what the screen's last repaint had recorded.
    texts_.clear();
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), picture.size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect area = picture.area;
    const QFont font = TextFont(12), small = TextFont(9), bold = TextFont(13, true);
    const QFontMetrics metrics(font);
    auto text = [&](const PlotPicture::Label& label) {
        painter.drawText(label.box, label.flags, label.text);
        texts_ << label.text;
    };

    painter.setPen(Qt::black);
    if (!picture.caption.isEmpty()) {
        painter.setFont(font);
        painter.drawText(picture.captionBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         picture.caption.join(QLatin1Char('\n')));
        texts_ << picture.caption;
    }
    painter.setFont(bold);
    text(picture.labels.front());
    painter.setFont(font);
    if (picture.empty) {
        // A rectangle drawn with a pen covers one pixel more than its size, hence the -1 on the
        // right and at the bottom.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        text(picture.labels.back());
        painter.restore();
        return;
    }

    const QPen grid(QColor(225, 225, 225), 1);
    for (int x : picture.xGrid) {
        painter.setPen(grid);
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(Qt::black);
        painter.drawLine(x, area.bottom(), x, area.bottom() + 4);
    }
    for (int y : picture.yGrid) {
        painter.setPen(grid);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(Qt::black);
        painter.drawLine(area.left() - 4, y, area.left(), y);
    }
    painter.setPen(Qt::black);
    // Starts at 1, since the title was drawn above in its bold font.
    for (std::size_t k = 1; k < picture.labels.size(); ++k)
        text(picture.labels[k]);
    for (const PlotPicture::Power& power : picture.powers) {
        // 10 with the exponent raised and smaller.
        const QFontMetrics smallMetrics(small);
        const int exponentWidth = smallMetrics.horizontalAdvance(power.exponent);
        const int baseWidth = metrics.horizontalAdvance(QStringLiteral("10"));
        // Right-aligned at `right` beside the y axis; centred on it under the x axis.
        const int right = power.centred ? power.right + (baseWidth + exponentWidth) / 2 : power.right;
        const int baseline = power.centred ? power.y : power.y + metrics.ascent() / 2;
        painter.setFont(small);
        painter.drawText(QPoint(right - exponentWidth, baseline - metrics.ascent() / 2 - 2), power.exponent);
        painter.setFont(font);
        painter.drawText(QPoint(right - exponentWidth - baseWidth, baseline), QStringLiteral("10"));
        texts_ << QStringLiteral("10^") + power.exponent;
    }
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.save();
    // Moves the origin to the middle of the left margin and turns it, so the label reads upwards.
    // In the turned system the box's width runs along the axis, hence the area's height as its
    // width. The restore below undoes the turn for all that follows.
    painter.translate(12, area.center().y());
    painter.rotate(-90);
    const QString yLabel = FromUtf8(plot_.yLabel);
    painter.drawText(QRect(-area.height() / 2, -metrics.height() / 2, area.height(), metrics.height()), Qt::AlignCenter,
                     yLabel);
    texts_ << yLabel;
    painter.restore();

    // Nothing of the curves, their round marks or the reference line may spill over the frame. A
    // diamond or dot centred near the edge is cut there.
    painter.setClipRect(area);
    if (picture.referenceY) {
        QPen pen(QColor(90, 90, 90), 1);
        pen.setDashPattern({6, 4});
        painter.setPen(pen);
        painter.drawLine(area.left(), *picture.referenceY, area.right(), *picture.referenceY);
        const QString label = FromUtf8(plot_.referenceLabel);
        painter.drawText(QRect(area.left(), *picture.referenceY - metrics.height() - 1, area.width() - 4,
                               metrics.height()),
                         Qt::AlignRight | Qt::AlignBottom, label);
        texts_ << label;
    }
    for (std::size_t s = 0; s < picture.curves.size(); ++s) {
        const AnalysisSeries& series = plot_.series[s];
        qsizetype points = 0;
        for (const QPolygonF& piece : picture.curves[s])
            points += piece.size();
        // A curve with a point in (nearly) every pixel column looks the same without
        // antialiasing, which costs most of its painting; sparse curves keep it.
        painter.setRenderHint(QPainter::Antialiasing, points < area.width());
        if (!series.line) {
            for (const QPolygonF& marks : picture.curves[s])
                DrawMarks(painter, marks, SeriesColour(static_cast<int>(s)));
            continue;
        }
        // The pen is set anew for each series, since the marks, the reference line and the
        // previous curve each leave their own behind.
        QPen pen(SeriesColour(static_cast<int>(s)), 2);
        if (series.dashed)
            pen.setDashPattern({4, 3});
        painter.setPen(pen);
        for (const QPolygonF& line : picture.curves[s])
            painter.drawPolyline(line);
        painter.setBrush(SeriesColour(static_cast<int>(s)));
        for (const QPointF& point : picture.pointMarks[s])
            painter.drawEllipse(point, 2.5, 2.5);
        painter.setBrush(Qt::NoBrush);
    }
    // The point labels come in a pass of their own after all curves; a label drawn with its series
    // would be crossed by the later ones. Their nearly opaque ground keeps the text readable.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const PlotPicture::Label& label : picture.pointLabels) {
        painter.fillRect(label.box, QColor(255, 255, 255, 220));
        painter.setPen(Qt::black);
        text(label);
    }
    // The legend lies right of the area, so it would not show with the clip still in place.
    painter.setClipping(false);

    const QRect legend = picture.legend;
    const int rowHeight = picture.legendRow;
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(legend);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t s = 0; s < plot_.series.size(); ++s) {
        // The middle of row s. The sample line runs from 6 to 28 pixels and the text starts at 32,
        // which leaves the widest label 4 pixels to spare within the 38 that LayOut added.
        const int y = legend.top() + 3 + static_cast<int>(s) * rowHeight + rowHeight / 2;
        if (!plot_.series[s].line) {
            DrawMarks(painter, QPolygonF{QPointF(legend.left() + 17, y)}, SeriesColour(static_cast<int>(s)));
            // DrawMarks switches antialiasing on; without this the sample lines of the following
            // rows would look different from those above.
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else {
            QPen pen(SeriesColour(static_cast<int>(s)), 2);
            if (plot_.series[s].dashed)
                pen.setDashPattern({4, 3});
            painter.setPen(pen);
            painter.drawLine(legend.left() + 6, y, legend.left() + 28, y);
        }
        painter.setPen(Qt::black);
        text({QRect(legend.left() + 32, y - rowHeight / 2, legend.width() - 34, rowHeight),
              Qt::AlignLeft | Qt::AlignVCenter, FromUtf8(plot_.series[s].label)});
    }
    painter.restore();
}

void AnalysisTable::keyPressEvent(QKeyEvent* event)
{
    // The view's own copy takes one cell; here it takes the selected rows.
    if (event->matches(QKeySequence::Copy) && copy) {
        // Takes the key only when a copy function is set; otherwise the table's usual handling
        // runs. Accepting the event keeps it from going on to the parent widgets.
        copy();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// A window of its own on the screen, yet a child of the dialog, so Qt destroys it with the dialog.
// Closing it only hides it, and its contents are there again at the next Open.
AnalysisWindow::AnalysisWindow(QWidget* dialog) : QWidget(dialog, Qt::Window)
{
    setWindowTitle(FromUtf8(analysis_text::kWindowTitle));
    setFont(TextFont(12));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(FromUtf8(analysis_text::kPagesName));
    outer->addWidget(tabs_);
    // The order here sets the tab numbers. Rebuild lists its sections in the same order, Show
    // selects tabs by these numbers and AddSection adds the solution's table to page 0, so a new
    // page has to be fitted in at all of these places.
    const char* const pageNames[kPages] = {analysis_text::kComputePageName, analysis_text::kExtrapolationPageName,
                                           analysis_text::kAccuracyPageName, analysis_text::kContinuationPageName};
    const char* const tabNames[kPages] = {analysis_text::kComputePage, analysis_text::kExtrapolationPage,
                                          analysis_text::kAccuracyPage, analysis_text::kContinuationPage};
    for (int page = 0; page < kPages; ++page) {
        auto* scroll = new QScrollArea(tabs_);
        scroll->setAccessibleName(FromUtf8(pageNames[page]));
        scroll->setWidgetResizable(true);
        auto* content = new QWidget(scroll);
        pages_[page] = new QVBoxLayout(content);
        scroll->setWidget(content);
        tabs_->addTab(scroll, FromUtf8(tabNames[page]));
    }

    // Always a way to close it, also without a window manager: its button, Esc
    // and Ctrl+W.
    auto* closeRow = new QHBoxLayout();
    closeRow->setContentsMargins(8, 4, 8, 8);
    closeRow->addStretch(1);
    closeButton_ = new QPushButton(FromUtf8(analysis_text::kClose), this);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    closeRow->addWidget(closeButton_);
    outer->addLayout(closeRow);

    for (const auto& [keys, action] : {std::pair{QKeySequence::SelectAll, &AnalysisWindow::SelectWholeTable},
                                       std::pair{QKeySequence::Copy, &AnalysisWindow::CopyTable}}) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        // Works wherever the focus is within this window, on a plot or a button as well as in the
        // table.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    // No data has arrived yet, so each page gets the line that says its command has not run. The
    // page layouts must exist by now.
    Rebuild();
}

// Picks the window's frame: right of the dialog, else left of it, else over it but beside its
// buttons. On a screen 1920 by 1040 with a dialog from 100 to 800, the width is 900, the room on
// the right is 1920 - 808 = 1112, and the frame goes to x = 808 with a height of 1000. If no place
// offers 560 pixels, the frame stays over the dialog, buttons included.
QRect AnalysisWindowFrame(const QRect& dialog, const QRect& available, const QRect& buttons)
{
    // About three fifths of the screen's width, at least what a plot and its
    // legend need, at most what shows a plot well; as tall as the screen allows.
    constexpr int kNarrowest = 560, kWidest = 900, kTallest = 1000, kGap = 8;
    const int width = std::min(available.width(), std::clamp(available.width() * 3 / 5, 640, kWidest));
    const int height = std::min(available.height(), kTallest);
    // Computed from left and width because QRect::right() is one less than the true edge.
    const int right = available.left() + available.width();
    const int roomRight = right - (dialog.left() + dialog.width() + kGap);
    const int roomLeft = dialog.left() - kGap - available.left();
    QRect frame(0, 0, width, height);
    if (roomRight >= kNarrowest) {
        frame.setWidth(std::min(width, roomRight));
        frame.moveLeft(dialog.left() + dialog.width() + kGap);
    } else if (roomLeft >= kNarrowest) {
        frame.setWidth(std::min(width, roomLeft));
        frame.moveLeft(dialog.left() - kGap - frame.width());
    } else {
        // The width never exceeds the screen's, so the upper limit of the clamp is not below the
        // lower one. The top edge further down relies on the same for the height.
        frame.moveLeft(std::clamp(dialog.left(), available.left(), right - width));
        // Over the dialog, but not over its buttons: left of them, or right of
        // them, where a usable width fits.
        if (!buttons.isEmpty() && frame.intersects(buttons)) {
            // On a screen 1024 wide with a dialog at 100 and buttons from x = 620, the frame of
            // 640 would reach 740 and cover them where the heights overlap. Left of them are 620 -
            // 8 = 612 pixels, enough, so the frame becomes 612 wide and starts at the screen's
            // edge.
            const int leftOfButtons = buttons.left() - kGap - available.left();
            const int rightOfButtons = right - (buttons.left() + buttons.width() + kGap);
            if (leftOfButtons >= kNarrowest) {
                frame.setWidth(std::min(width, leftOfButtons));
                frame.moveLeft(available.left());
            } else if (rightOfButtons >= kNarrowest) {
                frame.setWidth(std::min(width, rightOfButtons));
                frame.moveLeft(right - frame.width());
            }
        }
    }
    frame.moveTop(std::clamp(dialog.top(), available.top(), available.top() + available.height() - height));
    return frame;
}

namespace {
// What a window's frame adds around its client area.
QMargins FrameMargins(const QWidget& window)
{
    // Both right() and bottom() are one short in each rectangle, so the differences come out
    // exact.
    const QRect frame = window.frameGeometry(), client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}
}  // namespace

void AnalysisWindow::Open()
{
    // The place is chosen once. Later calls only bring the window to the front, so that it stays
    // where the user has moved it.
    if (!placed_) {
        QWidget* dialog = parentWidget();
        QScreen* screen = dialog ? dialog->screen() : this->screen();
        // The dialog's command buttons on the screen, which the window leaves free.
        QRect buttons;
        // The pointers turn null by themselves when a button is destroyed. Hidden buttons need no
        // room and are left out; with none left the rectangle is empty and AnalysisWindowFrame
        // ignores it.
        for (const QPointer<QWidget>& button : keptFree_)
            if (button && button->isVisible())
                buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect frame =
            AnalysisWindowFrame(dialog ? dialog->frameGeometry() : QRect(), screen->availableGeometry(), buttons);
        // Before the first show the window has no frame yet: the dialog's frame
        // stands in for its own.
        const QMargins margins = isVisible() ? FrameMargins(*this) : dialog ? FrameMargins(*dialog) : QMargins();
        // setGeometry sets the area inside the frame, so the frame's margins come off first;
        // otherwise title bar and borders would stick out of the place computed.
        setGeometry(frame.marginsRemoved(margins));
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
}

void AnalysisWindow::Show(const AnalysisData& data)
{
    // The widgets being replaced draw from the old sections: keep those until then.
    const AnalysisData previous = std::move(data_);
    data_ = data;
    // Must run before `previous` goes out of scope. The comparisons below are by pointer: a
    // section counts as new when it is another object, even with equal contents. If several
    // changed at once, the first match in this order decides, and a section that became empty
    // moves no tab.
    Rebuild();  // only the page whose section changed
    // The tab of the command that ran last comes to the front.
    if (data_.continuation && data_.continuation != previous.continuation)
        tabs_->setCurrentIndex(3);
    else if (data_.accuracy && data_.accuracy != previous.accuracy)
        tabs_->setCurrentIndex(2);
    else if (data_.extrapolation && data_.extrapolation != previous.extrapolation)
        tabs_->setCurrentIndex(1);
    else if (data_.compute && data_.compute != previous.compute)
        tabs_->setCurrentIndex(0);
}

QStringList AnalysisWindow::Lines() const { return lines_; }

void AnalysisWindow::AddLine(int page, const std::string& text, bool heading)
{
    QVBoxLayout* layout = pages_[page];
    auto* label = new QLabel(FromUtf8(text), layout->parentWidget());
    label->setWordWrap(true);
    if (heading)
        label->setFont(TextFont(14, true));
    layout->addWidget(label);
    pageLines_[page] << label->text();
}

void AnalysisWindow::Rebuild()
{
    // A page whose section is the one it shows keeps its widgets and their layout:
    // after a Start the plots of Berechne are not laid out again.
    const std::shared_ptr<const AnalysisSection> sections[kPages] = {data_.compute, data_.extrapolation,
                                                                     data_.accuracy, data_.continuation};
    const char* const missing[kPages] = {analysis_text::kNoComputeYet, analysis_text::kNoExtrapolationYet,
                                         analysis_text::kNoAccuracyYet, analysis_text::kNoContinuationYet};
    for (int page = 0; page < kPages; ++page) {
        // built_ is needed besides the comparison: at the start shown_ and the sections are both
        // empty, and equal, yet the page still needs its line that nothing has run.
        if (built_[page] && shown_[page] == sections[page])
            continue;
        // takeAt only detaches the item from the layout; the widget would live on and stay visible
        // on the page. The stretch at the end has no widget, and deleting null does nothing.
        while (QLayoutItem* item = pages_[page]->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The widgets behind these pointers are gone now. A section without plots or a table does
        // not fill them again, so they have to be cleared for every rebuilt page.
        pagePlots_[page].clear();
        pageLines_[page].clear();
        tables_[page] = nullptr;
        copyButtons_[page] = nullptr;
        copyActions_[page] = nullptr;
        tableSections_[page] = nullptr;
        if (sections[page])
            AddSection(page, *sections[page]);
        else
            AddLine(page, missing[page], false);
        pages_[page]->addStretch(1);
        shown_[page] = sections[page];
        built_[page] = true;
    }
    // The flat lists run through the pages in order, so a plot's index shifts with the pages
    // before it: with 2 plots on the first page, the next page's first plot is number 2, with 4 it
    // is number 4. plotSections_ stays in step with plots_ and points into the sections held by
    // shown_.
    plots_.clear();
    plotSections_.clear();
    lines_.clear();
    for (int page = 0; page < kPages; ++page) {
        for (AnalysisPlotWidget* plot : pagePlots_[page]) {
            plots_.push_back(plot);
            plotSections_.push_back(shown_[page].get());
        }
        lines_ << pageLines_[page];
    }
}

namespace {
// A row of buttons at the right of the page.
QHBoxLayout* ButtonRow(QVBoxLayout* layout)
{
    // The row sits in a widget of its own and not directly in the page's layout, because Rebuild
    // deletes only widgets. Callers take row->parentWidget() as the parent of their buttons, which
    // then go away with the row.
    auto* buttons = new QWidget(layout->parentWidget());
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    layout->addWidget(buttons);
    return row;
}
}  // namespace

void AnalysisWindow::AddSection(int page, const AnalysisSection& section)
{
    QVBoxLayout* layout = pages_[page];
    QWidget* content = layout->parentWidget();
    if (!section.heading.empty())
        AddLine(page, section.heading, true);
    for (const std::string& note : section.notes)
        AddLine(page, note, false);
    for (const AnalysisPlot& plot : section.plots) {
        auto* widget = new AnalysisPlotWidget(plot, content);
        layout->addWidget(widget);
        pagePlots_[page].push_back(widget);
        for (const std::string& note : plot.notes)
            AddLine(page, note, false);
        QHBoxLayout* row = ButtonRow(layout);
        namespace text = analysis_text;
        using Save = bool (AnalysisWindow::*)(int, const QString&, const QSize&);
        struct Format {
            VectorTexts texts;
            Save save;
        };
        // The formats offered under each plot, each with its texts and the method that writes it.
        // The SVG entry is left out of a build that defines ANALYSIS_PLOTS_AS_PDF, as the SVG
        // generator is not included there.
        const Format formats[] = {
            {{text::kSavePng, text::kSavePngTitle, text::kPngName, text::kPngFilter}, &AnalysisWindow::SavePlotPng},
#ifndef ANALYSIS_PLOTS_AS_PDF
            {{text::kSaveSvg, text::kSaveSvgTitle, text::kSvgName, text::kSvgFilter}, &AnalysisWindow::SavePlotSvg},
#endif
            {{text::kSavePdf, text::kSavePdfTitle, text::kPdfName, text::kPdfFilter}, &AnalysisWindow::SavePlotPdf},
        };
        for (const Format& format : formats) {
            auto* button = new QPushButton(FromUtf8(format.texts.save), row->parentWidget());
            // The format is captured by copy, since the array ends with this function while the
            // button lives on. The widget's pointer stays good because button and plot are on the
            // same page and are deleted together.
            connect(button, &QPushButton::clicked, this, [this, widget, format] {
                // Looked up at the click and not when the button is made: at that moment plots_ is
                // not yet filled, and the index can change whenever an earlier page is rebuilt.
                const int index = static_cast<int>(std::find(plots_.begin(), plots_.end(), widget) - plots_.begin());
                const std::optional<QSize> size = AskExportSize();
                if (!size)
                    return;
                const QString path = QFileDialog::getSaveFileName(this, FromUtf8(format.texts.title),
                                                                  FromUtf8(format.texts.name),
                                                                  FromUtf8(format.texts.filter));
                // An empty path means the file dialog was cancelled; then nothing is written and
                // nothing reported.
                if (!path.isEmpty())
                    ReportSave((this->*format.save)(index, path, *size), path);
            });
            row->addWidget(button);
        }
    }
    // Berechne's page: the solution's own table for a spreadsheet.
    if (page == 0 && data_.solutionCsv) {
        namespace text = analysis_text;
        QHBoxLayout* row = ButtonRow(layout);
        auto* save = new QPushButton(FromUtf8(text::kSaveSolutionCsv), row->parentWidget());
        connect(save, &QPushButton::clicked, this, [this] {
            TableDialect dialect;
            const QString path = AskCsvName(text::kSaveSolutionCsvTitle, text::kSolutionCsvName, dialect);
            if (!path.isEmpty())
                ReportSave(SaveSolutionCsv(path, dialect), path);
        });
        row->addWidget(save);
    }
    // Without rows the page gets no table and no copy button, and tables_[page] stays null, which
    // TablePage takes into account.
    const std::vector<std::vector<TableCell>> rows = SectionTableRows(section);
    if (!rows.empty())
        AddTable(page, section, rows);
}

// Builds the table, its context menu, the lines under it and its buttons. It keeps a pointer to
// `section`, from which copying and saving later take their text, so the section must live as long
// as the page shows it.
void AnalysisWindow::AddTable(int page, const AnalysisSection& section, const std::vector<std::vector<TableCell>>& rows)
{
    namespace text = analysis_text;
    QVBoxLayout* layout = pages_[page];
    QWidget* content = layout->parentWidget();
    const std::vector<TableCell> header = SectionTableHeader(section);
    // Text columns first: the name and grid of a row of Start; the study's and the
    // curve's are numbers.
    const bool ofStart = !section.study && !section.continuation;
    const std::size_t firstNumber = ofStart ? 2 : 0;
    AnalysisTable*& table_ = tables_[page];
    table_ = new AnalysisTable(static_cast<int>(rows.size()), static_cast<int>(header.size()), content);
    table_->copy = [this] { CopyTable(); };
    table_->setAccessibleName(FromUtf8(section.continuation ? text::kCurveTableName
                                       : section.study      ? text::kStudyTableName
                                                            : text::kTableName));
    tableSections_[page] = &section;
    for (std::size_t c = 0; c < header.size(); ++c)
        table_->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(FromUtf8(header[c].text)));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<TableCell>& cells = rows[r];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // An empty cell from the third column on shows the text for a missing value; in the
            // first two columns it stays blank, also in the tables whose numbers start at column
            // 0.
            auto* item = new QTableWidgetItem(cells[c].text.empty() && c >= std::max<std::size_t>(firstNumber, 2)
                                                  ? FromUtf8(text::kMissingValue)
                                                  : FromUtf8(cells[c].text));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setTextAlignment(c >= firstNumber ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
            table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    // Every row shows, up to a screenful; a longer table (the points of a curve)
    // scrolls on its own.
    constexpr int kShownRows = 16;
    // The height is summed up from the rows as they were just sized, so this has to follow
    // resizeRowsToContents. With 10 rows all of them show and there is no vertical bar; with 40
    // the height is that of the first 16 and the bar appears when needed.
    const bool scrolls = table_->rowCount() > kShownRows;
    table_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar a wide table shows (the study's), so that no row
    // hides behind it.
    int height = table_->horizontalHeader()->height() + 2 * table_->frameWidth() + 4 +
                 table_->horizontalScrollBar()->sizeHint().height();
    for (int r = 0; r < std::min(table_->rowCount(), kShownRows); ++r)
        height += table_->rowHeight(r);
    table_->setFixedHeight(height);
    // The context menu: copy and select all.
    // The window's shortcuts do the work; the entries only name them.
    auto named = [](const char* caption, QKeySequence::StandardKey key) {
        return FromUtf8(caption) + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction*& copyAction_ = copyActions_[page];
    copyAction_ = new QAction(named(text::kCopyTable, QKeySequence::Copy), table_);
    connect(copyAction_, &QAction::triggered, this, &AnalysisWindow::CopyTable);
    auto* selectAll = new QAction(named(text::kSelectAll, QKeySequence::SelectAll), table_);
    connect(selectAll, &QAction::triggered, this, &AnalysisWindow::SelectWholeTable);
    table_->addAction(copyAction_);
    table_->addAction(selectAll);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(table_);
    if (ofStart)
        AddLine(page, EstimatedOrderLine(section.estimatedOrder), false);
    for (const std::string& note : section.tableNotes)
        AddLine(page, note, false);

    QHBoxLayout* row = ButtonRow(layout);
    QPushButton*& copyButton_ = copyButtons_[page];
    copyButton_ = new QPushButton(FromUtf8(text::kCopyTable), row->parentWidget());
    connect(copyButton_, &QPushButton::clicked, this, &AnalysisWindow::CopyTable);
    row->addWidget(copyButton_);
    auto* save = new QPushButton(FromUtf8(text::kSaveCsv), row->parentWidget());
    connect(save, &QPushButton::clicked, this, [this, page] {
        TableDialect dialect;
        const QString path = AskCsvName(text::kSaveCsvTitle, text::kCsvName, dialect);
        if (!path.isEmpty())
            ReportSave(SaveTableCsv(path, dialect, page), path);
    });
    row->addWidget(save);
}

// Asks for a file name and, through the filter chosen, for the CSV dialect. An empty result means
// cancelled; `dialect` is set even then, so callers look at the path first.
QString AnalysisWindow::AskCsvName(const char* title, const char* name, TableDialect& dialect)
{
    namespace text = analysis_text;
    const QString plain = FromUtf8(text::kCsvFilter), german = FromUtf8(text::kGermanCsvFilter);
    // Goes in as the filter selected at the start and comes back as the one the user picked.
    // Whatever is not exactly the plain filter counts as the German dialect.
    QString chosen = csvDialect_ == TableDialect::GermanCsv ? german : plain;
    const QString path = QFileDialog::getSaveFileName(this, FromUtf8(title), FromUtf8(name),
                                                      german + QStringLiteral(";;") + plain, &chosen);
    dialect = chosen == plain ? TableDialect::Csv : TableDialect::GermanCsv;
    // Remembered for the next save from either CSV button, but not when the dialog was cancelled.
    if (!path.isEmpty())
        csvDialect_ = dialect;
    return path;
}

bool AnalysisWindow::SaveSolutionCsv(const QString& path, TableDialect dialect)
{
    if (!data_.solutionCsv)
        return false;
    // The text is made only now, in the dialect just chosen.
    const std::string text = data_.solutionCsv(dialect);
    return Write(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// The page whose table the copy and select commands mean: the tab in front if it has a table, else
// page 1. With Berechne in front and no table there, they act on Start's. That one may be missing
// too, so callers still check for null.
int AnalysisWindow::TablePage() const
{
    const int current = tabs_ ? tabs_->currentIndex() : 1;
    return current >= 0 && current < kPages && tables_[current] ? current : 1;
}

void AnalysisWindow::SelectWholeTable()
{
    if (QTableWidget* table = tables_[TablePage()])
        table->selectAll();
}

void AnalysisWindow::CopyTable()
{
    const int page = TablePage();
    const AnalysisSection* const section = tableSections_[page];
    if (!tables_[page] || !section)
        return;
    // The selection lists cells, not rows: two rows of a table with five columns give ten entries.
    // The set reduces them to the two row numbers and puts them in ascending order, whatever order
    // they were clicked in.
    std::set<std::size_t> selected;
    for (const QModelIndex& index : tables_[page]->selectionModel()->selectedIndexes())
        if (index.row() >= 0)
            selected.insert(static_cast<std::size_t>(index.row()));
    // Without a selection the whole table is copied. The text comes from the section and not from
    // the cells, so row numbers on the screen must match the section's rows; sorting the table
    // would break that.
    const std::string text =
        selected.empty() ? ReportText(*section, TableDialect::Tab)
                         : ReportText(*section, std::vector<std::size_t>(selected.begin(), selected.end()),
                                      TableDialect::Tab);
    QGuiApplication::clipboard()->setText(FromUtf8(text));
}

bool AnalysisWindow::Write(const QString& path, const QByteArray& bytes)
{
    // Replaced whole or not at all, as the result files are.
    FileWriter writer;
    // Turns the name into the encoding the file system expects. Name and contents are passed with
    // their lengths, so the zero bytes in a picture do not cut it short.
    const QByteArray name = QFile::encodeName(path);
    return writer
        .ReplaceFiles({{std::string(name.constData(), static_cast<std::size_t>(name.size())),
                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))}})
        .ok;
}

// Speaks up only on failure; a save that worked shows no message.
void AnalysisWindow::ReportSave(bool ok, const QString& path)
{
    if (!ok)
        QMessageBox::warning(this, windowTitle(), FromUtf8(AnalysisSaveFailedMessage(path.toStdString())));
}

// Asks for the picture's size in pixels, with the standard export size filled in. The spin boxes
// keep it between 300 by 200 and 8000 by 8000, and a cancelled dialog gives no value. The dialog
// is a local object and takes its fields with it on return.
std::optional<QSize> AnalysisWindow::AskExportSize()
{
    namespace text = analysis_text;
    QDialog ask(this);
    ask.setWindowTitle(FromUtf8(text::kSizeTitle));
    auto* form = new QFormLayout(&ask);
    auto* width = new QSpinBox(&ask);
    auto* height = new QSpinBox(&ask);
    width->setRange(300, 8000);
    height->setRange(200, 8000);
    width->setValue(kExportWidth);
    height->setValue(kExportHeight);
    form->addRow(FromUtf8(text::kSizeWidth), width);
    form->addRow(FromUtf8(text::kSizeHeight), height);
    form->addRow(new QLabel(FromUtf8(text::kSizeHint), &ask));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    form->addRow(buttons);
    if (ask.exec() != QDialog::Accepted)
        return std::nullopt;
    return QSize(width->value(), height->value());
}

// Draws one plot with its section's caption for a picture of `size` pixels. The index must be
// valid, which the Save functions check beforehand.
void AnalysisWindow::RenderForExport(int plot, QPainter& painter, const QSize& size)
{
    // Laid out at about the width the window shows and scaled to the pixels, so
    // that text and lines keep their proportion at any size.
    constexpr double kReadingWidth = 700.0, kReadingHeight = 440.0;
    // The tighter direction decides, so that the plot is never laid out below the reading size on
    // a large picture. 2100 by 880 gives min(3, 2) = 2 and a canvas of 1050 by 440. Pictures
    // smaller than 700 by 440 are not shrunk; they get a smaller canvas at scale 1.
    const double scale = std::max(1.0, std::min(size.width() / kReadingWidth, size.height() / kReadingHeight));
    const QSize canvas(static_cast<int>(size.width() / scale), static_cast<int>(size.height() / scale));
    AnalysisPlotWidget* widget = plots_[static_cast<std::size_t>(plot)];
    painter.scale(scale, scale);
    widget->Draw(painter, widget->LayOut(canvas, SectionCaption(*plotSections_[static_cast<std::size_t>(plot)])));
}

namespace {
// An inch is 0.0254 metres, and QImage wants its resolution per metre: 300 dots per inch would be
// about 11811.
constexpr double kDotsPerMetre = kExportDpi / 0.0254;
}  // namespace

bool AnalysisWindow::SavePlotPng(int plot, const QString& path, const QSize& size)
{
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots_.size() || size.isEmpty())
        return false;
    QImage image(size, QImage::Format_RGB32);
    // Changes only the print size stored in the file, not the number of pixels.
    image.setDotsPerMeterX(static_cast<int>(std::lround(kDotsPerMetre)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(kDotsPerMetre)));
    {
        // The block ends the painter before the image is saved, as an image should not be read
        // while it is being painted on.
        QPainter painter(&image);
        RenderForExport(plot, painter, size);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") && Write(path, bytes);
}

bool AnalysisWindow::SavePlotSvg(int plot, const QString& path, const QSize& size)
{
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots_.size() || size.isEmpty())
        return false;
#ifdef ANALYSIS_PLOTS_AS_PDF
    // A build without the SVG generator still has this method, and it then writes a PDF under the
    // given path.
    return SavePlotPdf(plot, path, size);
#else
    AnalysisPlotWidget* widget = plots_[static_cast<std::size_t>(plot)];
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setResolution(kExportDpi);
    // The view box equals the size in pixels, so one unit of the drawing is one pixel, as
    // RenderForExport assumes.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(FromUtf8(widget->Plot().title));
    svg.setDescription(FromUtf8(SectionCaption(*plotSections_[static_cast<std::size_t>(plot)]).front()));
    {
        // The generator completes its document when the painter ends, so the block has to close
        // before the bytes are looked at.
        QPainter painter(&svg);
        RenderForExport(plot, painter, size);
    }
    return !bytes.isEmpty() && Write(path, bytes);
#endif
}

bool AnalysisWindow::SavePlotPdf(int plot, const QString& path, const QSize& size)
{
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots_.size() || size.isEmpty())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // One page of the plot's size at the export resolution.
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kExportDpi);
    // A PDF page is measured in points, 72 to the inch. At 300 dots per inch a width of 1200
    // pixels would give 288 points. Together with the resolution and no margins, the page then
    // measures as many device pixels as `size` says. All of this has to be set before the painter
    // starts.
    pdf.setPageSize(QPageSize(QSizeF(size) * (72.0 / kExportDpi), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(FromUtf8(plots_[static_cast<std::size_t>(plot)]->Plot().title));
    {
        QPainter painter(&pdf);
        RenderForExport(plot, painter, size);
    }
    // The painter has ended and the document is complete. No bytes at all means that nothing was
    // drawn, and then an existing file is left alone.
    return !bytes.isEmpty() && Write(path, bytes);
}

// Saves the whole table of the page, whatever rows are selected, unlike CopyTable. False for a
// page number out of range or a page without a table.
bool AnalysisWindow::SaveTableCsv(const QString& path, TableDialect dialect, int page)
{
    if (page < 0 || page >= kPages || !tableSections_[page])
        return false;
    const std::string text = ReportText(*tableSections_[page], dialect);
    return Write(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}
