#include "solver_dlg.h"

#include "system_texts.h"

#include <algorithm>
#include <new>
#include <utility>
#include <variant>

#include "own_problem_template.h"
#include "sketch_geometry.h"
#include "solver_dialog_template.h"
#include "accuracy_texts.h"
#include "command_texts.h"
#include "entry_texts.h"
#include "exercise_texts.h"
#include "link_target.h"
#include "number_format.h"
#include "problem_catalogue.h"
#include "problem_entries.h"
#include "result_files.h"
#include "text_conversion.h"
#include "number_field.h"
#include "typed_equation.h"

namespace {
// The command table: which handler a control's notification runs.
struct CommandEntry {
    int id;
    Notification notification;
    void (CSolverDlg::*handler)();
};

const CommandEntry kCommandTable[] = {
    {IDC_COMPUTE, Notification::Clicked, &CSolverDlg::OnCompute},
    {IDC_DRAW, Notification::Clicked, &CSolverDlg::OnDrawSketch},
    {IDC_PROBLEM_LIST, Notification::SelectionChanged, &CSolverDlg::OnSelectProblem},
    {IDC_OPEN_PICTURE, Notification::Clicked, &CSolverDlg::OnOpenResult},
    {IDC_START, Notification::Clicked, &CSolverDlg::OnExtrapolate},
    {IDC_GNUPLOT, Notification::Clicked, &CSolverDlg::OnWritePlotScript},
    {IDC_ANALYSIS, Notification::Clicked, &CSolverDlg::OnAnalysis},
    {IDC_ACCURACY_RUN, Notification::Clicked, &CSolverDlg::OnAccuracy},
    {ID_EXERCISE_OPEN, Notification::Clicked, &CSolverDlg::OnOpenExercise},
    {ID_EXERCISE_SAVE, Notification::Clicked, &CSolverDlg::OnSaveExercise},
    {IDC_OWN_PROBLEM, Notification::Clicked, &CSolverDlg::OnOwnProblem},
};

// Blank: the setting is not used.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// What the window shows when the dialog is gone.
const std::string kNoLog;

// The series of no run.
const std::vector<ResultPoint> kNoSketch;

}  // namespace

CSolverDlg::CSolverDlg(DialogWindow& window, DialogServices& services)
    : m_engine(services, services), m_strLog(m_engine.Log()), m_ownEquation(DefaultEntryTexts(kOwnEquationProblem)),
      m_window(window), m_services(services)
{
    // An opener that fails after the click is reported when it ends.
    m_services.ReportLateOpenFailuresTo(
        [this](const std::string& path) { m_window.ShowMessage(ResultFileNotOpenedMessage(path)); });
}

// The window shows the engine's log in place; it must not outlive it there. Nor
// may the opener report to a dialog that is gone.
CSolverDlg::~CSolverDlg()
{
    m_services.SetAlarm(0, {});
    m_services.ReportLateOpenFailuresTo({});
    m_window.ReplaceLog(kNoLog);
}

void CSolverDlg::DoDataExchange(bool saveAndValidate)
{
    struct Binding {
        int id;
        std::string CSolverDlg::*field;
    };
    static const Binding kBindings[] = {
        {IDC_DGL, &CSolverDlg::m_strDgl},       {IDC_EXACT, &CSolverDlg::m_strExact},
        {IDC_N, &CSolverDlg::m_strN},           {IDC_TOL, &CSolverDlg::m_strTol},
        {IDC_X0, &CSolverDlg::m_strX0},         {IDC_XN, &CSolverDlg::m_strXn},
        {IDC_Y0, &CSolverDlg::m_strY0},         {IDC_YN, &CSolverDlg::m_strYn},
        {IDC_OUTPUT, &CSolverDlg::m_strOutput}, {IDC_ITMAX, &CSolverDlg::m_strItmax},
        {IDC_KOMMA, &CSolverDlg::m_strKomma},   {IDC_TOL_EXPONENT, &CSolverDlg::m_strTolExp},
        {IDC_ACCURACY, &CSolverDlg::m_strAccuracy},
    };
    for (const Binding& binding : kBindings) {
        if (saveAndValidate)
            this->*binding.field = m_window.ItemText(binding.id);
        else
            m_window.SetItemText(binding.id, this->*binding.field);
    }
    ExchangeOwnProblemFields(saveAndValidate);
}

