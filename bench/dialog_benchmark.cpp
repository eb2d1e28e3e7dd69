// The real dialog on Qt's offscreen platform, measured beside the Compute without a
// window and beside two references in the same run: the floor (the same work with
// its phases one after another and the numbers formatted on every usable
// processor, see floor_compute.h) and the one-thread reference (the floor on one
// thread). "Berechne" at N = 10^3 ... 10^6 with the log view's share of it;
// Berechne at 10^6 and "Start" at 250000 each in one loop with the floors of their
// runs; the first Berechne after a change of N beside a repeated one; problem 1's
// equation typed into entry 6 beside the built-in, in the solver and in Berechne;
// "Draw", the answer to input after a large Compute, and the peak memory of a
// large Compute in a fresh process. Berechne at 10^6 is also held against the
// warm floor (numerics_floor.h: the Newton steps, the result pass and the file's
// bytes into the page cache, on kept arrays), and the first Berechne of a fresh
// window (a new process each) against its repeat. Every time is real
// (wall-clock) time. Ends with a summary that gives each figure, its target and
// whether it holds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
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
#include <ctime>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "bench_support.h"
#include "entry_texts.h"
#include "equation_formulas.h"
#include "floor_compute.h"
#include "numerics_floor.h"
#include "engine_command.h"
#include "log_view.h"
#include "qt_dialog_window.h"
#include "typed_equation.h"
#include "usable_threads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLarge = 1000000;
constexpr int kStartN = 250000;  // Start runs N, 2N and 4N
constexpr int kOtherN = 500000;  // the N that Berechne changes to and back from 10^6

// Berechne(10^6) in the dialog over the floor: the formatting overlapping the
// numerics should take it well below the floor, whose phases run one after
// another; on two processors or fewer there is less to overlap with.
constexpr double kTargetOverFloor = 0.7, kTargetOverFloorFewCores = 0.8;
constexpr double kTargetStartOverFloors = 1.1;     // Start(N) over the floors of N, 2N and 4N
constexpr double kTargetNewNOverRepeated = 1.2;    // the first Berechne at another N over a repeated one
constexpr double kTargetTypedOverBuiltIn = 1.3;    // per point and Newton step
constexpr double kTargetTypedBerechne = 1.05;      // a whole Berechne at 10^6, typed over built in
// Berechne(10^6) over the warm floor, on every usable processor and on two or fewer.
constexpr double kTargetOverWarmFloor = 1.1, kTargetOverWarmFloorFewCores = 1.2;
constexpr double kTargetFirstOverRepeat = 1.25;    // the first Berechne of a fresh window over its repeat
constexpr int kFreshWindows = 5;                   // fresh processes for that figure
constexpr double kTargetPeakMb = 250;
constexpr double kTargetDialogOverHeadless = 1.5;
constexpr double kTargetLogShare = 0.2;
constexpr double kTargetGrowth = 12;  // Compute(10^6) / Compute(10^5)
constexpr double kTargetAnswerMs = 100;

// Problem 1 and its equation as a user types it into entry 6.
constexpr const char* kTypedEquation = "(32 + 2x³ - y*y') / 8";
constexpr const char* kTypedExact = "x² + 16/x";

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
    // The number of the last Newton step in the log.
    std::string LastStep() const
    {
        const std::string& log = dialog->m_strLog;
        const std::string marker = "Iterationsschritt: ";
        const std::size_t at = log.rfind(marker);
        return at == std::string::npos ? std::string() : log.substr(at + marker.size(), log.find('\r', at) - at - marker.size());
    }
    // Chooses entry `problem` (1 to 6) in the list, as a click would.
    void ShowProblem(int problem)
    {
        qobject_cast<QListWidget*>(window->Control(IDC_PROBLEM_LIST))->setCurrentRow(problem - 1);
        Settle();
        computedN = 0;
    }
    // Entry 6 with problem 1's equation, exact solution and fields typed in.
    void ShowProblemOneTyped()
    {
        ShowProblem(kOwnEquationProblem);
        const EntryTexts one = DefaultEntryTexts(1);
        const std::pair<int, std::string> fields[] = {
            {IDC_DGL, kTypedEquation}, {IDC_EXACT, kTypedExact}, {IDC_X0, one.x0},   {IDC_XN, one.xn},
            {IDC_Y0, one.y0},          {IDC_YN, one.yn},         {IDC_TOL, one.tol}, {IDC_ITMAX, one.itmax},
        };
        for (const auto& [id, text] : fields)
            window->SetItemText(id, text);
    }
};
Screen shown;

