// The analysis window on Qt's offscreen platform, driven by the dialog over the
// fake window: what it drew after Compute and after Start, the copy of the table,
// the saves.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <memory>
#include <set>

#include "accessible_controls.h"
#include "analysis_window.h"
#include "result_files.h"
#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "fake_dialog_window.h"
#include "number_format.h"
#include "qt_dialog_window.h"
#include "scratch_folder.h"
#include "turning_curve.h"

namespace {
bool Near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <
           60;
}

// Pixels of the colour of series `series` inside `rect`.
int CountColour(const QImage& image, const QRect& rect, int series)
{
    const QColor colour = AnalysisPlotWidget::SeriesColour(series);
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += Near(image.pixel(x, y), colour);
    return count;
}

// Whether a pixel of that colour lies within `radius` of (x, y).
bool ColourNear(const QImage& image, double x, double y, int series, int radius = 3)
{
    const QRect box(static_cast<int>(std::lround(x)) - radius, static_cast<int>(std::lround(y)) - radius,
                    2 * radius + 1, 2 * radius + 1);
    return CountColour(image, box.intersected(image.rect()), series) > 0;
}

// Text as the SVG writer escapes it.
std::string SvgEscaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

QImage Drawn(AnalysisPlotWidget* plot) { return plot->grab().toImage().convertToFormat(QImage::Format_RGB32); }
}  // namespace

class AnalysisWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<FakeDialogWindow> fake;
    std::unique_ptr<CSolverDlg> dialog;
    std::unique_ptr<AnalysisWindow> window;

    const AnalysisPlotWidget* PlotTitled(const QString& title) const
    {
        for (AnalysisPlotWidget* plot : window->Plots())
            if (QString::fromUtf8(plot->Plot().title) == title)
                return plot;
        return nullptr;
    }
    AnalysisPlotWidget* Plot(const QString& title) const { return const_cast<AnalysisPlotWidget*>(PlotTitled(title)); }

    // Opened at the width the drawing checks count pixels for.
    void OpenWindow()
    {
        Run(IDC_ANALYSIS);
        window->resize(800, 760);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void Run(int command)
    {
        fake->Click(command);
        QCoreApplication::processEvents();
    }

private slots:
    // The real dialog at the top left of every screen (the ctest entry with a
    // screen configuration gives screens of 1024x768 and 1366x768): the window
    // lies inside the screen's free area, beside the dialog where a usable width
    // fits, otherwise over it.
    void opensInsideTheScreen_data()
    {
        QTest::addColumn<int>("screen");
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int s = 0; s < screens.size(); ++s) {
            const QRect area = screens[s]->availableGeometry();
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()))) << s;
        }
    }
    void opensInsideTheScreen()
    {
        QFETCH(int, screen);
        QScreen* target = QGuiApplication::screens()[screen];
        const QRect available = target->availableGeometry();
        QtDialogWindow dialogWindow(SolverDialogTemplate());
        dialogWindow.move(available.topLeft());
        dialogWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogWindow));
        QCOMPARE(dialogWindow.screen(), target);
        const QRect dialogFrame = dialogWindow.frameGeometry();

        AnalysisWindow analysis(&dialogWindow);
        analysis.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&analysis));
        const QRect frame = analysis.frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(frame.x()).arg(frame.y())
                                                           .arg(frame.width()).arg(frame.height())));
        QCOMPARE(frame.top(), dialogFrame.top());
        const bool roomBeside = available.right() - dialogFrame.right() >= 560 + 8;
        QCOMPARE(frame.intersects(dialogFrame), !roomBeside);
        // The size follows the screen: as tall as its free area up to 1000 pixels.
        QCOMPARE(frame.height(), std::min(available.height(), 1000));
        QVERIFY(frame.width() >= std::min(560, available.width()));
    }

    // The rule on its own, for screens a test cannot set up one by one.
    void framesFollowTheScreen_data()
    {
        QTest::addColumn<QRect>("dialog");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("room on the right") << QRect(0, 0, 620, 560) << QRect(0, 0, 1366, 738)
                                           << QRect(628, 0, 738, 738);
        // As tall as the screen allows, moved up as far as that needs.
        QTest::newRow("room on the left") << QRect(1200, 100, 620, 560) << QRect(0, 0, 1920, 1050)
                                          << QRect(292, 50, 900, 1000);
        QTest::newRow("no room: over the dialog") << QRect(300, 40, 620, 560) << QRect(0, 28, 1024, 740)
                                                  << QRect(300, 28, 640, 740);
        QTest::newRow("dialog partly off the screen") << QRect(-200, -50, 620, 560) << QRect(0, 0, 1024, 768)
                                                      << QRect(428, 0, 596, 768);
        QTest::newRow("scale 2 on 2048x1536") << QRect(0, 0, 620, 560) << QRect(0, 0, 1024, 768)
                                              << QRect(0, 0, 640, 768);
        QTest::newRow("second screen to the right") << QRect(1030, 10, 620, 560) << QRect(1024, 0, 1366, 768)
                                                    << QRect(1658, 0, 732, 768);
    }
    void framesFollowTheScreen()
    {
        QFETCH(QRect, dialog);
        QFETCH(QRect, available);
        QFETCH(QRect, frame);
        QCOMPARE(AnalysisWindowFrame(dialog, available), frame);
        QVERIFY(available.contains(frame));
    }

    // At 1024x768 and 1366x768, without a window manager (the dialog at 0, 0
    // without a frame) and with one (a title bar of 28 pixels and a border of 4,
    // a panel of 28 at the top): inside the free area, and never over the
    // dialog's buttons (Beenden, Berechne, Draw, Start, GnuPG, at 590 to 665
    // pixels of its client area) where a usable width fits beside them.
    void framesLeaveTheDialogsButtonsFree_data()
    {
        QTest::addColumn<QRect>("dialog");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("buttons");
        const QRect client(0, 0, 695, 606), buttonsInClient(590, 16, 76, 320);
        for (const int width : {1024, 1366})
            for (const bool framed : {false, true}) {
                const QRect available = framed ? QRect(0, 28, width, 768 - 28) : QRect(0, 0, width, 768);
                const QPoint clientAt = framed ? QPoint(4, 28 + 28) : QPoint(0, 0);
                const QRect dialog = framed ? QRect(0, 28, client.width() + 8, client.height() + 32) : client;
                QTest::newRow(qPrintable(QStringLiteral("%1x768 %2").arg(width).arg(framed ? "framed" : "bare")))
                    << dialog << available << buttonsInClient.translated(clientAt);
            }
    }
    void framesLeaveTheDialogsButtonsFree()
    {
        QFETCH(QRect, dialog);
        QFETCH(QRect, available);
        QFETCH(QRect, buttons);
        const QRect frame = AnalysisWindowFrame(dialog, available, buttons);
        QVERIFY(available.contains(frame));
        QVERIFY2(!frame.intersects(buttons), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                             .arg(frame.width()).arg(frame.height())));
        QVERIFY(frame.width() >= 560);
        QCOMPARE(frame.height(), available.height());
    }

    void init()
    {
        folder = std::make_unique<ScratchFolder>();
        fake = std::make_unique<FakeDialogWindow>(SolverDialogTemplate());
        dialog = std::make_unique<CSolverDlg>(*fake, *fake);
        window = std::make_unique<AnalysisWindow>();
        dialog->AttachAnalysisView(window.get());
        fake->Start(*dialog);
        fake->TypeText(IDC_OUTPUT, folder->File("lauf"));
    }
    void cleanup()
    {
        dialog.reset();
        window.reset();
        fake.reset();
        folder.reset();
    }

    void opensOnceAndSaysWhatIsMissing()
    {
        QVERIFY(!window->IsOpen());
        Run(IDC_ANALYSIS);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->IsOpen());
        QCOMPARE(window->windowTitle(), QStringLiteral("Auswertung"));
        QVERIFY(window->Plots().empty());
        QCOMPARE(window->Lines().size(), 4);
        QVERIFY(window->Lines()[0].startsWith(QStringLiteral("Noch keine Berechnung")));
        QVERIFY(window->Lines()[2].startsWith(QStringLiteral("Noch keine Studie")));
        QVERIFY(window->Lines()[3].startsWith(QStringLiteral("Noch keine Fortsetzung")));
        Run(IDC_ANALYSIS);
        QCOMPARE(QApplication::topLevelWidgets().count(window.get()), 1);
        // Closed by the user, it no longer follows the commands.
        window->close();
        QVERIFY(!window->IsOpen());
        Run(IDCANCEL);
        QVERIFY(window->Plots().empty());
    }

    // After Berechne: the computed curve through its points, the exact one, the
    // error and the step norms, with their axis labels.
    void drawsTheRunAfterCompute()
    {
        OpenWindow();
        Run(IDCANCEL);
        QCOMPARE(window->Tabs()->currentIndex(), 0);
        QCOMPARE(window->Plots().size(), std::size_t(3));
        AnalysisPlotWidget* solution = Plot(QStringLiteral("Lösung über x"));
        QVERIFY(solution);
        const QImage image = Drawn(solution);
        const QRect area = solution->PlotArea(image.size());
        const AnalysisPlot& plot = solution->Plot();
        auto px = [&](double x) { return area.left() + (x - plot.xLow) / (plot.xHigh - plot.xLow) * area.width(); };
        auto py = [&](double y) { return area.top() + area.height() - (y - plot.yLow) / (plot.yHigh - plot.yLow) * area.height(); };
        // Every computed point of the run lies on the drawn curve.
        for (const ResultPoint& point : dialog->LastCompute().run.points)
            QVERIFY2(ColourNear(image, px(point.x), py(point.computed), 0) ||
                         ColourNear(image, px(point.x), py(point.computed), 1),
                     qPrintable(QString::number(point.x)));
        QVERIFY(CountColour(image, area, 0) > 200);
        QVERIFY(CountColour(image, area, 1) > 100);  // the dashed exact solution
        // Nothing of the curves outside the area but the legend's samples.
        const QRect outside(0, 0, area.left() - 1, image.height());
        QCOMPARE(CountColour(image, outside, 0), 0);
        for (const QString& label : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("1.0"),
                                     QStringLiteral("2.0"), QStringLiteral("3.0"), QStringLiteral("berechnet"),
                                     QStringLiteral("exakt"), QStringLiteral("12"), QStringLiteral("17")})
            QVERIFY2(solution->DrawnTexts().contains(label), qPrintable(label));

        AnalysisPlotWidget* error = Plot(QStringLiteral("Absoluter Fehler über x"));
        AnalysisPlotWidget* norms = Plot(QStringLiteral("Norm von V je Newton-Schritt"));
        QVERIFY(error && norms);
        const QImage errorImage = Drawn(error);
        QVERIFY(CountColour(errorImage, error->PlotArea(errorImage.size()), 0) > 200);
        // The range follows the interior points, not the boundary value's error.
        QVERIFY(error->DrawnTexts().contains(QStringLiteral("10^-3")));
        QVERIFY(!error->DrawnTexts().contains(QStringLiteral("10^-15")));
        const QImage normImage = Drawn(norms);
        QVERIFY(CountColour(normImage, norms->PlotArea(normImage.size()), 0) > 50);
        for (const QString& label : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Newton-Schritt"),
                                     QStringLiteral("Norm von V"), QStringLiteral("TOL")})
            QVERIFY2(norms->DrawnTexts().contains(label), qPrintable(label));
        // Numbers carry the decimal point whatever the locale.
        for (AnalysisPlotWidget* plotWidget : window->Plots())
            for (const QString& text : plotWidget->DrawnTexts())
                QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d,\\d"))), qPrintable(text));
    }

    // A dense run: a line through every pixel column of the area, not a cloud.
    void drawsADenseRunAsALine()
    {
        OpenWindow();
        fake->TypeText(IDC_N, "200000");
        Run(IDCANCEL);
        AnalysisPlotWidget* solution = Plot(QStringLiteral("Lösung über x"));
        QVERIFY(solution);
        const QImage image = Drawn(solution);
        const QRect area = solution->PlotArea(image.size());
        int columnsWithCurve = 0;
        for (int x = area.left() + 1; x < area.right() - 1; ++x)
            columnsWithCurve += CountColour(image, QRect(x, area.top(), 1, area.height()), 0) +
                                    CountColour(image, QRect(x, area.top(), 1, area.height()), 1) >
                                0;
        QCOMPARE(columnsWithCurve, area.width() - 3);
    }

    // The saved CSV as Python's csv module reads it, in both variants: one field
    // count for every row, the grid "20, 40 und 80" one field, the numbers as the
    // table shows them (with a decimal comma for the German spreadsheet).
    void csvReadsWithOneFieldCountPerRow_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("delimiter");
        QTest::newRow("RFC 4180") << static_cast<int>(TableDialect::Csv) << QStringLiteral(",");
        QTest::newRow("deutsch") << static_cast<int>(TableDialect::GermanCsv) << QStringLiteral(";");
    }
    void csvReadsWithOneFieldCountPerRow()
    {
        QFETCH(int, dialect);
        QFETCH(QString, delimiter);
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!python.isEmpty(), "python3 reads the CSV");
        OpenWindow();
        Run(IDC_START);
        const AnalysisSection& section = *window->Data().extrapolation;
        const QString csv = QString::fromStdString(folder->File("tabelle.csv"));
        QVERIFY(window->SaveTableCsv(csv, static_cast<TableDialect>(dialect)));

        QProcess reader;
        reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"(import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2], strict=True))))
)"),
                              csv, delimiter});
        QVERIFY(reader.waitForFinished(30000));
        QCOMPARE(reader.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 6 + 1 + 6 + 1);  // heading, header, rows, order
        for (const QJsonValue& row : rows)
            QCOMPARE(row.toArray().size(), 7);
        const QJsonArray ext3 = rows[7 + 5].toArray();
        QCOMPARE(ext3[0].toString(), QStringLiteral("EXT3"));
        QCOMPARE(ext3[1].toString(), QStringLiteral("20, 40 und 80"));
        QString error = ext3[2].toString();
        if (static_cast<TableDialect>(dialect) == TableDialect::GermanCsv) {
            QVERIFY2(error.contains(QLatin1Char(',')) && !error.contains(QLatin1Char('.')), qPrintable(error));
            error.replace(QLatin1Char(','), QLatin1Char('.'));
        }
        QCOMPARE(error.toStdString(), FormatScientific(*section.rows[5].maxError, 6));
        QCOMPARE(rows[0].toArray()[1].toString(), QStringLiteral("Funktion 1"));
        QCOMPARE(rows[6].toArray()[0].toString(), QStringLiteral("Lösung"));
        QVERIFY(rows[13].toArray()[0].toString().startsWith(QStringLiteral("Ordnung aus den drei Läufen")));
    }

    // Every saved vector picture of the Start page draws inside its view box: each
    // point of every path and polyline, whatever the painter's clipping does in the
    // file (an SVG writer ignores it, and the error curves of Y(N) go far below the
    // area's bottom when its range follows the extrapolations).
    void savedPicturesDrawInsideTheirViewBox()
    {
        OpenWindow();
        Run(IDC_START);
        QVERIFY(!window->Plots().empty());
        for (int index = 0; index < static_cast<int>(window->Plots().size()); ++index) {
            const QString svg = QString::fromStdString(folder->File("bild.svg"));
            QVERIFY(window->SavePlotSvg(index, svg, QSize(704, 440)));
            const std::string text = ScratchFolder::Read(svg.toStdString());
            QVERIFY(text.find("viewBox=\"0 0 704 440\"") != std::string::npos);
            std::size_t coordinates = 0;
            static const QRegularExpression kShape(QStringLiteral("<(path|polyline)[^>]*\\s(d|points)=\"([^\"]*)\""));
            static const QRegularExpression kNumber(QStringLiteral("-?[0-9]+(\\.[0-9]+)?(e-?[0-9]+)?"));
            for (auto shape = kShape.globalMatch(QString::fromStdString(text)); shape.hasNext();) {
                const QString points = shape.next().captured(3);
                int k = 0;
                for (auto number = kNumber.globalMatch(points); number.hasNext(); ++k) {
                    const double value = number.next().captured(0).toDouble();
                    const double limit = k % 2 == 0 ? 704.0 : 440.0;
                    QVERIFY2(value >= -0.5 && value <= limit + 0.5,
                             qPrintable(QStringLiteral("plot %1: %2 in %3").arg(index).arg(value).arg(points.left(200))));
                    ++coordinates;
                }
            }
            QVERIFY(coordinates > 100);
        }
        // The pieces of every curve lie inside the area, on the screen too.
        for (AnalysisPlotWidget* plot : window->Plots()) {
            const PlotPicture picture = plot->LayOut(QSize(704, 440));
            for (const std::vector<QPolygonF>& pieces : picture.curves)
                for (const QPolygonF& piece : pieces)
                    for (const QPointF& point : piece)
                        QVERIFY(QRectF(picture.area).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(point));
        }
    }

    // The solution's CSV from Berechne's page, read back by Python's csv module
    // with the dialect of each kind: the German one (semicolons, decimal commas,
    // offered first) and RFC 4180 (the bytes kovrane-batch's CSV writes); every row
    // x, value, exact value, error, the numbers those of the run.
    void solutionCsvReadsBackInBothKinds_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("deutsch") << static_cast<int>(TableDialect::GermanCsv);
        QTest::newRow("RFC 4180") << static_cast<int>(TableDialect::Csv);
    }
    void solutionCsvReadsBackInBothKinds()
    {
        QFETCH(int, dialect);
        const bool german = static_cast<TableDialect>(dialect) == TableDialect::GermanCsv;
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!python.isEmpty(), "python3 reads the CSV");
        OpenWindow();
        QCOMPARE(window->PreferredCsvDialect(), TableDialect::GermanCsv);
        const QString csv = QString::fromStdString(folder->File("loesung.csv"));
        QVERIFY(!window->SaveSolutionCsv(csv, static_cast<TableDialect>(dialect)));  // nothing solved yet
        Run(IDCANCEL);
        QVERIFY(window->SaveSolutionCsv(csv, static_cast<TableDialect>(dialect)));
        if (!german)
            QCOMPARE(ScratchFolder::Read(csv.toStdString()),
                     SolutionCsvText(dialog->LastCompute().run.points, TableDialect::Csv));
        QProcess reader;
        reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"(import csv, json, sys
