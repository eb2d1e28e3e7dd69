/*
 * Shows the analysis in a window with one tab per command, and saves its plots as PNG or SVG and
 * its table as CSV. Show stores the data and calls Rebuild, which deletes the old widgets and has
 * AddSection lay out new ones. Screen, PNG and SVG all go through the same Render, so they look
 * alike. The lists of plots and lines and the table pointers describe the widgets of the latest
 * Rebuild, and rows_ points into a section held by data_, so data_ must not change without a
 * Rebuild.
 */
#include "app/analysis_window.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>

#include "file_writer.h"

namespace {
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Sizes are in pixels because the plot is laid out in pixels; point sizes would grow with the
// screen's resolution and no longer fit their boxes. The style hint picks another sans serif font
// where the named one is not installed.
QFont TextFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Room around the plot area for the title, the tick labels and the axis labels.
constexpr int kLeft = 78, kRight = 16, kTop = 30, kBottom = 46;
}  // namespace

AnalysisPlotWidget::AnalysisPlotWidget(const AnalysisPlot& plot, QWidget* parent) : QWidget(parent), plot_(plot)
{
    setAccessibleName(FromUtf8(plot.title));
    setMinimumSize(420, 260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fixes the height, so only the width follows the window. The page scrolls when its plots
    // don't fit.
    setFixedHeight(320);
}

// Measured in the same 12 pixel font that Render draws the legend with. PlotArea and Render both
// take the width from here, so the room kept free and the box drawn in it agree.
int AnalysisPlotWidget::LegendTextWidth() const
{
    const QFontMetrics metrics(TextFont(12));
    int width = 0;
    for (const AnalysisSeries& series : plot_.series)
        width = std::max(width, metrics.horizontalAdvance(FromUtf8(series.label)));
    return width;
}

// The 46 pixels beside the label text are the gap of 8 and the 38 that the legend box adds for its
// line samples. A width of 900 with labels 100 wide leaves 900 - 78 - 16 - 146 = 660 for the area.
// At least one pixel remains on a tiny canvas, so the area never turns empty or negative.
QRect AnalysisPlotWidget::PlotArea(const QSize& size) const
{
    const int legend = LegendTextWidth() + 46;
    return QRect(kLeft, kTop, std::max(1, size.width() - kLeft - kRight - legend),
                 std::max(1, size.height() - kTop - kBottom));
}

// The colours repeat from the seventh series on. The curve and its legend entry pass the same
// index, which is what ties them together.
QColor AnalysisPlotWidget::SeriesColour(int index)
{
    // Far apart in hue and brightness, and none grey like the grid.
    static const QColor kColours[] = {QColor(0, 90, 200),  QColor(220, 40, 30), QColor(0, 150, 60),
                                      QColor(230, 140, 0), QColor(140, 50, 170), QColor(0, 170, 190)};
    return kColours[index % 6];
}

const std::vector<std::vector<CurvePoint>>& AnalysisPlotWidget::Reduced(int columns)
{
    // The result is kept for the last column count only, so repainting at the same width costs no
    // new reduction, while a resize or an export at another width replaces it. The count is the
    // whole key: this holds as long as the series and the range of plot_ don't change.
    if (columns != reducedColumns_) {
        // The series at once, each on its own thread (a million points each at most).
        std::vector<std::future<std::vector<CurvePoint>>> parts;
        // Short series are deferred, which means they run in get() on the calling thread and start
        // no thread for little work.
        for (const AnalysisSeries& series : plot_.series)
            parts.push_back(std::async(series.y.size() >= 100000 ? std::launch::async : std::launch::deferred, [&] {
                return ReduceCurve(*series.x, series.y, plot_.xLow, plot_.xHigh, columns, plot_.logY);
            }));
        reduced_.clear();
        // Fetched in the order of the series, so entry s of the result belongs to series s and
        // takes its colour, dashes and markers.
        for (auto& part : parts)
            reduced_.push_back(part.get());
        reducedColumns_ = columns;
    }
    return reduced_;
}

void AnalysisPlotWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Render(painter, size());
}