void CSolverDlg::ExchangeOwnProblemFields(bool saveAndValidate)
{
    if (!m_ownProblemView)
        return;
    DialogWindow& window = m_ownProblemView->Controls();
    const std::pair<int, std::string CSolverDlg::*> bindings[] = {
        {IDC_START_APPROXIMATION, &CSolverDlg::m_strStartApproximation},
        {IDC_PARAMETER, &CSolverDlg::m_strParameter},
        {IDC_CONTINUATION, &CSolverDlg::m_strContinuation},
        {IDC_LEFT_CONDITION, &CSolverDlg::m_strLeft},
        {IDC_RIGHT_CONDITION, &CSolverDlg::m_strRight},
        {IDC_EIGENVALUE, &CSolverDlg::m_strEigenvalue},
    };
    for (const auto& [id, field] : bindings) {
        if (saveAndValidate)
            this->*field = window.ItemText(id);
        else
            window.SetItemText(id, this->*field);
    }
    // Abzweigen as the check box shows it: "ja" when checked; unchecked keeps an
    // opened file's "nein", else the key stays empty.
    const bool branchSwitch = ReadBranchSwitch(m_strBranchSwitch).value_or(false);
    if (saveAndValidate) {
        m_bContinueFromLast = window.IsItemChecked(IDC_CONTINUE_FROM_LAST);
        if (window.IsItemChecked(IDC_BRANCH_SWITCH))
            m_strBranchSwitch = "ja";
        else if (branchSwitch)
            m_strBranchSwitch.clear();
    } else {
        window.CheckItem(IDC_CONTINUE_FROM_LAST, m_bContinueFromLast);
        window.CheckItem(IDC_BRANCH_SWITCH, branchSwitch);
    }
}

void CSolverDlg::AttachOwnProblemView(OwnProblemView* view)
{
    m_ownProblemView = view;
    ExchangeOwnProblemFields(false);
}

void CSolverDlg::OnOwnProblem()
{
    if (!m_ownProblemView)
        return;
    m_ownProblemView->Open(m_ownProblemEvents);
}

// The fields are read as the user leaves them: on closing, on the check box and
// on typing a condition, which changes the line under the dialog's list at once.
void CSolverDlg::OwnProblemEvents::OnCommand(int id, Notification notification)
{
    dialog_.ExchangeOwnProblemFields(true);
    if (id == IDC_OWN_CLOSE && notification == Notification::Clicked)
        dialog_.m_ownProblemView->Controls().EndDialog(IDC_OWN_CLOSE);
    else if (id == IDC_CONTINUATION_RUN && notification == Notification::Clicked)
        dialog_.OnContinuation();
    else if (id == IDC_EIGENVALUE_RUN && notification == Notification::Clicked)
        dialog_.OnEigenvalue();
    else if ((id == IDC_LEFT_CONDITION || id == IDC_RIGHT_CONDITION) && notification == Notification::Edited)
        dialog_.ShowReplacedFields();
}

void CSolverDlg::ShowReplacedFields()
{
    const std::string hint = SelectedProblem() == kOwnEquationProblem
                                 ? ReplacedBoundaryFieldsHint(!IsBlank(m_strLeft), !IsBlank(m_strRight))
                                 : std::string();
    const ControlTemplate* line = nullptr;
    for (const ControlTemplate& control : SolverDialogTemplate().controls)
        if (control.id == IDC_OWN_HINT)
            line = &control;
    m_window.SetItemText(IDC_OWN_HINT, hint.empty() && line ? line->caption : hint);
}

bool CSolverDlg::UpdateData(bool saveAndValidate)
{
    DoDataExchange(saveAndValidate);
    return true;
}

RunSettingsReading CSolverDlg::ReadFields()
{
    UpdateData(true);
    RunSettingsReading reading = ReadRunSettings(
        SelectedProblem(), {m_strN, m_strTol, m_strX0, m_strXn, m_strY0, m_strYn, m_strItmax, m_strKomma, m_strOutput});
    reading.settings.outputFolder = m_strOutputFolder;
    reading.settings.exerciseFile = m_strExerciseFile;
    return reading;
}

