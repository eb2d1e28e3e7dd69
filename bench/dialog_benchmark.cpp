// The real dialog on Qt's offscreen platform, measured beside the Compute without a
// window and beside the floor (the same work on every usable processor, see
// floor_compute.h) in the same run: "Berechne" at N = 10^3 ... 10^6 with the log
// view's share of it, "Start", "Draw", the answer to input after a large Compute,
// and the peak memory of a large Compute in a fresh process. Every time is real
// (wall-clock) time. Ends with a summary that gives each Compute as a time and as
// a ratio to the floor, and compares the figures with their targets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/solver_dialog_template.h"
#include "app/solver_dlg.h"
#include "floor_compute.h"
#include "engine_command.h"
#include "log_view.h"
#include "qt_dialog_window.h"
#include "usable_threads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLarge = 1000000;
constexpr double kTargetDialogOverHeadless = 1.5;
constexpr double kTargetLogShare = 0.2;
constexpr double kTargetGrowth = 12;  // Compute(10^6) / Compute(10^5)
constexpr double kTargetAnswerMs = 100;
constexpr double kTargetPeakMb = 300;
// The dialog's Compute at 10^6 over the floor: on two processors or fewer the
// threads help little, so the floor is closer.
constexpr double kTargetOverFloor = 2.0, kTargetOverFloorFewCores = 1.5;
constexpr double kTargetStartOverFloor = 2.5;  // over the floors of N, 2N and 4N

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

std::string OutputBase()
{
    return (std::filesystem::temp_directory_path() / ("dialog_benchmark_" + std::to_string(getpid()))).string();
}

// The dialog on shown, for the whole run.
struct Screen {
    QtDialogWindow* window = nullptr;
    CSolverDlg* dialog = nullptr;
    int computedN = 0;  // N of the last Compute, 0 before any

    LogView* LogControl() const { return qobject_cast<LogView*>(window->Control(IDC_LOG)); }
    void Click(int id) const { qobject_cast<QPushButton*>(window->Control(id))->click(); }
    // What the user sees after a command: pending events handled, the log painted.
    void Settle() const
    {
        QCoreApplication::processEvents();
        LogControl()->viewport()->repaint();
    }
    void ClickBerechne(int n)
    {
        window->SetItemText(IDC_OUTPUT, OutputBase());
        window->SetItemText(IDC_N, std::to_string(n));
        Click(IDCANCEL);  // "Berechne"
        Settle();
        computedN = n;
    }
    bool Computed() const { return dialog->m_strLog.find(".txt geschrieben.") != std::string::npos; }
};
Screen shown;

// Milliseconds (the median of the iterations, robust against other load on the
// machine) and the log view's share, by figure.
std::map<std::string, double> figures;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

FloorCompute* floorCompute = nullptr;  // made in main, with one thread per usable processor

// The floor of a Compute at the benchmark's N; also 2N and 4N for "Start".
void FloorOfCompute(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string path = OutputBase() + "_floor.txt";
    std::vector<double> times;
    FloorCompute::Result result;
    for (auto _ : state) {
        const auto start = Clock::now();
        result = floorCompute->Run(n, path);
        times.push_back(Ms(Clock::now() - start));
    }
    std::filesystem::remove(path);
    state.counters["threads"] = static_cast<double>(floorCompute->Threads());
    state.counters["log_numbers"] = static_cast<double>(result.logNumbers);
    state.counters["file_numbers"] = static_cast<double>(result.fileNumbers);
    figures["floor " + std::to_string(n)] = Median(times);
}
BENCHMARK(FloorOfCompute)
    ->RangeMultiplier(10)
    ->Range(1000, kLarge)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();

void ComputeInDialog(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> times, shares;
    for (auto _ : state) {
        const std::int64_t logBefore = LogView::BusyNanoseconds();
        const auto start = Clock::now();
        shown.ClickBerechne(n);
        times.push_back(Ms(Clock::now() - start));
        shares.push_back(static_cast<double>(LogView::BusyNanoseconds() - logBefore) / 1e6 / times.back());
    }
    if (!shown.Computed())
        state.SkipWithError("the Compute wrote no file");
    state.counters["log_view_share"] = Median(shares);
    state.counters["log_MB"] = static_cast<double>(shown.LogControl()->LogText().size()) / 1e6;
    figures["dialog " + std::to_string(n)] = Median(times);
    figures["log share " + std::to_string(n)] = Median(shares);
}
BENCHMARK(ComputeInDialog)
    ->RangeMultiplier(10)
    ->Range(1000, kLarge)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();