// Draws for the size passed in, not the widget's own, so that an image or an SVG can be the
// target. It paints from back to front: background, title, grid and labels, curves, legend. Each
// call refills texts_ with the texts it draws, and the painter's state is restored on both ways
// out.
void AnalysisPlotWidget::Render(QPainter& painter, const QSize& size)
{
    texts_.clear();
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect area = PlotArea(size);
    const QFont font = TextFont(12), small = TextFont(9), bold = TextFont(13, true);
    // Draws a text and records it in texts_, so the two can't drift apart.
    auto text = [&](const QRect& box, int flags, const QString& content) {
        painter.drawText(box, flags, content);
        texts_ << content;
    };

    painter.setPen(Qt::black);
    painter.setFont(bold);
    text(QRect(0, 4, size.width(), kTop - 8), Qt::AlignCenter, FromUtf8(plot_.title));
    painter.setFont(font);
    // Has to come before the mapping below, which divides by spans that mean nothing without a
    // range.
    if (!plot_.hasRange) {
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        text(area, Qt::AlignCenter, QStringLiteral("Keine darstellbaren Werte"));
        painter.restore();
        return;
    }

    // On a log axis the limits are held as exponents, while px and py take plain values for curves
    // and ticks alike. With the area 660 wide from pixel 78 and x from 0 to 2, x = 0.5 lands at 78
    // + 165 = 243.
    const double xSpan = plot_.xHigh - plot_.xLow;
    const double yLow = plot_.logY ? std::log10(plot_.yLow) : plot_.yLow;
    const double yHigh = plot_.logY ? std::log10(plot_.yHigh) : plot_.yHigh;
    auto px = [&](double x) { return area.left() + (x - plot_.xLow) / xSpan * area.width(); };
    // Pixels count downwards, so the value is subtracted from the bottom edge. With top 30, height
    // 244 and a log range of 1e-6 to 1e-2, the value 1e-4 is halfway and lands at 30 + 244 - 122 =
    // 152.
    auto py = [&](double y) {
        const double v = plot_.logY ? std::log10(y) : y;
        return area.top() + area.height() - (v - yLow) / (yHigh - yLow) * area.height();
    };

    // Grid, ticks and their labels.
    const QFontMetrics metrics(font);
    // The number of ticks follows the room: one for each 90 pixels of width, at least two. An area
    // 660 wide asks for 7, and the range 0 to 2 then gets the step 0.5.
    const std::vector<AxisTick> xTicks = LinearTicks(plot_.xLow, plot_.xHigh, std::max(2, area.width() / 90), plot_.integerX);
    // A log axis gets its ticks closer together than a linear one: at a height of 244 pixels it
    // asks for 8 instead of 6.
    const std::vector<AxisTick> yTicks = plot_.logY ? LogTicks(plot_.yLow, plot_.yHigh, std::max(2, area.height() / 28))
                                                    : LinearTicks(plot_.yLow, plot_.yHigh, std::max(2, area.height() / 40));
    const QPen grid(QColor(225, 225, 225), 1);
    for (const AxisTick& tick : xTicks) {
        // Rounded to a whole pixel, which with antialiasing off gives sharp lines of one pixel.
        const int x = static_cast<int>(std::lround(px(tick.value)));
        painter.setPen(grid);
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(Qt::black);
        painter.drawLine(x, area.bottom(), x, area.bottom() + 4);
        text(QRect(x - 50, area.bottom() + 5, 100, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
             FromUtf8(tick.label));
    }
    for (const AxisTick& tick : yTicks) {
        const int y = static_cast<int>(std::lround(py(tick.value)));
        painter.setPen(grid);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(Qt::black);
        painter.drawLine(area.left() - 4, y, area.left(), y);
        if (plot_.logY) {
            // 10 with the exponent raised and smaller.
            const QString exponent = FromUtf8(tick.label);
            const QFontMetrics smallMetrics(small);
            const int exponentWidth = smallMetrics.horizontalAdvance(exponent);
            // Built from the right: the exponent ends 6 pixels left of the axis and the 10 is set
            // before it by its own width, so exponents of different length stay aligned. The two
            // parts are drawn apart but recorded as one text, such as "10^-6".
            const int right = area.left() - 6;
            painter.setFont(small);
            painter.drawText(QPoint(right - exponentWidth, y - 2), exponent);
            painter.setFont(font);
            painter.drawText(QPoint(right - exponentWidth - metrics.horizontalAdvance("10"), y + metrics.ascent() / 2),
                             QStringLiteral("10"));
            texts_ << QStringLiteral("10^") + exponent;
        } else {
            text(QRect(0, y - metrics.height() / 2, area.left() - 7, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                 FromUtf8(tick.label));
        }
    }
    painter.setPen(Qt::black);
    // A frame drawn with a pen one pixel wide comes out one pixel larger than its rectangle, hence
    // the -1. It is drawn after the grid, so that it covers the ends of the grid lines.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    text(QRect(area.left(), size.height() - metrics.height() - 4, area.width(), metrics.height()), Qt::AlignCenter,
         FromUtf8(plot_.xLabel));
    // Turned by -90 degrees about the middle of the left edge, the label reads upwards. In the
    // turned system its box is as wide as the area is high. The inner save and restore keep the
    // rotation away from the curves that follow.
    painter.save();
    painter.translate(12, area.center().y());
    painter.rotate(-90);
    text(QRect(-area.height() / 2, -metrics.height() / 2, area.height(), metrics.height()), Qt::AlignCenter,
         FromUtf8(plot_.yLabel));
    painter.restore();

    // The series, reduced to the pixel columns of the area.
    const std::vector<std::vector<CurvePoint>>& reduced = Reduced(area.width());
    // Pens two pixels wide and round markers would otherwise reach over the frame at the edges of
    // the range.
    painter.setClipRect(area);
    for (std::size_t s = 0; s < reduced.size(); ++s) {
        const AnalysisSeries& series = plot_.series[s];
        // A curve with a point in (nearly) every pixel column looks the same without
        // antialiasing, which costs most of its painting; sparse curves keep it.
        painter.setRenderHint(QPainter::Antialiasing, reduced[s].size() < static_cast<std::size_t>(area.width()));
        QPen pen(SeriesColour(static_cast<int>(s)), 2);
        if (series.dashed)
            pen.setDashPattern({4, 3});
        painter.setPen(pen);
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(reduced[s].size()));
        // On a log axis py may take the logarithm without a check, because the reduction has
        // already dropped values that are not positive.
        for (const CurvePoint& point : reduced[s])
            line << QPointF(px(point.x), py(point.y));
        painter.drawPolyline(line);
        if (series.markers) {
            painter.setBrush(SeriesColour(static_cast<int>(s)));
            // Markers sit on the reduced points, so where many points share a pixel column only
            // the kept ones get one.
            for (const QPointF& point : line)
                painter.drawEllipse(point, 2.5, 2.5);
            painter.setBrush(Qt::NoBrush);
        }
    }
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The legend right of the area, level with its top.
    const int legendWidth = LegendTextWidth();
    const int rowHeight = metrics.height() + 2;
    // The 38 pixels hold the line sample and the space around the text, which starts 32 from the
    // left edge of the box. PlotArea counts on this number, so a change here has to be made there
    // too.
    const QRect legend(area.right() + 8, area.top(), legendWidth + 38,
                       rowHeight * static_cast<int>(plot_.series.size()) + 6);
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(legend);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t s = 0; s < plot_.series.size(); ++s) {
        // The middle of the row: the line sample lies on it and the text is centred around it.
        const int y = legend.top() + 3 + static_cast<int>(s) * rowHeight + rowHeight / 2;
        QPen pen(SeriesColour(static_cast<int>(s)), 2);
        if (plot_.series[s].dashed)
            pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawLine(legend.left() + 6, y, legend.left() + 28, y);
        painter.setPen(Qt::black);
        text(QRect(legend.left() + 32, y - rowHeight / 2, legendWidth + 4, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
             FromUtf8(plot_.series[s].label));
    }
    painter.restore();
}