bool CSolverDlg::ReadSettings(RunSettings& settings)
{
    RunSettingsReading reading = ReadFields();
    if (reading.refusal) {
        m_window.ShowMessage(FieldRefusalMessage(*reading.refusal));
        return false;
    }
    settings = std::move(reading.settings);
    return true;
}

int CSolverDlg::TypedN() const
{
    const auto n = formulas::ReadWholeNumberField(NumberField::N, m_strN);
    return std::holds_alternative<int>(n) ? std::get<int>(n) : 0;
}

namespace {
// The label beside TOL: the exponent of the tolerance as the field reads it (a
// text that cannot be read shows as strtod reads its beginning).
std::string ToleranceLabelOf(const std::string& tol)
{
    const auto value = formulas::ReadNumberField(NumberField::Tol, tol);
    return ToleranceExponentLabel(std::holds_alternative<double>(value) ? std::get<double>(value) : ReadDouble(tol));
}
}  // namespace

int CSolverDlg::SelectedProblem() const { return m_window.ListSelection(IDC_PROBLEM_LIST) + 1; }

bool CSolverDlg::ReadFormulas(RunSettings& settings)
{
    if (settings.problem != kOwnEquationProblem)
        return true;
    // The parameter's form first: a formula that uses its name would be refused
    // for a name it does not know.
    if (const std::optional<std::string> refusal = ParameterFormRefusal(m_strParameter)) {
        m_window.ShowMessage(*refusal);
        return false;
    }
    const formulas::TypedEquationResult equation =
        formulas::CompileTypedEquation(TypedEquationTextsOf(CurrentExercise(), m_strDgl, m_strExact));
    if (!equation.formulas) {
        m_window.ShowMessage(TypedEquationRefusalMessage(equation));
        return false;
    }
    settings.formulas = equation.formulas;
    return true;
}

// What the controls of the own equation hold now, typed or not yet read.
void CSolverDlg::KeepOwnEquationTexts()
{
    OwnEquationTexts& own = m_ownEquation;
    const std::pair<int, std::string*> fields[] = {
        {IDC_DGL, &own.dgl}, {IDC_EXACT, &own.exact}, {IDC_N, &own.n},   {IDC_TOL, &own.tol},       {IDC_X0, &own.x0},
        {IDC_XN, &own.xn},   {IDC_Y0, &own.y0},       {IDC_YN, &own.yn}, {IDC_ITMAX, &own.itmax},
    };
    for (const auto& [id, text] : fields)
        *text = m_window.ItemText(id);
}

void CSolverDlg::LogChanged(const std::string& log, bool replaced)
{
    if (replaced)
        m_window.ReplaceLog(log);
    else
        m_window.AppendLog(log);
}

void CSolverDlg::ShowMessages(const std::vector<std::string>& messages)
{
    for (const std::string& message : messages)
        m_window.ShowMessage(message);
}

void CSolverDlg::OnCommand(int id, Notification notification)
{
    for (const CommandEntry& entry : kCommandTable) {
        if (entry.id == id && entry.notification == notification) {
            (this->*entry.handler)();
            return;
        }
    }
    if (id == IDOK && notification == Notification::Clicked)
        OnOK();
}

void CSolverDlg::OnOK()
{
    UpdateData(true);
    m_window.EndDialog(IDOK);
}

bool CSolverDlg::OnInitDialog()
{
    UpdateData(false);  // the controls receive the still empty fields
    m_window.ReplaceLog(m_strLog);
    m_window.SetBigIcon();
    m_strOutput = kDefaultOutputBase;
    m_strKomma = kDefaultKomma;
    for (const char* name : {"Funktion 1", "Funktion 2", "Funktion 3", "Funktion 4", "Funktion 5", "Funktion 6 (eigene)"})
        m_window.AddListString(IDC_PROBLEM_LIST, name);
    m_window.SetListSelection(IDC_PROBLEM_LIST, 0);
    OnSelectProblem();
    UpdateData(false);
    return true;
}

