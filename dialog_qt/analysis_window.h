// The analysis window on screen: draws the plots and the table that
// analysis_data.h computed, saves them, copies the table. It computes nothing of
// its own beyond the pixel mapping, and that outside of painting.
#pragma once

#include <QAction>
#include <QPolygonF>
#include <QStringList>
#include <QTableWidget>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "analysis_data.h"
#include "analysis_view.h"

class QPainter;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

// A plot laid out on a canvas: everything its drawing needs, in pixels.
struct PlotPicture {
    struct Label {
        QRect box;
        int flags = 0;
        QString text;
    };
    struct Power {  // a log axis's 10^k
        int right = 0, y = 0;  // the y axis's: right end, middle; the x axis's: centre, baseline
        QString exponent;
        bool centred = false;  // under the x axis
    };
    QSize size;
    QRect area;  // inside the axes
    bool empty = true;  // no value to show: a frame and a line say so
    std::vector<Label> labels;  // title, tick labels, axis labels
    std::vector<Power> powers;
    std::vector<int> xGrid, yGrid;
    // Per series, reduced to the area's pixel columns and cut at its edges: the
    // pieces of a line inside the area (every export draws only these, whether or
    // not its painter clips), or one polygon of the marks inside it.
    std::vector<std::vector<QPolygonF>> curves;
    std::vector<QPolygonF> pointMarks;  // per series: its points inside the area, where it marks them
    std::vector<Label> pointLabels;  // beside marked points, inside the area
    std::optional<int> referenceY;
    QRect legend;
    int legendRow = 0;
    QStringList caption;
    QRect captionBox;
};

// One plot: axes with ticks and labels, the series reduced to the pixel columns
// of the plot area, a legend. Drawn with QPainter, so the screen, PNG and SVG get
// the same picture; a saved one carries a caption under it.
class AnalysisPlotWidget : public QWidget {
public:
    AnalysisPlotWidget(const AnalysisPlot& plot, QWidget* parent);

    // The plot laid out for a canvas of `size` pixels, with `caption` under it.
    PlotPicture LayOut(const QSize& size, const std::vector<std::string>& caption = {}) const;
    // Draws a picture that LayOut made.
    void Draw(QPainter& painter, const PlotPicture& picture);
    // The area inside the axes for a canvas of `size` without a caption.
    QRect PlotArea(const QSize& size) const;
    static QColor SeriesColour(int index);
    // The texts the last drawing drew (a log label 10^k as "10^k").
    const QStringList& DrawnTexts() const { return texts_; }
    const AnalysisPlot& Plot() const { return plot_; }

    QSize sizeHint() const override { return QSize(720, 320); }

protected:
    // The layout follows the size; painting only draws it.
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int LegendTextWidth() const;

    const AnalysisPlot& plot_;  // owned by the section the window holds
    PlotPicture picture_;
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
// for a usable width there, otherwise over it, but beside `buttons` (the screen
// rectangle of the dialog's buttons, empty for none) where a usable width fits
// there, so that they stay in reach; its size follows the screen.
QRect AnalysisWindowFrame(const QRect& dialog, const QRect& available, const QRect& buttons = QRect());

// A saved plot's size unless the user picks another: 16 x 10 cm at 190 dpi, the
// width of a report page's text.
inline constexpr int kExportWidth = 1200, kExportHeight = 750, kExportDpi = 190;

class AnalysisWindow : public QWidget, public AnalysisView {
public:
    // A window of its own beside `dialog`; as the dialog's child it stays usable
    // while the dialog runs modally.
    explicit AnalysisWindow(QWidget* dialog = nullptr);

    // AnalysisView: the first Open places the window (see AnalysisWindowFrame) on
    // the dialog's screen.
    void Open() override;
    // The dialog's controls the first Open leaves free where it can (its command
    // buttons).
    void KeepFree(std::vector<QWidget*> controls) { keptFree_.assign(controls.begin(), controls.end()); }
    bool IsOpen() const override { return isVisible(); }
    void Show(const AnalysisData& data) override;