void AnalysisTable::keyPressEvent(QKeyEvent* event)
{
    // The view's own copy takes one cell; here it takes the selected rows.
    if (event->matches(QKeySequence::Copy) && copy) {
        copy();
        event->accept();
        return;
    }
    // Other keys, and the copy key while no handler is set, keep the behaviour of the base class,
    // such as moving with the arrows.
    QTableWidget::keyPressEvent(event);
}

// Qt::Window gives it a frame of its own although it has a parent, which still owns it. The
// constructor ends with a Rebuild on empty data, so that both pages say from the start what will
// appear on them.
AnalysisWindow::AnalysisWindow(QWidget* dialog) : QWidget(dialog, Qt::Window)
{
    setWindowTitle(QStringLiteral("Auswertung"));
    setFont(TextFont(12));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(QStringLiteral("Seiten der Auswertung"));
    outer->addWidget(tabs_);
    // Page 0 belongs to Berechne and page 1 to Start. Rebuild and Show use the same numbers, so
    // the order here can't change alone.
    for (int page = 0; page < 2; ++page) {
        auto* scroll = new QScrollArea(tabs_);
        scroll->setAccessibleName(page == 0 ? QStringLiteral("Seite Berechne") : QStringLiteral("Seite Start"));
        // Lets the content follow the width of the window; without it the plots would not grow.
        scroll->setWidgetResizable(true);
        auto* content = new QWidget(scroll);
        pages_[page] = new QVBoxLayout(content);
        scroll->setWidget(content);
        tabs_->addTab(scroll, page == 0 ? QStringLiteral("Berechne") : QStringLiteral("Start"));
    }

    // The keys work wherever the focus is in the window, not just in the table. While there is no
    // table, both actions do nothing.
    for (const auto& [keys, action] : {std::pair{QKeySequence::SelectAll, &AnalysisWindow::SelectWholeTable},
                                       std::pair{QKeySequence::Copy, &AnalysisWindow::CopyTable}}) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    Rebuild();
}