void CSolverDlg::OnSelectProblem()
{
    // What was typed into "Eigene Aufgabe" stays through the exchange below.
    ExchangeOwnProblemFields(true);
    m_window.EnableItem(IDC_DRAW, false);
    m_window.ShowItem(IDC_OPEN_PICTURE, false);
    const int index = m_window.ListSelection(IDC_PROBLEM_LIST);
    if (m_nShownProblem == kOwnEquationProblem && index >= 0 && index <= kOwnEquationProblem - 1)
        KeepOwnEquationTexts();
    ProblemEntry entry;
    if (index == kOwnEquationProblem - 1) {
        m_nShownProblem = kOwnEquationProblem;
        m_window.SetItemReadOnly(IDC_DGL, false);
        m_window.SetItemReadOnly(IDC_EXACT, false);
        SetEntryTexts(m_ownEquation);
    } else if (index >= 0 && index <= 4 && FindProblemEntry(index + 1, entry)) {
        m_nShownProblem = index + 1;
        m_window.SetItemReadOnly(IDC_DGL, true);
        m_window.SetItemReadOnly(IDC_EXACT, true);
        SetEntryTexts(DefaultEntryTexts(index + 1));
    }
    // The further settings belong to entry 6 alone: their window goes with it.
    const bool own = m_nShownProblem == kOwnEquationProblem;
    m_window.EnableItem(IDC_OWN_PROBLEM, own);
    if (!own && m_ownProblemView && m_ownProblemView->IsOpen())
        m_ownProblemView->Controls().EndDialog(IDC_OWN_CLOSE);
    UpdateData(false);
    ShowReplacedFields();
}

void CSolverDlg::SetEntryTexts(const EntryTexts& texts)
{
    m_strN = texts.n;
    m_strTol = texts.tol;
    m_strTolExp = ToleranceLabelOf(m_strTol);
    m_strX0 = texts.x0;
    m_strXn = texts.xn;
    m_strY0 = texts.y0;
    m_strYn = texts.yn;
    m_strItmax = texts.itmax;
    m_strDgl = texts.dgl;
    m_strExact = texts.exact;
}

void CSolverDlg::OnOpenResult()
{
    const BusyCursor busy(m_window);  // the file is looked at; the opener is not waited for
    UpdateData(true);
    const std::string name = OutputPath(m_strOutputFolder, m_strOutput + ".txt");
    switch (m_services.OpenDocument(name)) {
    case OpenResult::Opened:
        break;
    case OpenResult::Missing:
        m_window.ShowMessage(ResultFileMissingMessage());
        break;
    case OpenResult::Refused:
        m_window.ShowMessage(ResultFileNotOpenedMessage(name));
        break;
    }
}

const std::vector<ResultPoint>& CSolverDlg::SketchPoints() const
{
    const RunOutcome& run = m_engine.LastCompute().run;
    return m_bSketchOfCompute && run.FileWritten() ? run.points : kNoSketch;
}

// The controls after one run: Draw once the tolerance was reached, the picture
// once the file was written; then the run's messages.
void CSolverDlg::ShowRun(const RunOutcome& run)
{
    if (run.Converged())
        m_window.EnableItem(IDC_DRAW, true);
    if (run.FileWritten())
        m_window.ShowItem(IDC_OPEN_PICTURE, true);
    ShowMessages(run.messages);
}

void CSolverDlg::PrepareControlsForARun(const RunSettings& settings)
{
    m_strTolExp = ToleranceExponentLabel(settings.tol);
    UpdateData(false);
    m_window.ShowItem(IDC_OPEN_PICTURE, false);
    m_window.EnableItem(IDC_DRAW, false);
}

// A run that could not have its memory: what it allocated is freed before the
// message, so that the message box finds the room it needs.
void CSolverDlg::EndShortOfMemory(long long n)
{
    m_computeRan = m_extrapolationRan = m_accuracyRan = false;
    m_analysis = AnalysisData();
    m_bSketchOfCompute = false;
    m_engine.ReleaseAll();
    m_window.ReplaceLog(m_strLog);
    m_window.ShowMessage(RunMemoryShortMessage(n));
}

// A run under the busy cursor; a run that cannot have its memory ends short.
void CSolverDlg::RunUnderBusyCursor(void (CSolverDlg::*run)())
{
    // The room a run keeps for the next one goes back once the dialog has been
    // idle for a while after it; never while a run is at work.
    m_services.SetAlarm(0, {});
    {
        const BusyCursor busy(m_window);
        try {
            (this->*run)();
        } catch (const std::bad_alloc&) {
            EndShortOfMemory(TypedN());
        }
    }
    m_services.SetAlarm(m_nIdleGiveBackMs, [this] { m_engine.ReleaseIdle(); });
}