// A command of a fresh run engine, with N = the benchmark's range; the times of
// every iteration in ms.
std::vector<double> TimeWithoutWindow(benchmark::State& state, const std::string& base, EngineCommand command)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!RunEngineCommand(command, static_cast<int>(state.range(0)), base))
            state.SkipWithError("the command wrote no file");
        times.push_back(Ms(Clock::now() - start));
    }
    return times;
}

// The same as the core benchmark's ComputeWithoutWindow, in this run.
void ComputeWithoutWindow(benchmark::State& state)
{
    const std::string base = OutputBase() + "_headless";
    const std::vector<double> times = TimeWithoutWindow(state, base, EngineCommand::Compute);
    std::filesystem::remove(base + ".txt");
    figures["headless " + std::to_string(state.range(0))] = Median(times);
}
BENCHMARK(ComputeWithoutWindow)
    ->RangeMultiplier(10)
    ->Range(1000, kLarge)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();

// "Start": three runs on N, 2N and 4N steps and the extrapolation files.
void ExtrapolateInDialog(benchmark::State& state)
{
    shown.window->SetItemText(IDC_OUTPUT, OutputBase());
    shown.window->SetItemText(IDC_N, std::to_string(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        shown.Click(IDC_START);
        shown.Settle();
        times.push_back(Ms(Clock::now() - start));
    }
    if (shown.dialog->m_strLog.find("abgeschlossen") == std::string::npos)
        state.SkipWithError("the extrapolation did not complete");
    shown.computedN = 0;
    figures["start " + std::to_string(state.range(0))] = Median(times);
}
BENCHMARK(ExtrapolateInDialog)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void ExtrapolateWithoutWindow(benchmark::State& state)
{
    const std::string base = OutputBase() + "_headless";
    const std::vector<double> times = TimeWithoutWindow(state, base, EngineCommand::Extrapolate);
    for (const char* suffix : {".txt", "_1.txt", "_2.txt", "_3.txt"})
        std::filesystem::remove(base + suffix);
    figures["start headless " + std::to_string(state.range(0))] = Median(times);
}
BENCHMARK(ExtrapolateWithoutWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void ComputeLargeOnce()
{
    if (shown.computedN != kLarge)
        shown.ClickBerechne(kLarge);
}

// "Draw" after a Compute at N = 10^6: the sketch operations and their painting.
void DrawInDialog(benchmark::State& state)
{
    ComputeLargeOnce();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        shown.Click(IDC_DRAW);
        QCoreApplication::processEvents();
        times.push_back(Ms(Clock::now() - start));
    }
    if (!shown.window->IsItemEnabled(IDC_DRAW))
        state.SkipWithError("Draw is disabled");
    figures["draw"] = Median(times);
}
BENCHMARK(DrawInDialog)->Unit(benchmark::kMillisecond)->UseRealTime();

void Wheel(QWidget* target, int delta)
{
    const QPointF at(50, 50);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void Key(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The answer to input after a Compute at N = 10^6, with the repaint it causes:
// a wheel step on the log, PageDown in the log, a keystroke in an edit field.
void AnswerToInput(benchmark::State& state)
{
    ComputeLargeOnce();
    LogView* log = shown.LogControl();
    auto* edit = qobject_cast<QLineEdit*>(shown.window->Control(IDC_Y0));
    const int kind = static_cast<int>(state.range(0));
    bool down = true;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (kind == 0) {
            Wheel(log->viewport(), down ? -120 : 120);
            shown.Settle();
        } else if (kind == 1) {
            Key(log, down ? Qt::Key_PageDown : Qt::Key_PageUp);
            shown.Settle();
        } else {
            if (down)
                Key(edit, Qt::Key_5, QStringLiteral("5"));
            else
                Key(edit, Qt::Key_Backspace);
            QCoreApplication::processEvents();
            shown.window->repaint();
        }
        times.push_back(Ms(Clock::now() - start));
        down = !down;
    }
    static const char* const kNames[] = {"wheel", "page down", "keystroke"};
    figures[kNames[kind]] = Median(times);
}
BENCHMARK(AnswerToInput)
    ->DenseRange(0, 2)
    ->ArgName("wheel_pagedown_keystroke")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first answers after a fresh Compute at N = 10^6, when nothing beyond the
// first shown has been wrapped yet; each measured once.
void FirstAnswers()
{
    shown.ClickBerechne(kLarge);
    LogView* log = shown.LogControl();
    const auto time = [](const char* name, const std::function<void()>& input) {
        const auto start = Clock::now();
        input();
        shown.Settle();
        figures[std::string("first ") + name] = Ms(Clock::now() - start);
    };
    time("wheel", [&] { Wheel(log->viewport(), -120); });
    time("page down", [&] { Key(log, Qt::Key_PageDown); });
    time("keystroke", [&] {
        auto* edit = qobject_cast<QLineEdit*>(shown.window->Control(IDC_Y0));
        Key(edit, Qt::Key_5, QStringLiteral("5"));
        Key(edit, Qt::Key_Backspace);
        shown.window->repaint();
    });
    time("drag to the end", [&] {
        QScrollBar* bar = log->verticalScrollBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(bar->maximum());
        bar->setSliderDown(false);
    });
    time("drag to the middle", [&] {
        QScrollBar* bar = log->verticalScrollBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(bar->maximum() / 2);
        bar->setSliderDown(false);
    });
    time("wheel up in the middle", [&] { Wheel(log->viewport(), 120); });
    time("Ctrl+Home", [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
        QApplication::sendEvent(log, &press);
    });
}

// Peak memory

double PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// In a fresh process: the peak resident memory of one Compute, in megabytes.
int PeakMemoryChild(const std::string& where, int n)
{
    if (where == "headless") {
        RunEngineCommand(EngineCommand::Compute, n, OutputBase() + "_peak");
        std::printf("%.1f\n", PeakMb());
        std::filesystem::remove(OutputBase() + "_peak.txt");
        return 0;
    }
    int argc = 1;
    char name[] = "dialog_benchmark";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QtDialogWindow window(SolverDialogTemplate());
    QtDialogServices services;
    CSolverDlg dialog(window, services);
    shown.window = &window;
    shown.dialog = &dialog;
    QTimer::singleShot(0, &window, [&] {
        shown.Settle();
        if (n > 0)
            shown.ClickBerechne(n);
        std::printf("%.1f\n", PeakMb());
        std::filesystem::remove(OutputBase() + ".txt");
        window.EndDialog(0);
    });
    window.RunModal(dialog);
    return 0;
}

double PeakMemoryOf(const std::string& where, int n)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return -1;
    std::string command = "'";
    command.append(self, static_cast<std::size_t>(length));
    command += "' --peak-memory ";
    command += where;
    command += ' ';
    command += std::to_string(n);
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double mb = -1;
    if (std::fscanf(child, "%lf", &mb) != 1)
        mb = -1;
    pclose(child);
    return mb;
}

// Summary

void Check(const char* what, double value, const char* unit, bool met, const std::string& target)
{
    std::printf("  %-52s %10.2f %-3s  %s (target %s)\n", what, value, unit, met ? "met   " : "MISSED", target.c_str());
}

void Summary()
{
    if (!figures.count("dialog " + std::to_string(kLarge)) || !figures.count("headless " + std::to_string(kLarge)) ||
        !figures.count("floor " + std::to_string(kLarge))) {
        std::printf("\nNo summary: it needs the floor and both Compute benchmarks at N = %d.\n", kLarge);
        return;
    }
    FirstAnswers();
    const double dialogPeak = PeakMemoryOf("dialog", kLarge);
    const double idlePeak = PeakMemoryOf("dialog", 0);
    const double headlessPeak = PeakMemoryOf("headless", kLarge);

    const std::size_t cpus = UsableThreadCount();
    std::printf("\nSummary (%zu processors usable by this process, %ld online; real time; the floor on %zu threads)\n",
                cpus, sysconf(_SC_NPROCESSORS_ONLN), floorCompute->Threads());
    std::printf("  %-10s %10s %12s %8s %13s %8s %10s %10s\n", "N", "floor ms", "dialog ms", "x floor", "headless ms",
                "x floor", "dialog/hl", "log share");
    for (int n = 1000; n <= kLarge; n *= 10) {
        const std::string key = std::to_string(n);
        const double floor = figures["floor " + key], dialog = figures["dialog " + key],
                     headless = figures["headless " + key];
        std::printf("  %-10d %10.1f %12.1f %8.2f %13.1f %8.2f %10.2f %9.1f%%\n", n, floor, dialog, dialog / floor,
                    headless, headless / floor, dialog / headless, 100 * figures["log share " + key]);
    }
    const std::string large = std::to_string(kLarge), tenth = std::to_string(kLarge / 10);
    const double ratio = figures["dialog " + large] / figures["headless " + large];
    const double share = figures["log share " + large];
    const double growth = figures["dialog " + large] / figures["dialog " + tenth];
    char text[64];
    const double overFloor = figures["dialog " + large] / figures["floor " + large];
    const double overFloorTarget = cpus <= 2 ? kTargetOverFloorFewCores : kTargetOverFloor;
    std::snprintf(text, sizeof(text), "<= %.1f", overFloorTarget);
    Check("Compute(10^6): dialog / floor", overFloor, "", overFloor <= overFloorTarget, text);
    Check("Compute(10^6): without a window / floor", figures["headless " + large] / figures["floor " + large], "",
          true, "none");
    std::snprintf(text, sizeof(text), "<= %.1f", kTargetDialogOverHeadless);
    Check("Compute(10^6): dialog / headless", ratio, "", ratio <= kTargetDialogOverHeadless, text);
    std::snprintf(text, sizeof(text), "< %.0f%%", 100 * kTargetLogShare);
    Check("Compute(10^6): log view share", 100 * share, "%", share < kTargetLogShare, text);
    std::snprintf(text, sizeof(text), "<= %.0f", kTargetGrowth);
    Check("dialog Compute(10^6) / Compute(10^5)", growth, "", growth <= kTargetGrowth, text);
    Check("headless Compute(10^6) / Compute(10^5)", figures["headless " + large] / figures["headless " + tenth], "",
          true, "none");
    const double startFloor = figures["floor 100000"] + figures["floor 200000"] + figures["floor 400000"];
    Check("Start at N = 10^5 in the dialog", figures["start 100000"], "ms", true, "none");
    Check("Start at N = 10^5 without a window", figures["start headless 100000"], "ms", true, "none");
    Check("floors of N = 10^5, 2*10^5 and 4*10^5", startFloor, "ms", true, "none");
    const double startOverFloor = figures["start 100000"] / startFloor;
    std::snprintf(text, sizeof(text), "<= %.1f", kTargetStartOverFloor);
    Check("Start at N = 10^5 in the dialog / floors", startOverFloor, "", startOverFloor <= kTargetStartOverFloor,
          text);
    Check("Draw at N = 10^6", figures["draw"], "ms", figures["draw"] < kTargetAnswerMs, "< 100 ms");
    for (const char* name : {"wheel", "page down", "keystroke"}) {
        Check((std::string(name) + " after Compute(10^6), mean").c_str(), figures[name], "ms",
              figures[name] < kTargetAnswerMs, "< 100 ms");
        Check((std::string(name) + " after Compute(10^6), first").c_str(), figures[std::string("first ") + name],
              "ms", figures[std::string("first ") + name] < kTargetAnswerMs, "< 100 ms");
    }
    for (const char* name : {"drag to the end", "drag to the middle", "wheel up in the middle", "Ctrl+Home"})
        Check((std::string(name) + " after Compute(10^6), first").c_str(), figures[std::string("first ") + name],
              "ms", figures[std::string("first ") + name] < kTargetAnswerMs, "< 100 ms");
    Check("peak memory, Compute(10^6) in the dialog", dialogPeak, "MB", dialogPeak > 0 && dialogPeak < kTargetPeakMb,
          "< 300 MB");
    Check("peak memory, the dialog without a Compute", idlePeak, "MB", true, "none");
    Check("peak memory, Compute(10^6) without a window", headlessPeak, "MB", true, "none");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--peak-memory") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return PeakMemoryChild(argv[2], std::atoi(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("usable_processors", std::to_string(UsableThreadCount()));
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    FloorCompute floor(UsableThreadCount());
    floorCompute = &floor;
    QtDialogWindow window(SolverDialogTemplate());
    QtDialogServices services;
    CSolverDlg dialog(window, services);
    shown.window = &window;
    shown.dialog = &dialog;
    QTimer::singleShot(0, &window, [&] {
        for (int i = 0; i < 100 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        benchmark::RunSpecifiedBenchmarks();
        Summary();
        window.EndDialog(0);
    });
    window.RunModal(dialog);
    std::filesystem::remove(OutputBase() + ".txt");
    for (const char* suffix : {"_1.txt", "_2.txt", "_3.txt"})
        std::filesystem::remove(OutputBase() + suffix);
    benchmark::Shutdown();
    return 0;
}