QRect AnalysisWindowFrame(const QRect& dialog, const QRect& available)
{
    // About three fifths of the screen's width, at least what a plot and its
    // legend need, at most what shows a plot well; as tall as the screen allows.
    constexpr int kNarrowest = 560, kWidest = 900, kTallest = 1000, kGap = 8;
    // A screen 1920 wide gives 1152, cut to 900; one of 1366 gives 819. On a screen only 600 wide
    // the lower limit of 640 is cut back to 600, so the window is never wider than the screen.
    const int width = std::min(available.width(), std::clamp(available.width() * 3 / 5, 640, kWidest));
    const int height = std::min(available.height(), kTallest);
    // Computed from left and width because QRect::right() lies one pixel short of the true edge.
    const int right = available.left() + available.width();
    // The right side is tried first. On a screen 1920 wide, a dialog at 100 with width 600 leaves
    // 1920 - 708 = 1212, so the window starts at 708 with its full 900. A dialog at 900 leaves
    // only 412 there but 892 on the left, so the window goes there, narrowed to 892.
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
        // With no room on either side the window covers part of the dialog but stays on the
        // screen. The limits of the clamp can't cross, since width is at most the available width.
        frame.moveLeft(std::clamp(dialog.left(), available.left(), right - width));
    }
    // Level with the top of the dialog, moved up as far as needed for the bottom edge to stay on
    // the screen.
    frame.moveTop(std::clamp(dialog.top(), available.top(), available.top() + available.height() - height));
    return frame;
}