class German(csv.excel):
    delimiter = ';'
dialect = German if sys.argv[2] == 'de' else csv.excel
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, dialect=dialect, strict=True))
number = (lambda t: float(t.replace(',', '.'))) if sys.argv[2] == 'de' else float
print(json.dumps([rows[0]] + [[number(t) for t in row] for row in rows[1:]]))
)"),
                              csv, german ? QStringLiteral("de") : QStringLiteral("en")});
        QVERIFY(reader.waitForFinished(30000));
        QCOMPARE(reader.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
        const std::vector<ResultPoint>& points = dialog->LastCompute().run.points;
        QCOMPARE(rows.size(), static_cast<qsizetype>(points.size() + 1));
        QCOMPARE(rows[0].toArray().toVariantList(),
                 (QVariantList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("y exakt"), QStringLiteral("Fehler y")}));
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QJsonArray row = rows[static_cast<qsizetype>(i + 1)].toArray();
            QCOMPARE(row.size(), 4);
            QVERIFY(std::fabs(row[0].toDouble() - points[i].x) <= 1e-12);
            QVERIFY(std::fabs(row[1].toDouble() - points[i].computed) <= 1e-12);
            QVERIFY(std::fabs(row[2].toDouble() - points[i].exact) <= 1e-12);
            QVERIFY(std::fabs(row[3].toDouble() - points[i].error) <= 1e-6 * std::fabs(points[i].error) + 1e-300);
        }
    }

    // A screen reader hears of each plot what it draws: its title, the ranges and
    // each series' largest value (the largest error of an error plot). Esc, Ctrl+W
    // and "Schließen" close the window, also without a window manager.
    void plotsAreDescribedAndTheWindowClosesByKeys()
    {
        OpenWindow();
        Run(IDCANCEL);
        AnalysisPlotWidget* error = Plot(QStringLiteral("Absoluter Fehler über x"));
        QVERIFY(error);
        const QString description = error->accessibleDescription();
        QVERIFY2(description.startsWith(QStringLiteral("Absoluter Fehler über x. x von 1.000e+00 bis 3.000e+00")),
                 qPrintable(description));
        double largest = 0.0;
        for (const ResultPoint& point : dialog->LastCompute().run.points)
            if (point.x > 1.0 && point.x < 3.0)
                largest = std::max(largest, point.error);
        QVERIFY2(description.contains(QStringLiteral("größter Wert ") + QString::fromStdString(FormatScientific(largest, 3))),
                 qPrintable(description));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(error);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Description), description);

        QVERIFY(window->CloseButton());
        QCOMPARE(window->CloseButton()->text(), QStringLiteral("Schließen"));
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            window->Open();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->activateWindow();
            QTest::keySequence(window.get(), keys);
            QTRY_VERIFY(!window->IsOpen());
        }
        window->Open();
        QTest::mouseClick(window->CloseButton(), Qt::LeftButton);
        QVERIFY(!window->IsOpen());
    }

    // Every plot saves as PDF too, on every platform: one page of the size asked for.
    void plotsSaveAsPdf()
    {
        OpenWindow();
        Run(IDCANCEL);
        const QString pdf = QString::fromStdString(folder->File("bild.pdf"));
        QVERIFY(window->SavePlotPdf(0, pdf, QSize(1200, 750)));
        const std::string bytes = ScratchFolder::Read(pdf.toStdString());
        QVERIFY(bytes.rfind("%PDF-", 0) == 0);
        QVERIFY(bytes.find("/Type /Page") != std::string::npos || bytes.find("/Type/Page") != std::string::npos);
        QVERIFY(!window->SavePlotPdf(99, pdf));
    }

    // A long typed equation wraps in the caption of a saved plot, to its end.
    void captionWrapsALongEquation()
    {
        OpenWindow();
        fake->SelectListEntry(IDC_PROBLEM_LIST, 5);
        fake->TypeText(IDC_OUTPUT, folder->File("lauf"));  // an entry chosen sets the default base
        std::string equation = "1.5y²";
        for (int k = 0; k < 25; ++k)
            equation += " + 0*sin(x)";
        equation += " + 0*tanh(x)";
        fake->TypeText(IDC_DGL, equation);
        Run(IDCANCEL);
        QCOMPARE(window->Plots().size(), std::size_t(3));
        const QString svg = QString::fromStdString(folder->File("lang.svg"));
        QVERIFY(window->SavePlotSvg(0, svg, QSize(640, 400)));
        const std::string text = ScratchFolder::Read(svg.toStdString());
        // The caption's first line is wrapped into several lines of text; the last
        // holds the equation's end, and the settings' line follows.
        const std::size_t end = text.find("0*tanh(x)</text>");
        QVERIFY(end != std::string::npos);
        QVERIFY(text.find("Funktion 6 (eigene): y'' = 1.5y²") != std::string::npos);
        QVERIFY(text.find("TOL = 1e-08", end) != std::string::npos);
    }

    // A run that did not converge: no curve, the reason, the step norms.
    void saysWhyARunHasNoCurve()
    {
        Run(IDC_ANALYSIS);
        fake->TypeText(IDC_ITMAX, "2");
        Run(IDCANCEL);
        QCOMPARE(window->Plots().size(), std::size_t(1));
        QVERIFY(window->Lines().contains(
            QStringLiteral("Keine Kurve: die Toleranz wurde in 2 Newton-Schritten nicht erreicht.")));
    }

    // After Start: six error curves, the table, its copy and its saves.
    // On both pages, after Compute and Start: every control is named, each plot by
    // its title and the table by what it holds.
    void everyControlHasAnAccessibleName()
    {
        Run(IDC_ANALYSIS);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Run(IDCANCEL);
        Run(IDC_START);
        for (int page : {0, 1}) {
            window->Tabs()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            const QList<AccessibleControl> controls = AccessibleControls(window.get());
            QVERIFY2(UnnamedControls(controls).isEmpty(), qPrintable(UnnamedControls(controls)));
            QStringList tabs;
            for (const AccessibleControl& control : controls)
                if (control.role == QAccessible::PageTab)
                    tabs << control.name;
            QCOMPARE(tabs, (QStringList{QStringLiteral("Berechne"), QStringLiteral("Start"),
                                        QStringLiteral("Genauigkeit"), QStringLiteral("Fortsetzung")}));
            for (AnalysisPlotWidget* plot : window->Plots())
                if (plot->isVisible())
                    QCOMPARE(ControlNamed(controls, QString::fromUtf8(plot->Plot().title)), plot);
            QVERIFY(ControlNamed(controls, QStringLiteral("Als PNG speichern …")));
            if (page == 1)
                QCOMPARE(ControlNamed(controls, QStringLiteral("Fehler und Ordnungen der Lösungen")), window->Table());
        }
    }

    // After Genauigkeit: its page in front with a row per Start, the plot over h on
    // a log axis with the slopes, its controls named, its table copied and saved.
    void showsTheStudyAfterGenauigkeit()
    {
        OpenWindow();
        fake->TypeText(IDC_N, "10");
        fake->TypeText(IDC_ACCURACY, "1e-9");
        Run(IDC_ACCURACY_RUN);
        QCOMPARE(window->Tabs()->currentIndex(), 2);
        QCoreApplication::processEvents();
        const AccuracyOutcome& outcome = dialog->LastAccuracy();
        QVERIFY(outcome.levels.size() >= 3);
        QTableWidget* table = window->Table(2);
        QVERIFY(table);
        QCOMPARE(table->rowCount(), static_cast<int>(outcome.levels.size()));
        for (int r = 0; r < table->rowCount(); ++r)
            QCOMPARE(table->item(r, 0)->text(), QString::number(outcome.levels[r].steps));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("–"));  // no order in the first row

        AnalysisPlotWidget* plot = Plot(QStringLiteral("Maximaler Fehler über die Schrittweite h"));
        QVERIFY(plot);
        const QImage image = Drawn(plot);
        // Each of its seven series in a colour of its own (Y and "Steigung 6" shared one).
        std::set<QRgb> colours;
        for (int k = 0; k < static_cast<int>(plot->Plot().series.size()); ++k)
            colours.insert(AnalysisPlotWidget::SeriesColour(k).rgb());
        QCOMPARE(colours.size(), plot->Plot().series.size());
        // Powers of ten read alike on both axes.
        for (const char* label : {"Y", "EXT3", "Steigung 2", "Steigung 6", "h", "10^-1", "10^0"})
            QVERIFY2(plot->DrawnTexts().contains(QString::fromUtf8(label)), label);
        // Y's coarsest point lies at h = 0.2, placed by log10 h.
        const QRect area = plot->PlotArea(image.size());
        const double left = std::log10(plot->Plot().xLow), right = std::log10(plot->Plot().xHigh);
        const double x = area.left() + (std::log10(0.2) - left) / (right - left) * area.width();
        const double lowest = std::log10(plot->Plot().yLow), highest = std::log10(plot->Plot().yHigh);
        const double y = area.top() + area.height() -
                         (std::log10(outcome.levels[0].errors[0]) - lowest) / (highest - lowest) * area.height();
        QCOMPARE(plot->Plot().xHigh, 1.0);
        QVERIFY(ColourNear(image, x, y, 0));

        const QList<AccessibleControl> controls = AccessibleControls(window.get());
        QVERIFY2(UnnamedControls(controls).isEmpty(), qPrintable(UnnamedControls(controls)));
        QCOMPARE(ControlNamed(controls, QStringLiteral("Fehler und Ordnungen über alle Läufe")), table);
        QVERIFY(ControlNamed(controls, QStringLiteral("Seite Genauigkeit")));

        // The shortcut copies this page's table.
        QTest::keyClick(window->Tabs(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(),
                 ReportText(*window->Data().accuracy, TableDialect::Tab));
        QVERIFY(window->CopyButton(2) && window->CopyButton(2)->isVisible());
        const QString csv = QString::fromStdString(folder->File("studie.csv"));
        QVERIFY(window->SaveTableCsv(csv, TableDialect::GermanCsv, 2));
        QCOMPARE(ScratchFolder::Read(csv.toStdString()), ReportText(*window->Data().accuracy, TableDialect::GermanCsv));
    }

    // After Fortsetzung: its page in front, the curve through every point across its
    // turn, the turning point marked and labelled inside the plot, also on a small
    // window; the table of the points and the turning point, named, copied, saved.
    void drawsTheCurveAfterFortsetzung_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(800, 760);
        QTest::newRow("small screen") << QSize(560, 500);
    }
    void drawsTheCurveAfterFortsetzung()
    {
        QFETCH(QSize, size);
        OpenWindow();
        window->resize(size);
        const ContinuationOutcome outcome = TurningCurve();
        RunSettings settings;
        settings.n = 100;
        settings.xn = 1.0;
        settings.tol = 1e-10;
        dialog->ShowContinuationAnalysis(outcome, settings);
        QCOMPARE(window->Tabs()->currentIndex(), 3);
        QCoreApplication::processEvents();

        AnalysisPlotWidget* plot = Plot(QStringLiteral("Lösungskurve: max |y| über lambda"));
        QVERIFY(plot);
        const QImage image = Drawn(plot);
        const QRect area = plot->PlotArea(image.size());
        const AnalysisPlot& data = plot->Plot();
        auto px = [&](double x) { return area.left() + (x - data.xLow) / (data.xHigh - data.xLow) * area.width(); };
        auto py = [&](double y) { return area.top() + area.height() - (y - data.yLow) / (data.yHigh - data.yLow) * area.height(); };
        for (const CurvePoint& point : outcome.points)
            QVERIFY2(ColourNear(image, px(point.parameter), py(point.maxAbs), 0),
                     qPrintable(QString::number(point.parameter)));
        // The mark of the turning point, right of every point of the curve.
        const double turnX = px(3.513831), turnY = py(1.3863);
        QVERIFY(turnX < area.right() - 4);
        QVERIFY(ColourNear(image, turnX, turnY, 1));
        QVERIFY(CountColour(image, QRect(static_cast<int>(turnX) - 5, area.top(), 11, area.height()), 1) > 20);
        for (const char* label : {"lambda", "max |y|", "Lösungskurve", "Umkehrpunkt", "lambda = 3.513831"})
            QVERIFY2(plot->DrawnTexts().contains(QString::fromUtf8(label)), label);
        QVERIFY(window->Lines().contains(QStringLiteral("Umkehrpunkt bei lambda = 3.513831 (max |y| = 1.386300)")));
        QVERIFY(window->Lines().contains(QStringLiteral("Ende: lambda hat [0, 3.6] verlassen.")));

        QTableWidget* table = window->Table(3);
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 10);
        QCOMPARE(table->item(9, 0)->text(), QStringLiteral("Umkehrpunkt 1"));
        QCOMPARE(table->item(9, 3)->text(), QStringLiteral("–"));
        QCOMPARE(table->item(5, 1)->text(), QStringLiteral("3.400000000000"));
        const QList<AccessibleControl> controls = AccessibleControls(window.get());
        QVERIFY2(UnnamedControls(controls).isEmpty(), qPrintable(UnnamedControls(controls)));
        QCOMPARE(ControlNamed(controls, QStringLiteral("Punkte der Lösungskurve")), table);
        QCOMPARE(ControlNamed(controls, QStringLiteral("Lösungskurve: max |y| über lambda")), plot);
        QVERIFY(ControlNamed(controls, QStringLiteral("Seite Fortsetzung")));

        const AnalysisSection& section = *window->Data().continuation;
        QApplication::clipboard()->clear();
        QTest::keyClick(window->Tabs(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), ReportText(section, TableDialect::Tab));
        const QString csv = QString::fromStdString(folder->File("kurve.csv"));
        QVERIFY(window->SaveTableCsv(csv, TableDialect::Csv, 3));
        QCOMPARE(ScratchFolder::Read(csv.toStdString()), ReportText(section, TableDialect::Csv));
        const int index = static_cast<int>(std::find(window->Plots().begin(), window->Plots().end(), plot) -
                                           window->Plots().begin());
        const QString svg = QString::fromStdString(folder->File("kurve.svg"));
        QVERIFY(window->SavePlotSvg(index, svg));
        const std::string svgText = ScratchFolder::Read(svg.toStdString());
        QVERIFY(svgText.find("lambda = 3.513831") != std::string::npos);
        QVERIFY(svgText.find("Fortsetzung lambda von 0 bis 3.6") != std::string::npos);
    }

    // A curve over many decades of max |y|: the second plot draws it over a log
    // axis, the turning point's mark where log10 of its max |y| lies.
    void drawsTheTurnOnALogAxis()
    {
        OpenWindow();
        ContinuationOutcome outcome = TurningCurve();
        outcome.points.push_back({1e-20, 113.0, 3});
        RunSettings settings;
        settings.n = 100;
        dialog->ShowContinuationAnalysis(outcome, settings);
        QCoreApplication::processEvents();
        AnalysisPlotWidget* plot = Plot(QStringLiteral("Lösungskurve: max |y| über lambda, logarithmisch"));
        QVERIFY(plot);
        const QImage image = Drawn(plot);
        const QRect area = plot->PlotArea(image.size());
        const AnalysisPlot& data = plot->Plot();
        const double x = area.left() + (3.513831 - data.xLow) / (data.xHigh - data.xLow) * area.width();
        const double y = area.top() + area.height() -
                         (std::log10(1.3863) - std::log10(data.yLow)) /
                             (std::log10(data.yHigh) - std::log10(data.yLow)) * area.height();
        QVERIFY(ColourNear(image, x, y, 1));
        QVERIFY(ColourNear(image, x - 6, y, 0, 6));  // the curve through the turn
        for (const char* label : {"10^-1", "10^2", "lambda = 3.513831"})
            QVERIFY2(plot->DrawnTexts().contains(QString::fromUtf8(label)), label);
    }

    void drawsTheTableAndTheErrorsAfterStart()
    {
        OpenWindow();
        Run(IDCANCEL);
        const std::vector<AnalysisPlotWidget*> computePlots = window->Plots();
        Run(IDC_START);
        QCOMPARE(window->Tabs()->currentIndex(), 1);
        QCOMPARE(window->Plots().size(), std::size_t(4));  // Compute's three stay
        // ... as they were: a Start does not rebuild the page of Berechne.
        QVERIFY(std::equal(computePlots.begin(), computePlots.end(), window->Plots().begin()));
        window->Tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        AnalysisPlotWidget* errors = Plot(QStringLiteral("Absolute Fehler der Lösungen über x"));
        QVERIFY(errors);
        const QImage image = Drawn(errors);
        const QRect area = errors->PlotArea(image.size());
        for (int series = 0; series < 6; ++series)
            QVERIFY2(CountColour(image, area, series) > 100, qPrintable(QString::number(series)));
        for (const char* label : {"Y(N)", "Y(2N)", "Y(4N)", "EXT1", "EXT2", "EXT3", "|Fehler|", "1.0", "3.0"})
            QVERIFY2(errors->DrawnTexts().contains(QString::fromUtf8(label)), label);

        QTableWidget* table = window->Table();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 6);
        QCOMPARE(table->columnCount(), 7);
        const AnalysisSection& section = *window->Data().extrapolation;
        QCOMPARE(table->item(1, 5)->text(), QString::fromStdString(TableCells(section.rows[1])[5].text));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("–"));
        QVERIFY(std::fabs(table->item(4, 5)->text().toDouble() - 4.0) < 0.05);

        // Ctrl+A, then Ctrl+C, from anywhere in the window: the whole table with
        // its heading and the order from the three runs.
        const QString expected = QString::fromStdString(ReportText(section, TableDialect::Tab));
        QVERIFY(expected.startsWith(QStringLiteral("Problem\tFunktion 1\n")));
        QVERIFY(expected.contains(QStringLiteral("\nOrdnung aus den drei Läufen allein")));
        QApplication::clipboard()->clear();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window->Tabs(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window->Tabs(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
        // With the focus in the table, its own copy does the same, not one cell.
        QApplication::clipboard()->clear();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
        // The context menu's entry takes the selected rows, the button every row
        // when none is selected.
        QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(table->actions().contains(window->CopyAction()));
        table->clearSelection();
        table->selectRow(4);
        QApplication::clipboard()->clear();
        window->CopyAction()->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(ReportText(section, {4}, TableDialect::Tab)));
        table->clearSelection();
        QApplication::clipboard()->clear();
        QVERIFY(window->CopyButton()->isVisible());
        QTest::mouseClick(window->CopyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), expected);

        // The saves: at the size asked for, whatever the window's size, with the
        // caption under the plot.
        const int index = static_cast<int>(std::find(window->Plots().begin(), window->Plots().end(), errors) -
                                           window->Plots().begin());
        const QString png = QString::fromStdString(folder->File("fehler.png"));
        const QString svg = QString::fromStdString(folder->File("fehler.svg"));
        const QString csv = QString::fromStdString(folder->File("tabelle.csv"));
        QVERIFY(window->SavePlotPng(index, png));
        QVERIFY(window->SavePlotSvg(index, svg));
        QVERIFY(window->SaveTableCsv(csv));
        const QImage saved(png);
        QCOMPARE(saved.size(), QSize(1200, 750));
        QCOMPARE(saved.dotsPerMeterX(), 7480);  // 190 dpi: 16 cm wide
        QVERIFY(CountColour(saved.convertToFormat(QImage::Format_RGB32), saved.rect(), 5) > 200);
        const std::string pngBytes = ScratchFolder::Read(png.toStdString());
        window->resize(560, 700);
        QCoreApplication::processEvents();
        QVERIFY(window->SavePlotPng(index, png));
        QCOMPARE(ScratchFolder::Read(png.toStdString()), pngBytes);
        QVERIFY(window->SavePlotPng(index, png, QSize(640, 400)));
        QCOMPARE(QImage(png).size(), QSize(640, 400));

        const std::string svgText = ScratchFolder::Read(svg.toStdString());
        QVERIFY(svgText.find("<svg") != std::string::npos);
        QVERIFY(svgText.find("viewBox=\"0 0 1200 750\"") != std::string::npos);
        QVERIFY(svgText.find("EXT3") != std::string::npos);
        for (const std::string& line : SectionCaption(section)) {
            QVERIFY2(svgText.find(SvgEscaped(line)) != std::string::npos, line.c_str());
        }
        for (const char* part : {"Funktion 1: y", "auf [1, 3], y(1) = 17", "N = 20, 2N = 40 und 4N = 80 Schritte",
                                 "TOL = 1e-08"})
            QVERIFY2(svgText.find(part) != std::string::npos, part);
        QCOMPARE(ScratchFolder::Read(csv.toStdString()), ReportText(section, TableDialect::Csv));
        // A file that cannot be written is refused and leaves nothing behind.
        QVERIFY(!window->SaveTableCsv(QString::fromStdString(folder->File("fehlt/tabelle.csv"))));
        QVERIFY(!window->SavePlotPng(99, png));
        // A name with a NUL would replace the file named by the part before it.
        const QString withNul = csv + QChar(0) + QStringLiteral("x.png");
        QVERIFY(!window->SavePlotPng(index, withNul));
        QVERIFY(!window->SaveTableCsv(withNul));
        QCOMPARE(ScratchFolder::Read(csv.toStdString()), ReportText(section, TableDialect::Csv));
    }
};

QTEST_MAIN(AnalysisWindowTest)
#include "qt_analysis_window_test.moc"
