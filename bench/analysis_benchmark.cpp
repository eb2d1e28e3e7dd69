// The analysis window's update after a Compute at N = 10^6 beside that Compute, in
// one run: Berechne with the window closed, then "Auswertung", which builds the
// data from the outcome, rebuilds the window and paints every plot. The Compute
// is a repeated one (the dialog's first pays for the fresh pages of its run).
// Qt's offscreen platform; the update should take under a tenth of the Compute.
#include <QApplication>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis_window.h"
#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "headless_window.h"

namespace {
using Steady = std::chrono::steady_clock;
constexpr int kLarge = 1000000;
constexpr int kRounds = 3;
constexpr double kTargetShare = 0.1;

double Ms(Steady::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string base =
        (std::filesystem::temp_directory_path() / ("analysis_benchmark_" + std::to_string(getpid()))).string();

    std::vector<double> computes, computesOpen, builds, shows, paints;
    int plotWidth = 0;
    for (int round = 0; round < kRounds; ++round) {
        HeadlessWindow window;
        CSolverDlg dialog(window, window);
        AnalysisWindow analysis;
        analysis.resize(800, 900);
        dialog.AttachAnalysisView(&analysis);
        dialog.OnInitDialog();
        window.texts[IDC_OUTPUT] = base;
        window.texts[IDC_N] = std::to_string(kLarge);

        // The reference: a repeated Berechne with the window closed.
        dialog.OnCompute();
        auto start = Steady::now();
        dialog.OnCompute();
        computes.push_back(Ms(Steady::now() - start));
        if (dialog.LastCompute().run.points.size() != static_cast<std::size_t>(kLarge) + 2) {
            std::fprintf(stderr, "the Compute at N = %d did not converge\n", kLarge);
            return 1;
        }
        // The window open beside the dialog, as the user has it.
        dialog.OnAnalysis();
        QCoreApplication::processEvents();
        start = Steady::now();
        dialog.OnCompute();
        QCoreApplication::processEvents();
        computesOpen.push_back(Ms(Steady::now() - start));

        // The update alone, as the dialog does it after a Compute: the data from the
        // outcome, the window rebuilt, every plot painted.
        start = Steady::now();
        AnalysisData data;
        data.compute = std::make_shared<const AnalysisSection>(
            AnalyseCompute(dialog.LastCompute(), {"Funktion 1", kLarge, true}));
        const auto built = Steady::now();
        analysis.Show(data);
        QCoreApplication::processEvents();
        const auto shown = Steady::now();
        for (AnalysisPlotWidget* plot : analysis.Plots())
            plot->repaint();
        const auto painted = Steady::now();
        builds.push_back(Ms(built - start));
        shows.push_back(Ms(shown - built));
        paints.push_back(Ms(painted - shown));
        if (analysis.Plots().size() != 3) {
            std::fprintf(stderr, "the window shows %zu plots, not 3\n", analysis.Plots().size());
            return 1;
        }
        plotWidth = analysis.Plots()[0]->width();
    }
    std::filesystem::remove(base + ".txt");

    cpu_set_t usable;
    const int cpus = sched_getaffinity(0, sizeof(usable), &usable) == 0 ? CPU_COUNT(&usable) : -1;
    const double compute = Median(computes), build = Median(builds), show = Median(shows), paint = Median(paints);
    const double update = build + show + paint;
    std::printf("Analysis window after Compute at N = %d (%d processors usable, %ld online; median of %d)\n", kLarge,
                cpus, sysconf(_SC_NPROCESSORS_ONLN), kRounds);
    std::printf("  Compute, window closed           %9.1f ms\n", compute);
    std::printf("  Compute, window open             %9.1f ms\n", Median(computesOpen));
    std::printf("  update: data from the outcome    %9.1f ms\n", build);
    std::printf("          window rebuilt           %9.1f ms\n", show);
    std::printf("          plots painted            %9.1f ms  (%d pixels wide)\n", paint, plotWidth);
    std::printf("  update / Compute                 %9.3f    target < %.1f: %s\n", update / compute, kTargetShare,
                update / compute < kTargetShare ? "met" : "MISSED");
    return update / compute < kTargetShare ? 0 : 1;
}