void AnalysisWindow::Open()
{
    // Only the first call places the window; later ones leave it where the user has moved it.
    if (!placed_) {
        QWidget* dialog = parentWidget();
        // The screen the dialog is on, which matters with more than one monitor.
        QScreen* screen = dialog ? dialog->screen() : this->screen();
        const QRect dialogFrame = dialog ? dialog->frameGeometry() : QRect();
        const QRect frame = AnalysisWindowFrame(dialogFrame, screen->availableGeometry());
        // Before the first show the window has no frame yet: the dialog's frame
        // margins stand in for its own.
        QMargins margins = isVisible() ? QMargins(geometry().left() - frameGeometry().left(),
                                                  geometry().top() - frameGeometry().top(),
                                                  frameGeometry().right() - geometry().right(),
                                                  frameGeometry().bottom() - geometry().bottom())
                                       : QMargins();
        if (!isVisible() && dialog)
            margins = QMargins(dialog->geometry().left() - dialogFrame.left(), dialog->geometry().top() - dialogFrame.top(),
                               dialogFrame.right() - dialog->geometry().right(),
                               dialogFrame.bottom() - dialog->geometry().bottom());
        // setGeometry places the inside of the window without its frame. The margins are taken off
        // first, so that title bar and borders end within the computed rectangle and don't overlap
        // the dialog.
        setGeometry(frame.marginsRemoved(margins));
        placed_ = true;
    }
    // A window that is already open but hidden behind others is brought to the front and given the
    // focus.
    show();
    raise();
    activateWindow();
}

// Sections are compared by pointer, not by content: a different object means that its command has
// just run, even if the numbers are the same. If both are new, the extrapolation comes to the
// front; if neither is, the current tab stays.
void AnalysisWindow::Show(const AnalysisData& data)
{
    // The widgets being replaced draw from the old sections: keep those until then.
    const AnalysisData previous = std::move(data_);
    data_ = data;
    Rebuild();
    // The tab of the command that ran last comes to the front.
    if (data_.extrapolation && data_.extrapolation != previous.extrapolation)
        tabs_->setCurrentIndex(1);
    else if (data_.compute && data_.compute != previous.compute)
        tabs_->setCurrentIndex(0);
}

QStringList AnalysisWindow::Lines() const { return lines_; }

// Adds one text to the page and to lines_, which thus lists the lines in the order they were
// added, page 0 before page 1.
void AnalysisWindow::AddLine(QVBoxLayout* layout, const std::string& text, bool heading)
{
    auto* label = new QLabel(FromUtf8(text), layout->parentWidget());
    label->setWordWrap(true);
    if (heading)
        label->setFont(TextFont(14, true));
    layout->addWidget(label);
    lines_ << label->text();
}