// Milliseconds (the median of the iterations, robust against other load on the
// machine) and the log view's share, by figure.
std::map<std::string, double> figures;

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

double TimedMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return Ms(Clock::now() - start);
}

// The minor page faults of the process so far: fresh pages a run touches.
double PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// CPU time of the calling thread so far, in ms: what the main thread itself spends.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

FloorCompute* serialFloor = nullptr;  // made in main, on one thread
NumericsFloor warmFloor;               // its arrays kept from one run to the next

// The warm floor of Berechne at n with a result file as long as the dialog's last.
double WarmFloorMs(int n)
{
    const std::string path = OutputBase() + "_warm_floor.txt";
    std::error_code error;
    const auto bytes = std::filesystem::file_size(OutputBase() + ".txt", error);
    const double ms = TimedMs([&] { warmFloor.Run(n, error ? 0 : static_cast<std::size_t>(bytes), path); });
    std::filesystem::remove(path);
    return ms;
}

// The floors of Ns, each on every usable processor and on one thread, in ms.
std::pair<double, double> FloorsOf(std::initializer_list<int> ns)
{
    const std::string path = OutputBase() + "_floor.txt";
    double all = 0, one = 0;
    for (const int n : ns) {
        all += TimedMs([&] { floorCompute->Run(n, path); });
        one += TimedMs([&] { serialFloor->Run(n, path); });
    }
    std::filesystem::remove(path);
    return {all, one};
}