void CSolverDlg::OnCompute() { RunUnderBusyCursor(&CSolverDlg::RunCompute); }

// The fields, the formulas, N and the memory its run needs, checked before anything
// changes: the engine's admission, or none when a refusal was shown.
template <class Admit>
auto CSolverDlg::Admitted(ExerciseCommand command, Admit admit)
{
    using CommandAdmission = decltype(admit(std::declval<const RunSettings&>()));
    RunSettings settings;
    if (!ReadSettings(settings) || !ReadFormulas(settings))
        return std::optional<CommandAdmission>();
    settings.continueFromLast =
        command == ExerciseCommand::Compute && settings.problem == kOwnEquationProblem && m_bContinueFromLast;
    if (command == ExerciseCommand::Continuation || command == ExerciseCommand::Eigenvalue) {
        AddContinuationSettings(settings, m_strParameter, m_strContinuation);
        AddBranchAndEigenvalueSettings(settings, m_strBranchSwitch, m_strEigenvalue);
    }
    // Genauigkeit walks the parameter over the Fortsetzung range where Newton finds
    // no solution from the start approximation.
    if (command == ExerciseCommand::Accuracy && settings.problem == kOwnEquationProblem)
        AddContinuationSettings(settings, m_strParameter, m_strContinuation);
    std::optional<CommandAdmission> admission(admit(settings));
    if (admission->refusal) {
        m_window.ShowMessage(*admission->refusal);
        admission.reset();
    }
    return admission;
}

void CSolverDlg::RunCompute()
{
    const auto admission = Admitted(ExerciseCommand::Compute,
                                    [this](const RunSettings& settings) { return m_engine.AdmitCompute(settings); });
    if (!admission)
        return;
    const RunSettings& settings = admission->settings;
    m_window.InvalidateClient();
    m_bSketchOfCompute = true;
    PrepareControlsForARun(settings);
    const ComputeOutcome& outcome = m_engine.Compute(*admission, *this);
    m_analysis.compute.reset();
    m_computeRan = true;
    m_computeContext = AnalysisContextOf(settings);
    ShowRun(outcome.run);
    m_window.ScrollLogToEnd();
    UpdateAnalysis();
}

void CSolverDlg::OnPaint()
{
    m_window.Paint(SketchAxes());
}

void CSolverDlg::OnDrawSketch()
{
    const BusyCursor busy(m_window);
    UpdateData(true);
    const auto typedN = formulas::ReadWholeNumberField(NumberField::N, m_strN);
    if (const auto* refusal = std::get_if<FieldRefusal>(&typedN)) {
        m_window.ShowMessage(FieldRefusalMessage(*refusal));
        return;
    }
    m_window.InvalidateClient();
    const int n = std::get<int>(typedN);
    const std::string name = m_window.ListText(IDC_PROBLEM_LIST, m_window.ListSelection(IDC_PROBLEM_LIST));
    // The series stays with the engine until the next run replaces it, so a second
    // Draw draws the same sketch.
    m_window.PaintNow(SketchOperations(SketchPoints(), n, name));
}

void CSolverDlg::OnExtrapolate() { RunUnderBusyCursor(&CSolverDlg::RunExtrapolation); }

void CSolverDlg::RunExtrapolation()
{
    const auto admission = Admitted(ExerciseCommand::Extrapolate, [this](const RunSettings& settings) {
        return m_engine.AdmitExtrapolation(settings);
    });
    if (!admission)
        return;
    const RunSettings& settings = admission->settings;
    // The series is Start's own: no run of it is drawn.
    m_bSketchOfCompute = false;
    PrepareControlsForARun(settings);
    const ExtrapolationOutcome& outcome = m_engine.Extrapolate(*admission, *this);
    m_analysis.extrapolation.reset();
    m_extrapolationRan = true;
    m_extrapolationContext = AnalysisContextOf(settings);
    if (outcome.end != ExtrapolationOutcome::End::NoTable) {
        for (const RunOutcome& run : outcome.runs)
            ShowRun(run);
        m_window.EnableItem(IDC_DRAW, false);
    }
    ShowMessages(outcome.messages);
    m_window.ScrollLogToEnd();
    UpdateAnalysis();
}

void CSolverDlg::OnAccuracy() { RunUnderBusyCursor(&CSolverDlg::RunAccuracy); }