void AnalysisWindow::Rebuild()
{
    for (QVBoxLayout* layout : pages_) {
        // A layout item doesn't own its widget, so both are deleted. For the stretch at the end of
        // a page widget() is null, and deleting null does nothing.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    // These still point to the widgets just deleted and to rows of the former section, so they are
    // cleared before anything new is added.
    plots_.clear();
    table_ = nullptr;
    rows_ = nullptr;
    lines_.clear();
    const std::shared_ptr<const AnalysisSection> sections[2] = {data_.compute, data_.extrapolation};
    const char* const missing[2] = {"Noch keine Berechnung: nach Berechne zeigt diese Seite den Lauf.",
                                    "Noch keine Extrapolation: nach Start zeigt diese Seite die drei Läufe."};
    for (int page = 0; page < 2; ++page) {
        if (sections[page])
            AddSection(pages_[page], *sections[page]);
        else
            AddLine(pages_[page], missing[page], false);
        // Takes up the spare height, so that a short page stays at the top instead of spreading
        // out.
        pages_[page]->addStretch(1);
    }
}

// Adds the section's widgets from top to bottom: heading, notes, each plot with its own notes and
// buttons, then the table with its order line and button. It only appends, so Rebuild must have
// emptied the page before.
void AnalysisWindow::AddSection(QVBoxLayout* layout, const AnalysisSection& section)
{
    QWidget* content = layout->parentWidget();
    if (!section.heading.empty())
        AddLine(layout, section.heading, true);
    for (const std::string& note : section.notes)
        AddLine(layout, note, false);
    for (const AnalysisPlot& plot : section.plots) {
        auto* widget = new AnalysisPlotWidget(plot, content);
        layout->addWidget(widget);
        // The number runs on across both pages: after three plots on the first page, the plot of
        // the extrapolation has index 3. The buttons capture this number, not the widget, and the
        // save functions check it against plots_.
        const int index = static_cast<int>(plots_.size());
        plots_.push_back(widget);
        for (const std::string& note : plot.notes)
            AddLine(layout, note, false);
        auto* buttons = new QWidget(content);
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        for (const bool svg : {false, true}) {
            auto* button = new QPushButton(svg ? QStringLiteral("Als SVG speichern …") : QStringLiteral("Als PNG speichern …"),
                                           buttons);
            connect(button, &QPushButton::clicked, this, [this, index, svg] {
                const QString path = QFileDialog::getSaveFileName(
                    this, svg ? QStringLiteral("Grafik als SVG speichern") : QStringLiteral("Grafik als PNG speichern"),
                    svg ? QStringLiteral("auswertung.svg") : QStringLiteral("auswertung.png"),
                    svg ? QStringLiteral("SVG-Grafik (*.svg)") : QStringLiteral("PNG-Bild (*.png)"));
                // An empty path means that the user cancelled, which is no failure and brings no
                // message.
                if (!path.isEmpty())
                    ReportSave(svg ? SavePlotSvg(index, path) : SavePlotPng(index, path), path);
            });
            row->addWidget(button);
        }
        layout->addWidget(buttons);
    }
    // Only the extrapolation fills rows; the section of a single run ends here, so at most one
    // table exists at a time.
    if (section.rows.empty())
        return;

    const std::vector<std::string> header = TableHeader();
    table_ = new AnalysisTable(static_cast<int>(section.rows.size()), static_cast<int>(header.size()), content);
    table_->copy = [this] { CopyTable(); };
    table_->setAccessibleName(QStringLiteral("Fehler und Ordnungen der Lösungen"));
    // Points into the section, not to a copy. It stays valid because data_ holds the section until
    // the next Show, which rebuilds.
    rows_ = &section.rows;
    for (std::size_t c = 0; c < header.size(); ++c)
        table_->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(FromUtf8(header[c])));
    for (std::size_t r = 0; r < section.rows.size(); ++r) {
        const std::vector<std::string> fields = TableFields(section.rows[r]);
        for (std::size_t c = 0; c < fields.size(); ++c) {
            // From the third column on, an empty field means a value that could not be determined,
            // and the window shows a dash for it. Copying and saving go back to the rows, so the
            // dash never reaches the clipboard or a file.
            auto* item = new QTableWidgetItem(fields[c].empty() && c > 1 ? QStringLiteral("–") : FromUtf8(fields[c]));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setTextAlignment(c >= 2 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
            table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The table shows all its rows at once and the page does the scrolling; the height set below
    // has to fit them all for this to work.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    // Header, frame, a little spare room and the sum of the rows. This has to come after
    // resizeRowsToContents, as the row heights are not final before.
    int height = table_->horizontalHeader()->height() + 2 * table_->frameWidth() + 4;
    for (int r = 0; r < table_->rowCount(); ++r)
        height += table_->rowHeight(r);
    table_->setFixedHeight(height);
    layout->addWidget(table_);
    AddLine(layout, EstimatedOrderLine(section.estimatedOrder), false);
    auto* save = new QPushButton(QStringLiteral("Tabelle als CSV speichern …"), content);
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Tabelle als CSV speichern"),
                                                          QStringLiteral("auswertung.csv"),
                                                          QStringLiteral("CSV-Datei (*.csv)"));
        if (!path.isEmpty())
            ReportSave(SaveTableCsv(path), path);
    });
    auto* saveRow = new QWidget(content);
    auto* row = new QHBoxLayout(saveRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    save->setParent(saveRow);
    row->addWidget(save);
    layout->addWidget(saveRow);
}

// There is no table until an extrapolation has been shown.
void AnalysisWindow::SelectWholeTable()
{
    if (table_)
        table_->selectAll();
}

void AnalysisWindow::CopyTable()
{
    if (!table_ || !rows_)
        return;
    // The selection lists single cells, seven for each row. The set makes each row count once and
    // sorts them, so picking row 4 and then row 1 copies them in the order of the table.
    std::set<int> selected;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes())
        selected.insert(index.row());
    if (selected.empty())
        return;
    std::vector<AnalysisTableRow> rows;
    // The row numbers come from the table widget, so they are checked before they index the rows
    // behind it.
    for (int r : selected)
        if (r >= 0 && static_cast<std::size_t>(r) < rows_->size())
            rows.push_back((*rows_)[static_cast<std::size_t>(r)]);
    // With tabs between the fields, a spreadsheet puts them into separate cells when pasting. The
    // header line always goes along, even for a single row.
    QGuiApplication::clipboard()->setText(FromUtf8(TableText(rows, '\t')));
}