// Berechne at N in the dialog, a repeated one, and in the same loop the floor and
// the one-thread reference of the same N, so that all three see the same load.
void BerechneBesideFloors(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    if (shown.computedN != n)
        shown.ClickBerechne(n);
    std::vector<double> floors, serials, warms, dialogs, faults, mainCpu;
    for (auto _ : state) {
        const auto [all, one] = FloorsOf({n});
        floors.push_back(all);
        serials.push_back(one);
        warms.push_back(WarmFloorMs(n));
        const double before = PageFaults(), cpuBefore = ThreadCpuMs();
        dialogs.push_back(TimedMs([&] { shown.ClickBerechne(n); }));
        mainCpu.push_back(ThreadCpuMs() - cpuBefore);
        faults.push_back(PageFaults() - before);
    }
    if (!shown.Computed())
        state.SkipWithError("the Compute wrote no file");
    const std::string key = std::to_string(n);
    figures["beside floor " + key] = Median(floors);
    figures["beside serial " + key] = Median(serials);
    figures["beside warm floor " + key] = Median(warms);
    state.counters["warm_floor_ms"] = Median(warms);
    figures["beside dialog " + key] = Median(dialogs);
    figures["main thread " + key] = Median(mainCpu);
    state.counters["floor_ms"] = Median(floors);
    state.counters["one_thread_ms"] = Median(serials);
    state.counters["dialog_ms"] = Median(dialogs);
    state.counters["main_thread_cpu_ms"] = Median(mainCpu);
    state.counters["page_faults"] = Median(faults);
}
BENCHMARK(BerechneBesideFloors)->Arg(kLarge)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Start" (three runs on N, 2N and 4N steps and the extrapolation files) in the
// dialog, repeated, beside the floors of its three runs in the same loop.
void StartBesideFloors(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    shown.window->SetItemText(IDC_OUTPUT, OutputBase());
    shown.window->SetItemText(IDC_N, std::to_string(n));
    shown.Click(IDC_START);
    shown.Settle();
    std::vector<double> floors, serials, starts, faults;
    for (auto _ : state) {
        // A run on k steps has k - 1 interior points.
        const auto [all, one] = FloorsOf({n - 1, 2 * n - 1, 4 * n - 1});
        floors.push_back(all);
        serials.push_back(one);
        const double before = PageFaults();
        starts.push_back(TimedMs([&] {
            shown.Click(IDC_START);
            shown.Settle();
        }));
        faults.push_back(PageFaults() - before);
    }
    if (shown.dialog->m_strLog.find("abgeschlossen") == std::string::npos)
        state.SkipWithError("the extrapolation did not complete");
    shown.computedN = 0;
    figures["start floors"] = Median(floors);
    figures["start serials"] = Median(serials);
    figures["start dialog"] = Median(starts);
    figures["start faults"] = Median(faults);
    state.counters["floors_ms"] = Median(floors);
    state.counters["one_thread_ms"] = Median(serials);
    state.counters["start_ms"] = Median(starts);
    state.counters["page_faults"] = Median(faults);
}
BENCHMARK(StartBesideFloors)->Arg(kStartN)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first Berechne after a change of N beside a repeated one, in one loop:
// 10^6 -> 500000 (new), 500000 (repeated), -> 10^6 (new), 10^6 (repeated).
void BerechneAtNewN(benchmark::State& state)
{
    if (shown.computedN != kLarge)
        shown.ClickBerechne(kLarge);
    std::map<std::string, std::vector<double>> times, faults;
    const auto measure = [&](const std::string& name, int n) {
        const double before = PageFaults();
        times[name].push_back(TimedMs([&] { shown.ClickBerechne(n); }));
        faults[name].push_back(PageFaults() - before);
    };
    for (auto _ : state) {
        measure("down new", kOtherN);
        measure("down repeated", kOtherN);
        measure("up new", kLarge);
        measure("up repeated", kLarge);
    }
    if (!shown.Computed())
        state.SkipWithError("the Compute wrote no file");
    for (const auto& [name, values] : times) {
        figures["new N " + name] = Median(values);
        figures["new N faults " + name] = Median(faults[name]);
        std::string counter = name;
        std::replace(counter.begin(), counter.end(), ' ', '_');
        state.counters[counter + "_ms"] = Median(values);
    }
}
BENCHMARK(BerechneAtNewN)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Problem 1 built in and typed into entry 6: four Newton steps of each solver,
// alternating in one loop, so that both see the same load of the machine; the
// typed rows are evaluated in bulk on the program's pool before each sweep.
void TypedSolverBesideBuiltIn(benchmark::State& state)
{
    const auto typed = formulas::CompileTypedEquation(kTypedEquation, kTypedExact);
    if (!typed.formulas) {
        state.SkipWithError("equation refused");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const BoundaryValueProblem builtIn{1, n, 1, 17, 3, 14.333333333333334};
    BoundaryValueProblem own = builtIn;
    own.problem = kOwnEquationProblem;
    own.formulas = typed.formulas.get();
    FiniteDifferenceNewton solvers[2];
    double seconds[2] = {0.0, 0.0};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            solvers[k].Initialise(k == 0 ? builtIn : own);
            const auto start = Clock::now();
            for (int step = 0; step < 4; ++step)
                benchmark::DoNotOptimize(solvers[k].Iterate());
            seconds[k] += std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    const double pointSteps = static_cast<double>(state.iterations()) * 4 * n;
    figures["typed solver ns"] = seconds[1] / pointSteps * 1e9;
    figures["built-in solver ns"] = seconds[0] / pointSteps * 1e9;
    state.counters["builtin_ns"] = seconds[0] / pointSteps * 1e9;
    state.counters["typed_ns"] = seconds[1] / pointSteps * 1e9;
    state.counters["ratio"] = seconds[1] / seconds[0];
}
BENCHMARK(TypedSolverBesideBuiltIn)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Berechne at N in the dialog with problem 1 chosen and with its equation typed
// into entry 6, alternating in one loop; each choice of the entry is untimed.
void TypedBerechneBesideBuiltIn(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> builtIns, typeds;
    std::string builtInSteps, typedSteps;
    bool typedWritten = true;
    for (auto _ : state) {
        state.PauseTiming();
        shown.ShowProblem(1);
        state.ResumeTiming();
        builtIns.push_back(TimedMs([&] { shown.ClickBerechne(n); }));
        state.PauseTiming();
        builtInSteps = shown.LastStep();
        shown.ShowProblemOneTyped();
        const bool typedShown = shown.window->ListSelection(IDC_PROBLEM_LIST) == kOwnEquationProblem - 1 &&
                                shown.window->ItemText(IDC_DGL) == kTypedEquation;
        state.ResumeTiming();
        typeds.push_back(TimedMs([&] { shown.ClickBerechne(n); }));
        typedWritten = typedWritten && typedShown && shown.Computed();
        typedSteps = shown.LastStep();
    }
    shown.ShowProblem(1);
    if (!typedWritten)
        state.SkipWithError("the typed Compute did not run on entry 6 or wrote no file");
    else if (typedSteps != builtInSteps)
        state.SkipWithError("typed and built-in took different Newton steps");
    figures["typed berechne"] = Median(typeds);
    figures["built-in berechne"] = Median(builtIns);
    state.counters["builtin_ms"] = Median(builtIns);
    state.counters["typed_ms"] = Median(typeds);
}
BENCHMARK(TypedBerechneBesideBuiltIn)->Arg(kLarge)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void ExtrapolateWithoutWindow(benchmark::State& state)
{
    const std::string base = OutputBase() + "_headless";
    const std::vector<double> times = TimeWithoutWindow(state, base, EngineCommand::Extrapolate);
    for (const char* suffix : {".txt", "_1.txt", "_2.txt", "_3.txt"})
        std::filesystem::remove(base + suffix);
    figures["start headless"] = Median(times);
}
BENCHMARK(ExtrapolateWithoutWindow)->Arg(kStartN)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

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

// Memory

constexpr int kIdleSeconds = 35;  // longer than the dialog keeps a run's room when idle

double PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double ResidentMb()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
}