    const AnalysisData& Data() const { return data_; }  // what it shows
    const std::vector<AnalysisPlotWidget*>& Plots() const { return plots_; }
    // The table of a page (1: Start, 2: Genauigkeit, 3: Fortsetzung), null where it has none.
    QTableWidget* Table(int page = 1) const { return tables_[page]; }
    QStringList Lines() const;  // the headings and notes shown
    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* CloseButton() const { return closeButton_; }  // "Schließen"  // "Berechne", "Start", "Genauigkeit", "Fortsetzung"
    // The button and the context menu's entry that copy the table.
    QPushButton* CopyButton(int page = 1) const { return copyButtons_[page]; }
    QAction* CopyAction(int page = 1) const { return copyActions_[page]; }

    // Ctrl+A, Ctrl+C, the button and the menu: the selected rows (every row when
    // none is selected) with the heading of the settings, the table's header and
    // the order from the three runs, as tab-separated text on the clipboard; of the
    // table on the page in front, or Start's where that page has none.
    void SelectWholeTable();
    void CopyTable();

    // The saves behind the buttons (which ask for the size, the name and the kind
    // of CSV); false when the file could not be written, which then stays as it was.
    bool SavePlotPng(int plot, const QString& path, const QSize& size = QSize(kExportWidth, kExportHeight));
    bool SavePlotSvg(int plot, const QString& path, const QSize& size = QSize(kExportWidth, kExportHeight));  // PDF without Qt SVG
    bool SavePlotPdf(int plot, const QString& path, const QSize& size = QSize(kExportWidth, kExportHeight));
    bool SaveTableCsv(const QString& path, TableDialect dialect = TableDialect::Csv, int page = 1);
    // The last Compute's solution (x, value, exact value, error).
    bool SaveSolutionCsv(const QString& path, TableDialect dialect);
    // The kind of CSV the save dialogs offer first: for a German spreadsheet until
    // the user picks the other, then the one picked last.
    TableDialect PreferredCsvDialect() const { return csvDialect_; }

private:
    void Rebuild();
    static constexpr int kPages = 4;
    // Onto page 0 (Berechne), 1 (Start), 2 (Genauigkeit) or 3 (Fortsetzung).
    void AddSection(int page, const AnalysisSection& section);
    void AddTable(int page, const AnalysisSection& section, const std::vector<std::vector<TableCell>>& rows);
    void AddLine(int page, const std::string& text, bool heading);
    // The plot drawn for a saved picture of `size` pixels: its caption under it,
    // laid out at a reading size and scaled to the pixels.
    void RenderForExport(int plot, QPainter& painter, const QSize& size);
    std::optional<QSize> AskExportSize();
    // The name and the kind of a CSV file to save, offering the preferred kind
    // first; an empty name when cancelled.
    QString AskCsvName(const char* title, const char* name, TableDialect& dialect);
    bool Write(const QString& path, const QByteArray& bytes);
    void ReportSave(bool ok, const QString& path);

    AnalysisData data_;
    QTabWidget* tabs_ = nullptr;
    int TablePage() const;  // the page whose table the shortcuts work on
    QVBoxLayout* pages_[kPages] = {};  // the contents of the tabs
    std::shared_ptr<const AnalysisSection> shown_[kPages];  // the section each page shows
    bool built_[kPages] = {};
    std::vector<AnalysisPlotWidget*> pagePlots_[kPages];
    QStringList pageLines_[kPages];
    // Every page's plots, in page order, and the section of each; every page's lines.
    std::vector<AnalysisPlotWidget*> plots_;
    std::vector<const AnalysisSection*> plotSections_;
    AnalysisTable* tables_[kPages] = {};
    QPushButton* copyButtons_[kPages] = {};
    QAction* copyActions_[kPages] = {};
    const AnalysisSection* tableSections_[kPages] = {};
    QStringList lines_;
    bool placed_ = false;
    QPushButton* closeButton_ = nullptr;
    std::vector<QPointer<QWidget>> keptFree_;
    TableDialect csvDialect_ = TableDialect::GermanCsv;
};