bool AnalysisWindow::Write(const QString& path, const QByteArray& bytes)
{
    // Replaced whole or not at all, as the result files are.
    FileWriter writer;
    // Turns the path into the bytes that the file system expects. The content is handed over as a
    // view, without a copy, so bytes has to live until ReplaceFiles returns.
    const QByteArray name = QFile::encodeName(path);
    return writer
        .ReplaceFiles({{std::string(name.constData(), static_cast<std::size_t>(name.size())),
                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))}})
        .ok;
}

// Speaks up only on failure; a successful save is silent.
void AnalysisWindow::ReportSave(bool ok, const QString& path)
{
    if (!ok)
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(path));
}

namespace {
// A page that has not been laid out yet can have a widget of only a few pixels. Below 100 in
// either direction the size hint is used instead, so that a plot can be saved before its tab was
// ever opened.
QSize CanvasSize(const QWidget* widget)
{
    return widget->width() >= 100 && widget->height() >= 100 ? widget->size() : widget->sizeHint();
}
}  // namespace

bool AnalysisWindow::SavePlotPng(int plot, const QString& path)
{
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots_.size())
        return false;
    AnalysisPlotWidget* widget = plots_[static_cast<std::size_t>(plot)];
    // The format has no transparency; Render fills the whole canvas with white before it draws.
    QImage image(CanvasSize(widget), QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter painter(&image);
        widget->Render(painter, image.size());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first. If that fails, Write is not called and a file
    // already at this path stays as it was.
    return image.save(&buffer, "PNG") && Write(path, bytes);
}

bool AnalysisWindow::SavePlotSvg(int plot, const QString& path)
{
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots_.size())
        return false;
    AnalysisPlotWidget* widget = plots_[static_cast<std::size_t>(plot)];
    const QSize size = CanvasSize(widget);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Declared after the buffer and the bytes it writes to, so it is destroyed before them.
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // Size and view box agree, so one unit of the drawing equals one pixel of Render's layout.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(FromUtf8(widget->Plot().title));
    {
        // The generator completes the document when painting ends, so bytes may be read only after
        // this block.
        QPainter painter(&svg);
        widget->Render(painter, size);
    }
    // Empty bytes mean that nothing was generated, and then the path is left untouched.
    return !bytes.isEmpty() && Write(path, bytes);
}

// Writes the whole table whatever is selected, unlike CopyTable. Without a table it returns false.
bool AnalysisWindow::SaveTableCsv(const QString& path)
{
    if (!rows_)
        return false;
    const std::string text = TableText(*rows_, ',');
    return Write(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}
