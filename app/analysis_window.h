// The analysis window on screen: draws the plots and the table that
// analysis_data.h computed, saves them, copies the table. It computes nothing of
// its own beyond the pixel mapping.
#pragma once

#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include <vector>

#include "app/analysis_data.h"
#include "app/analysis_view.h"

class QPainter;
class QTabWidget;
class QVBoxLayout;

// One plot: axes with ticks and labels, the series reduced to the pixel columns
// of the plot area, a legend. Drawn with QPainter, so the screen, PNG and SVG get
// the same picture.
class AnalysisPlotWidget : public QWidget {
public:
    AnalysisPlotWidget(const AnalysisPlot& plot, QWidget* parent);

    // Draws the plot into `painter` over a canvas of `size` pixels.
    void Render(QPainter& painter, const QSize& size);
    // The area inside the axes for a canvas of `size` (the legend stands right of it).
    QRect PlotArea(const QSize& size) const;
    static QColor SeriesColour(int index);
    // The texts the last Render drew (a log label 10^k as "10^k").
    const QStringList& DrawnTexts() const { return texts_; }
    const AnalysisPlot& Plot() const { return plot_; }

    QSize sizeHint() const override { return QSize(720, 320); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::vector<std::vector<CurvePoint>>& Reduced(int columns);
    int LegendTextWidth() const;

    const AnalysisPlot& plot_;  // owned by the section the window holds
    int reducedColumns_ = -1;
    std::vector<std::vector<CurvePoint>> reduced_;
    QStringList texts_;
};

class AnalysisTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    std::function<void()> copy;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Where the analysis window opens, its frame included: inside `available` (the
// screen's area without panels), beside `dialog` (its frame) when there is room
// for a usable width there, otherwise over it; its size follows the screen.
QRect AnalysisWindowFrame(const QRect& dialog, const QRect& available);

class AnalysisWindow : public QWidget, public AnalysisView {
public:
    // A window of its own beside `dialog`; as the dialog's child it stays usable
    // while the dialog runs modally.
    explicit AnalysisWindow(QWidget* dialog = nullptr);

    // AnalysisView: the first Open places the window (see AnalysisWindowFrame) on
    // the dialog's screen.
    void Open() override;
    bool IsOpen() const override { return isVisible(); }
    void Show(const AnalysisData& data) override;

    const std::vector<AnalysisPlotWidget*>& Plots() const { return plots_; }
    QTableWidget* Table() const { return table_; }
    QStringList Lines() const;  // the headings and notes shown
    QTabWidget* Tabs() const { return tabs_; }  // "Berechne" and "Start"

    // Ctrl+A and Ctrl+C: the whole table selected; the selected rows with the
    // header as tab-separated text on the clipboard.
    void SelectWholeTable();
    void CopyTable();

    // The saves behind the buttons (which ask for the name); false when the file
    // could not be written, which then stays as it was.
    bool SavePlotPng(int plot, const QString& path);
    bool SavePlotSvg(int plot, const QString& path);
    bool SaveTableCsv(const QString& path);

private:
    void Rebuild();
    void AddSection(QVBoxLayout* layout, const AnalysisSection& section);
    void AddLine(QVBoxLayout* layout, const std::string& text, bool heading);
    bool Write(const QString& path, const QByteArray& bytes);
    void ReportSave(bool ok, const QString& path);

    AnalysisData data_;
    QTabWidget* tabs_ = nullptr;
    QVBoxLayout* pages_[2] = {nullptr, nullptr};  // the contents of the two tabs
    std::vector<AnalysisPlotWidget*> plots_;
    AnalysisTable* table_ = nullptr;
    const std::vector<AnalysisTableRow>* rows_ = nullptr;
    QStringList lines_;
    bool placed_ = false;
};