// In a fresh process: a new dialog on screen, and `work` once its event loop runs
// (work ends the dialog).
int InFreshWindow(const std::function<void(QtDialogWindow&)>& work)
{
    int argc = 1;
    char name[] = "dialog_benchmark";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QtDialogWindow window(SolverDialogTemplate());
    QtDialogServices services;
    CSolverDlg dialog(window, services);
    shown.window = &window;
    shown.dialog = &dialog;
    QTimer::singleShot(0, &window, [&] { work(window); });
    window.RunModal(dialog);
    return 0;
}

// In a fresh process: "headless" and "dialog" print the peak resident memory of
// one Compute at n (none for 0), in megabytes; "idle" prints the resident memory
// right after a Compute in the dialog and again after kIdleSeconds of idle dialog.
int MemoryChild(const std::string& where, int n)
{
    if (where == "headless") {
        RunEngineCommand(EngineCommand::Compute, n, OutputBase() + "_peak");
        std::printf("%.1f\n", PeakMb());
        std::filesystem::remove(OutputBase() + "_peak.txt");
        return 0;
    }
    return InFreshWindow([&](QtDialogWindow& window) {
        shown.Settle();
        if (n > 0)
            shown.ClickBerechne(n);
        std::filesystem::remove(OutputBase() + ".txt");
        if (where != "idle") {
            std::printf("%.1f\n", PeakMb());
            window.EndDialog(0);
            return;
        }
        std::printf("%.1f\n", ResidentMb());
        std::fflush(stdout);
        QTimer::singleShot(kIdleSeconds * 1000, &window, [&window] {
            std::printf("%.1f\n", ResidentMb());
            window.EndDialog(0);
        });
    });
}