void CSolverDlg::RunAccuracy()
{
    UpdateData(true);
    if (m_strAccuracy.find_first_not_of(" \t") == std::string::npos) {
        m_window.ShowMessage(AccuracyRequestMissing());
        return;
    }
    const auto request = formulas::ReadNumberField(NumberField::Tol, m_strAccuracy);
    if (!std::holds_alternative<double>(request)) {
        m_window.ShowMessage(AccuracyRequestRefusal());
        return;
    }
    m_accuracyRequest = std::get<double>(request);
    const auto admission = Admitted(ExerciseCommand::Accuracy, [this](const RunSettings& settings) {
        return m_engine.AdmitAccuracy(settings, m_accuracyRequest);
    });
    if (!admission)
        return;
    // The study's runs are its own: none is drawn.
    m_bSketchOfCompute = false;
    PrepareControlsForARun(admission->settings);
    const AccuracyOutcome& outcome = m_engine.Accuracy(*admission, *this);
    m_analysis.accuracy.reset();
    m_accuracyRan = outcome.end != AccuracyOutcome::End::NotRun || !outcome.levels.empty();
    m_accuracyContext = AnalysisContextOf(admission->settings);
    m_window.EnableItem(IDC_DRAW, false);
    ShowMessages(outcome.messages);
    m_window.ScrollLogToEnd();
    UpdateAnalysis();
}

void CSolverDlg::OnContinuation() { RunUnderBusyCursor(&CSolverDlg::RunContinuation); }

void CSolverDlg::RunContinuation()
{
    const auto admission = Admitted(ExerciseCommand::Continuation, [this](const RunSettings& settings) {
        return m_engine.AdmitContinuation(settings);
    });
    if (!admission)
        return;
    // The curve's runs are its own: none is drawn, and its file is not the one
    // the picture opens.
    m_bSketchOfCompute = false;
    PrepareControlsForARun(admission->settings);
    const ContinuationOutcome& outcome = m_engine.Continue(*admission, *this);
    ShowMessages(outcome.messages);
    m_window.ScrollLogToEnd();
    ShowContinuationAnalysis(outcome, admission->settings);
}

void CSolverDlg::OnEigenvalue() { RunUnderBusyCursor(&CSolverDlg::RunEigenvalue); }

void CSolverDlg::RunEigenvalue()
{
    const auto admission = Admitted(ExerciseCommand::Eigenvalue, [this](const RunSettings& settings) {
        return m_engine.AdmitEigenvalue(settings);
    });
    if (!admission)
        return;
    // Its eigenfunction is not Berechne's solution: none is drawn, and its file is
    // not the one the picture opens.
    m_bSketchOfCompute = false;
    PrepareControlsForARun(admission->settings);
    const EigenvalueOutcome& outcome = m_engine.Eigenvalue(*admission, *this);
    ShowMessages(outcome.messages);
    m_window.ScrollLogToEnd();
}

void CSolverDlg::OnWritePlotScript()
{
    const BusyCursor busy(m_window);
    // The fields as typed, like every other command: the script names the base the
    // user sees, and the exchange at the end puts back what was just read. The
    // script holds no number, so a number field that cannot be read does not stop it.
    const RunSettings settings = ReadFields().settings;
    const PlotScriptOutcome outcome = m_engine.WritePlotScript(settings, *this);
    ShowMessages(outcome.messages);
    if (outcome.written) {
        UpdateData(false);
        m_window.ScrollLogToEnd();
    }
}

void CSolverDlg::OnAnalysis()
{
    if (!m_analysisView)
        return;
    m_analysisView->Open();
    UpdateAnalysis();
}

AnalysisContext CSolverDlg::AnalysisContextOf(const RunSettings& settings) const
{
    AnalysisContext context;
    context.problemName = m_window.ListText(IDC_PROBLEM_LIST, m_window.ListSelection(IDC_PROBLEM_LIST));
    context.n = settings.n;
    context.equation = m_strDgl;
    context.x0 = settings.x0;
    context.xn = settings.xn;
    context.y0 = settings.y0;
    context.yn = settings.yn;
    context.tol = settings.tol;
    if (settings.problem == kOwnEquationProblem) {
        context.leftCondition = m_strLeft;
        context.rightCondition = m_strRight;
    }
    ProblemEntry entry;
    // A typed equation has an exact solution when one was typed.
    context.exactKnown = FindProblemEntry(settings.problem, entry) ||
                         (settings.problem == kOwnEquationProblem && settings.formulas && settings.formulas->HasExact());
    return context;
}