// In a fresh process: the first Berechne at n of a new window and its repeat, in
// ms, one a line.
int FreshWindowChild(int n)
{
    return InFreshWindow([n](QtDialogWindow& window) {
        for (int i = 0; i < 100 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const double first = TimedMs([&] { shown.ClickBerechne(n); });
        const double repeat = TimedMs([&] { shown.ClickBerechne(n); });
        std::printf("%.3f\n%.3f\n", shown.Computed() ? first : -1.0, repeat);
        std::filesystem::remove(OutputBase() + ".txt");
        window.EndDialog(0);
    });
}

// This program again with --memory where n; its output is read from the result.
FILE* StartMemoryChild(const std::string& where, int n)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return nullptr;
    std::string command = "'";
    command.append(self, static_cast<std::size_t>(length));
    command += "' --memory " + where + ' ' + std::to_string(n);
    return popen(command.c_str(), "r");
}

// The next figure the child prints, or -1.
double ReadMb(FILE* child)
{
    double mb = -1;
    if (!child || std::fscanf(child, "%lf", &mb) != 1)
        return -1;
    return mb;
}

double PeakMemoryOf(const std::string& where, int n)
{
    FILE* child = StartMemoryChild(where, n);
    const double mb = ReadMb(child);
    if (child)
        pclose(child);
    return mb;
}

// Summary

// A figure by key, or nothing when its benchmark did not run (a filter).
std::optional<double> Figure(const std::string& key)
{
    const auto found = figures.find(key);
    return found == figures.end() ? std::nullopt : std::optional<double>(found->second);
}

std::string Target(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// One line: the figure, and against its target whether it holds ("" for none).
void Check(const std::string& what, std::optional<double> value, const char* unit, const std::string& target = "",
           const std::function<bool(double)>& holds = {})
{
    if (!value) {
        std::printf("  %-58s %10s %-3s  (not measured)\n", what.c_str(), "-", unit);
        return;
    }
    const char* verdict = !holds ? "      " : holds(*value) ? "met   " : "MISSED";
    std::printf("  %-58s %10.2f %-3s  %s%s%s%s\n", what.c_str(), *value, unit, verdict, target.empty() ? "" : " (target ",
                target.c_str(), target.empty() ? "" : ")");
}

std::optional<double> Ratio(std::optional<double> over, std::optional<double> under)
{
    if (!over || !under || *under <= 0)
        return std::nullopt;
    return *over / *under;
}

bool AtMost(double value, double bound) { return value <= bound; }

void SpeedTable(std::size_t cpus)
{
    const std::string large = std::to_string(kLarge);
    std::printf("\nSpeed (each ratio from one loop that measures both sides):\n");
    const auto dialog = Figure("beside dialog " + large);
    const auto floor = Figure("beside floor " + large), serial = Figure("beside serial " + large);
    Check("floor of Berechne(10^6)", floor, "ms");
    Check("one-thread reference of Berechne(10^6)", serial, "ms");
    Check("Berechne(10^6) in the dialog", dialog, "ms");
    Check("  CPU time of the main thread in it", Figure("main thread " + large), "ms");
    const double overFloor = cpus <= 2 ? kTargetOverFloorFewCores : kTargetOverFloor;
    Check("Berechne(10^6) in the dialog / floor", Ratio(dialog, floor), "", Target("<= %.1f", overFloor),
          [&](double v) { return AtMost(v, overFloor); });
    Check("Berechne(10^6) in the dialog / one-thread reference", Ratio(dialog, serial), "");
    const auto warm = Figure("beside warm floor " + large);
    const double overWarm = cpus <= 2 ? kTargetOverWarmFloorFewCores : kTargetOverWarmFloor;
    Check("warm floor of Berechne(10^6)", warm, "ms");
    Check("Berechne(10^6) in the dialog / warm floor", Ratio(dialog, warm), "", Target("<= %.2f", overWarm),
          [&](double v) { return AtMost(v, overWarm); });
    Check("first Berechne(10^6) of a fresh window", Figure("fresh window first"), "ms");
    Check("  its repeat in the same window", Figure("fresh window repeat"), "ms");
    Check("first Berechne of a fresh window / its repeat", Figure("fresh window ratio"), "",
          Target("<= %.2f", kTargetFirstOverRepeat), [](double v) { return AtMost(v, kTargetFirstOverRepeat); });

    Check("floors of its runs (250000, 500000 and 10^6 steps)", Figure("start floors"), "ms");
    Check("one-thread references of the same", Figure("start serials"), "ms");
    Check("Start at N = 250000 in the dialog", Figure("start dialog"), "ms");
    Check("  page faults of a repeated Start", Figure("start faults"), "");
    Check("Start at N = 250000 without a window", Figure("start headless"), "ms");
    Check("Start(250000) in the dialog / floors of its runs", Ratio(Figure("start dialog"), Figure("start floors")), "",
          Target("<= %.1f", kTargetStartOverFloors), [](double v) { return AtMost(v, kTargetStartOverFloors); });
    Check("Start(250000) in the dialog / one-thread references", Ratio(Figure("start dialog"), Figure("start serials")),
          "");

    for (const auto& [direction, n] : {std::pair<std::string, int>{"up", kLarge}, {"down", kOtherN}}) {
        const std::string at = " at " + std::to_string(n) + (direction == "up" ? " after 500000" : " after 10^6");
        Check("Berechne" + at, Figure("new N " + direction + " new"), "ms");
        Check("Berechne at " + std::to_string(n) + " repeated", Figure("new N " + direction + " repeated"), "ms");
        Check("first Berechne" + at + " / repeated",
              Ratio(Figure("new N " + direction + " new"), Figure("new N " + direction + " repeated")), "",
              Target("<= %.1f", kTargetNewNOverRepeated), [](double v) { return AtMost(v, kTargetNewNOverRepeated); });
        Check("  page faults of the first", Figure("new N faults " + direction + " new"), "");
        Check("  page faults of the repeated one", Figure("new N faults " + direction + " repeated"), "");
    }

    Check("solver, problem 1 built in, ns per point and step", Figure("built-in solver ns"), "ns");
    Check("solver, problem 1 typed as entry 6, ns per point and step", Figure("typed solver ns"), "ns");
    Check("typed / built-in per point and step",
          Ratio(Figure("typed solver ns"), Figure("built-in solver ns")), "", Target("<= %.1f", kTargetTypedOverBuiltIn),
          [](double v) { return AtMost(v, kTargetTypedOverBuiltIn); });
    Check("Berechne(10^6) in the dialog, typed / built-in",
          Ratio(Figure("typed berechne"), Figure("built-in berechne")), "", Target("<= %.2f", kTargetTypedBerechne),
          [](double v) { return AtMost(v, kTargetTypedBerechne); });
}

void Summary()
{
    const std::string large = std::to_string(kLarge), tenth = std::to_string(kLarge / 10);
    const bool ranSizes =
        figures.count("dialog " + large) && figures.count("headless " + large) && figures.count("floor " + large);
    // The idle child waits while the first answers and the peaks are measured.
    FILE* idleChild = StartMemoryChild("idle", kLarge);
    const double afterCompute = ReadMb(idleChild);
    const bool ranAnswers = figures.count("wheel") > 0;
    if (ranAnswers)
        FirstAnswers();
    // The first Berechne of a fresh window and its repeat, kFreshWindows processes.
    if (ranSizes || figures.count("beside dialog " + large)) {
        std::vector<double> firsts, repeats, ratios;
        for (int k = 0; k < kFreshWindows; ++k) {
            FILE* child = StartMemoryChild("first", kLarge);
            const double first = ReadMb(child), repeat = ReadMb(child);
            if (child)
                pclose(child);
            if (first > 0 && repeat > 0) {
                firsts.push_back(first);
                repeats.push_back(repeat);
                ratios.push_back(first / repeat);
            }
        }
        if (!ratios.empty()) {
            figures["fresh window first"] = Median(firsts);
            figures["fresh window repeat"] = Median(repeats);
            figures["fresh window ratio"] = Median(ratios);
        }
    }
    const double dialogPeak = PeakMemoryOf("dialog", kLarge);
    const double idlePeak = PeakMemoryOf("dialog", 0);
    const double headlessPeak = PeakMemoryOf("headless", kLarge);
    const double afterIdle = ReadMb(idleChild);
    if (idleChild)
        pclose(idleChild);

    const std::size_t cpus = UsableThreadCount();
    double load[3] = {-1, -1, -1};
    getloadavg(load, 3);
    std::printf("\nSummary (%zu processors usable by this process, %ld online; real time; the floor on %zu threads; "
                "load average %.2f %.2f %.2f)\n",
                cpus, sysconf(_SC_NPROCESSORS_ONLN), floorCompute->Threads(), load[0], load[1], load[2]);
    if (ranSizes) {
        std::printf("  %-10s %10s %12s %8s %13s %8s %10s %10s\n", "N", "floor ms", "dialog ms", "x floor",
                    "headless ms", "x floor", "dialog/hl", "log share");
        for (int n = 1000; n <= kLarge; n *= 10) {
            const std::string key = std::to_string(n);
            const double floor = figures["floor " + key], dialog = figures["dialog " + key],
                         headless = figures["headless " + key];
            std::printf("  %-10d %10.1f %12.1f %8.2f %13.1f %8.2f %10.2f %9.1f%%\n", n, floor, dialog, dialog / floor,
                        headless, headless / floor, dialog / headless, 100 * figures["log share " + key]);
        }
    }
    SpeedTable(cpus);

    std::printf("\nThe dialog:\n");
    Check("Compute(10^6): dialog / headless", Ratio(Figure("dialog " + large), Figure("headless " + large)), "",
          Target("<= %.1f", kTargetDialogOverHeadless), [](double v) { return AtMost(v, kTargetDialogOverHeadless); });
    const auto share = Figure("log share " + large);
    Check("Compute(10^6): log view share", share ? std::optional<double>(100 * *share) : std::nullopt, "%",
          Target("< %.0f%%", 100 * kTargetLogShare), [](double v) { return v < 100 * kTargetLogShare; });
    Check("dialog Compute(10^6) / Compute(10^5)", Ratio(Figure("dialog " + large), Figure("dialog " + tenth)), "",
          Target("<= %.0f", kTargetGrowth), [](double v) { return AtMost(v, kTargetGrowth); });
    const std::string answerTarget = Target("< %.0f ms", kTargetAnswerMs);
    const auto answers = [](double v) { return v < kTargetAnswerMs; };
    Check("Draw at N = 10^6", Figure("draw"), "ms", answerTarget, answers);
    for (const char* name : {"wheel", "page down", "keystroke"}) {
        Check(std::string(name) + " after Compute(10^6), mean", Figure(name), "ms", answerTarget, answers);
        Check(std::string(name) + " after Compute(10^6), first", Figure(std::string("first ") + name), "ms",
              answerTarget, answers);
    }
    for (const char* name : {"drag to the end", "drag to the middle", "wheel up in the middle", "Ctrl+Home"})
        Check(std::string(name) + " after Compute(10^6), first", Figure(std::string("first ") + name), "ms",
              answerTarget, answers);

    std::printf("\nMemory (each in a fresh process):\n");
    const auto measured = [](double mb) { return mb > 0 ? std::optional<double>(mb) : std::nullopt; };
    Check("peak memory, Compute(10^6) in the dialog", measured(dialogPeak), "MB", Target("< %.0f MB", kTargetPeakMb),
          [](double v) { return v < kTargetPeakMb; });
    Check("peak memory, the dialog without a Compute", measured(idlePeak), "MB");
    Check("peak memory, Compute(10^6) without a window", measured(headlessPeak), "MB");
    Check("resident memory, the dialog right after Compute(10^6)", measured(afterCompute), "MB");
    Check("resident memory, the same dialog " + std::to_string(kIdleSeconds) + " s later, idle", measured(afterIdle),
          "MB");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--memory") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::string(argv[2]) == "first" ? FreshWindowChild(std::atoi(argv[3]))
                                               : MemoryChild(argv[2], std::atoi(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("usable_processors", std::to_string(UsableThreadCount()));
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    FloorCompute floor(UsableThreadCount()), oneThread(1);
    floorCompute = &floor;
    serialFloor = &oneThread;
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