namespace {
// A section built once per outcome, from the outcome alone: the window never solves.
template <class Analyse, class Outcome>
std::shared_ptr<const AnalysisSection> BuildSection(Analyse analyse, const Outcome& outcome,
                                                    const AnalysisContext& context)
{
    try {
        return std::make_shared<const AnalysisSection>(analyse(outcome, context));
    } catch (const std::bad_alloc&) {
        AnalysisSection section;
        section.notes.push_back(AnalysisMemoryMessage());
        return std::make_shared<const AnalysisSection>(std::move(section));
    }
}
}  // namespace

void CSolverDlg::ShowContinuationAnalysis(const ContinuationOutcome& outcome, const RunSettings& settings)
{
    m_analysis.continuation = BuildSection(AnalyseContinuation, outcome, AnalysisContextOf(settings));
    UpdateAnalysis();
}

void CSolverDlg::UpdateAnalysis()
{
    if (!m_analysisView || !m_analysisView->IsOpen())
        return;
    if (m_computeRan && !m_analysis.compute)
        m_analysis.compute = BuildSection(AnalyseCompute, m_engine.LastCompute(), m_computeContext);
    if (m_extrapolationRan && !m_analysis.extrapolation)
        m_analysis.extrapolation = BuildSection(AnalyseExtrapolation, m_engine.LastExtrapolation(), m_extrapolationContext);
    if (m_accuracyRan && !m_analysis.accuracy)
        m_analysis.accuracy = BuildSection(AnalyseAccuracy, m_engine.LastAccuracy(), m_accuracyContext);
    m_analysis.solutionCsv = nullptr;
    if (m_engine.LastCompute().run.FileWritten())
        m_analysis.solutionCsv = [this](TableDialect dialect) {
            return SolutionCsvText(m_engine.LastCompute().run.points, dialect);
        };
    m_analysisView->Show(m_analysis);
}

void CSolverDlg::OnDropFile(const std::string& path) { OpenExercise(path); }

void CSolverDlg::OnOpenExercise()
{
    const std::optional<std::string> path =
        m_window.AskFileName({false, ExerciseOpenTitle(), ExerciseFileFilter(), m_strExerciseFile, ""});
    if (path)
        OpenExercise(*path);
}

bool CSolverDlg::OpenExercise(const std::string& path)
{
    // Everything is checked before any field changes.
    const ExerciseReading reading = ReadExerciseFile(path);
    ExerciseRefusal refusal = reading.refusal;
    if (reading.exercise) {
        const ExerciseSettingsReading settings = ReadExerciseSettings(*reading.exercise);
        if (settings.settings)
            refusal.reason.clear();
        else
            refusal = settings.refusal;
        // The dialog has no fields for a system's unknowns yet: it is not opened
        // as a problem it is not.
        if (settings.settings && IsSystemExercise(*reading.exercise))
            refusal = {reading.exercise->Line(ExerciseKey::Unbekannte), SystemNotInTheDialogReason()};
    }
    if (!reading.exercise || !refusal.reason.empty()) {
        m_window.ShowMessage(ExerciseOpenRefusal(path, refusal.line, refusal.reason));
        return false;
    }

    // The entry as if chosen in the list, then its fields as if typed.
    const Exercise& exercise = *reading.exercise;
    m_window.SetListSelection(IDC_PROBLEM_LIST, exercise.problem - 1);
    OnSelectProblem();
    const bool own = exercise.problem == kOwnEquationProblem;
    SetEntryTexts({own ? exercise[ExerciseKey::Dgl] : m_strDgl, own ? exercise[ExerciseKey::Exakt] : m_strExact,
                   exercise[ExerciseKey::N], exercise[ExerciseKey::Tol], exercise[ExerciseKey::X0],
                   exercise[ExerciseKey::Xn], exercise[ExerciseKey::Y0], exercise[ExerciseKey::Yn],
                   exercise[ExerciseKey::Itmax]});
    m_strKomma = exercise[ExerciseKey::Komma];
    m_strOutput = exercise[ExerciseKey::Ausgabe];
    m_strAccuracy = exercise[ExerciseKey::Genauigkeit];
    m_strStartApproximation = exercise[ExerciseKey::Startnaeherung];
    m_strParameter = exercise[ExerciseKey::Parameter];
    m_strContinuation = exercise[ExerciseKey::Fortsetzung];
    m_strBranchSwitch = exercise[ExerciseKey::Abzweigen];
    m_strEigenvalue = exercise[ExerciseKey::Eigenwert];
    m_strDescription = exercise[ExerciseKey::Beschreibung];
    m_strLeft = exercise[ExerciseKey::Links];
    m_strRight = exercise[ExerciseKey::Rechts];
    m_strExerciseFile = path;
    m_strOutputFolder = ExerciseFolder(path);
    m_strExerciseComments = exercise.comments;
    m_bExerciseFileOpened = true;
    UpdateData(false);
    ShowReplacedFields();
    return true;
}

Exercise CSolverDlg::CurrentExercise()
{
    UpdateData(true);
    Exercise exercise;
    exercise.problem = std::clamp(SelectedProblem(), 1, kOwnEquationProblem);
    const bool own = exercise.problem == kOwnEquationProblem;
    // The keys of entry 6 alone stay empty for the built-in entries.
    const std::pair<ExerciseKey, const std::string*> fields[] = {
        {ExerciseKey::Dgl, &m_strDgl},
        {ExerciseKey::Exakt, &m_strExact},
        {ExerciseKey::X0, &m_strX0},
        {ExerciseKey::Xn, &m_strXn},
        {ExerciseKey::Y0, &m_strY0},
        {ExerciseKey::Yn, &m_strYn},
        {ExerciseKey::N, &m_strN},
        {ExerciseKey::Tol, &m_strTol},
        {ExerciseKey::Itmax, &m_strItmax},
        {ExerciseKey::Komma, &m_strKomma},
        {ExerciseKey::Ausgabe, &m_strOutput},
        {ExerciseKey::Links, &m_strLeft},
        {ExerciseKey::Rechts, &m_strRight},
        {ExerciseKey::Startnaeherung, &m_strStartApproximation},
        {ExerciseKey::Parameter, &m_strParameter},
        {ExerciseKey::Fortsetzung, &m_strContinuation},
        {ExerciseKey::Genauigkeit, &m_strAccuracy},
        {ExerciseKey::Abzweigen, &m_strBranchSwitch},
        {ExerciseKey::Eigenwert, &m_strEigenvalue},
        {ExerciseKey::Beschreibung, &m_strDescription},
    };
    for (const auto& [key, text] : fields)
        exercise[key] = own || !OwnEquationOnly(key) ? *text : std::string();
    exercise.comments = m_strExerciseComments;
    return exercise;
}

void CSolverDlg::OnSaveExercise()
{
    // A file that would not open again is not written.
    const Exercise exercise = CurrentExercise();
    std::string reason;
    if (const std::optional<ExerciseRefusal> unwritable = UnwritableValue(exercise))
        reason = unwritable->reason;
    else if (const ExerciseSettingsReading settings = ReadExerciseSettings(exercise); !settings.settings)
        reason = settings.refusal.reason;
    if (!reason.empty()) {
        m_window.ShowMessage(ExerciseSaveRefusal(reason));
        return;
    }
    const std::optional<std::string> path = m_window.AskFileName(
        {true, ExerciseSaveTitle(), ExerciseFileFilter(),
         m_strExerciseFile.empty()  ? ExerciseDefaultFileName()
         : m_bExerciseFileOpened    ? ProposedSaveName(m_strExerciseFile)
                                    : m_strExerciseFile,
         "kovrane"});
    if (!path)
        return;
    // A link stays a link: the file it names is replaced.
    const FileWriteResult written = m_services.ReplaceFiles({{LinkTarget(*path), ExerciseText(exercise)}});
    if (!written.ok) {
        m_window.ShowMessage(WriteFailedMessage(*path));
        return;
    }
    if (written.inPlace)
        m_window.ShowMessage(ExerciseSavedInPlaceMessage(*path));
    m_strExerciseFile = *path;
    m_strOutputFolder = ExerciseFolder(*path);
    m_bExerciseFileOpened = false;
}
