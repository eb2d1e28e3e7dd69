// The main dialog: its text fields, its command table and its commands. It talks
// to the screen only through DialogWindow and to files and the clock through
// DialogServices. Each handler reads the fields into settings, has the run engine
// (engine/run_engine.h) admit and run the command and maps the outcome back to
// the controls; it computes nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis_view.h"
#include "own_problem_view.h"
#include "dialog_services.h"
#include "dialog_window.h"
#include "entry_texts.h"
#include "exercise_file.h"
#include "exercise_settings.h"
#include "run_engine.h"

class CSolverDlg : public DialogEvents, private LogListener {
    // The engine that runs the commands and keeps their memory and the log;
    // declared first, as m_strLog refers to its log.
    RunEngine m_engine;

public:
    CSolverDlg(DialogWindow& window, DialogServices& services);
    ~CSolverDlg() override;

    // DialogEvents
    bool OnInitDialog() override;
    void OnCommand(int id, Notification notification) override;
    void OnPaint() override;
    void OnDropFile(const std::string& path) override;  // opens it as an exercise

    // Data exchange of the twelve fields bound to controls: true copies the
    // controls into the fields, false the fields into the controls. Always
    // succeeds. The log is not among them: the engine holds it and the dialog
    // tells the window what happens to it.
    bool UpdateData(bool saveAndValidate = true);

    // Commands
    void OnCompute();
    void OnDrawSketch();
    void OnSelectProblem();
    void OnOpenResult();
    void OnExtrapolate();
    // "Genauigkeit": the study that picks N for the accuracy in its field.
    void OnAccuracy();
    void OnWritePlotScript();
    void OnOK();
    void OnAnalysis();  // "Auswertung": opens the analysis window
    void OnOpenExercise();  // "Aufgabe öffnen…": asks for a file and opens it
    void OnSaveExercise();  // "Aufgabe speichern…": the fields as an exercise file
    void OnOwnProblem();    // "Eigene Aufgabe…": opens the window of entry 6's further settings
    // "Fortsetzung" in that window: the curve of the parameter over the range typed.
    void OnContinuation();
    // "Eigenwert" in the window "Eigene Aufgabe": the k-th eigenvalue and its file.
    void OnEigenvalue();

    // Opens an exercise file: the entry chosen and every field set as if typed. A
    // file that cannot be read or holds a value the dialog would refuse is refused
    // by its line, and nothing changes. True when it was opened.
    bool OpenExercise(const std::string& path);

    // The analysis window that "Auswertung" opens and that follows every Compute
    // and Start while it is open; none by default.
    void AttachAnalysisView(AnalysisView* view) { m_analysisView = view; }
    // After a Fortsetzung run with `settings`: the analysis window's page of the
    // curve shows `outcome` (built at once, as a curve is small), the window in
    // front when it is open.
    void ShowContinuationAnalysis(const ContinuationOutcome& outcome, const RunSettings& settings);

    // The window "Eigene Aufgabe", whose fields are bound to the further settings
    // below from now on (they go into its controls at once); none by default, and
    // then the settings are only what exercises set.
    void AttachOwnProblemView(OwnProblemView* view);

    // The fields, bound to edits 1001, 1002, 1009, 1010, 1004, 1007, 1006, 1008,
    // 1003, 1011, 1012 and 1020; the log, shown in edit 1000, is the engine's.
    std::string m_strDgl, m_strExact, m_strN, m_strTol, m_strX0, m_strXn, m_strY0, m_strYn, m_strOutput, m_strItmax,
        m_strKomma, m_strTolExp;
    std::string m_strAccuracy;  // the field "Genauigkeit"
    // Entry 6's further settings, bound to the fields of "Eigene Aufgabe" (edits
    // 1030 to 1034, check box 1035): the texts of the exercise file's keys
    // Startnäherung, Parameter, Fortsetzung, Links and Rechts (empty: not used),
    // and whether Berechne starts from the last converged solution.
    std::string m_strStartApproximation, m_strParameter, m_strContinuation, m_strLeft, m_strRight;
    // The exercise file's keys Abzweigen (ja, nein) and Eigenwert (k), kept from
    // the file opened and saved with it.
    std::string m_strBranchSwitch, m_strEigenvalue;
    bool m_bContinueFromLast = false;
    const std::string& m_strLog;

    // The engine (its cap and its memory readings are settings; tests make them
    // small).
    RunEngine& Engine() { return m_engine; }
    // How long after a command that ran the room kept for the next run is given
    // back (RunEngine::ReleaseIdle), unless another command runs first.
    std::int64_t m_nIdleGiveBackMs = 30000;

    // The series Draw sketches: the points of the last Compute when it wrote its
    // file and no Start came after it; else none.
    const std::vector<ResultPoint>& SketchPoints() const;

    // The texts of the sixth entry, the user's own equation, as they were when it
    // was last left (its defaults before it was first chosen); they come back
    // when it is chosen again.
    using OwnEquationTexts = EntryTexts;
    OwnEquationTexts m_ownEquation;

    // The outcomes of the last Compute and the last Start, as data.
    const ComputeOutcome& LastCompute() const { return m_engine.LastCompute(); }
    const ExtrapolationOutcome& LastExtrapolation() const { return m_engine.LastExtrapolation(); }
    const AccuracyOutcome& LastAccuracy() const { return m_engine.LastAccuracy(); }

private:
    void DoDataExchange(bool saveAndValidate);
    // UpdateData(true), then the fields as typed values; a field that cannot be
    // read is refused with its message, and the result is false.
    bool ReadSettings(RunSettings& settings);
    RunSettingsReading ReadFields();
    int TypedN() const;  // N as read, for the messages after a run that ran
    int SelectedProblem() const;
    // For the user's own equation: its formulas read into the settings, or the
    // refusal shown and false. Other problems: true.
    bool ReadFormulas(RunSettings& settings);
    void KeepOwnEquationTexts();
    // The fields, read from the controls, as an exercise.
    Exercise CurrentExercise();
    // The further settings into the window's controls (false) or from them (true).
    void ExchangeOwnProblemFields(bool saveAndValidate);
    // The line under the list: which of Y0 and Yn a condition replaces while entry
    // 6 is selected, else where entry 6 is.
    void ShowReplacedFields();
    void SetEntryTexts(const EntryTexts& texts);  // into the fields, with the tolerance label
    void ShowMessages(const std::vector<std::string>& messages);
    void ShowRun(const RunOutcome& run);
    // The fields and formulas read into the settings of `command` and admitted by
    // `admit` (the engine's Admit function of that command): the admission, or none
    // when a refusal was shown.
    template <class Admit>
    auto Admitted(ExerciseCommand command, Admit admit);
    // The controls before an admitted Compute or Start.
    void PrepareControlsForARun(const RunSettings& settings);
    AnalysisContext AnalysisContextOf(const RunSettings& settings) const;
    void UpdateAnalysis();  // builds what is missing and shows it, when the window is open
    void RunCompute();
    void RunExtrapolation();
    void RunAccuracy();
    void RunContinuation();
    void RunEigenvalue();
    void RunUnderBusyCursor(void (CSolverDlg::*run)());
    double m_accuracyRequest = 0.0;  // the field read, for the admission
    void EndShortOfMemory(long long n);

    // LogListener: the window shows the engine's log in place.
    void LogChanged(const std::string& log, bool replaced) override;

    DialogWindow& m_window;
    int m_nShownProblem = 0;  // the problem whose defaults the fields were given
    DialogServices& m_services;
    // The file last opened or saved, and its folder, where a relative output base
    // names its files (empty: the working folder).
    std::string m_strExerciseFile, m_strOutputFolder;
    // The comment lines of the file last opened, which saving writes again, and
    // whether that file was opened (a task handed out: saving proposes a name of
    // its own beside it) rather than saved here.
    std::string m_strExerciseComments;
    std::string m_strDescription;  // the exercise's Beschreibung, kept for saving
    bool m_bExerciseFileOpened = false;
    bool m_bSketchOfCompute = false;  // the last run was a Compute: Draw may show it

    // The analysis of the last outcomes, built when the window first needs it.
    AnalysisView* m_analysisView = nullptr;
    AnalysisData m_analysis;
    bool m_computeRan = false, m_extrapolationRan = false, m_accuracyRan = false;
    AnalysisContext m_computeContext, m_extrapolationContext, m_accuracyContext;

    // What the window "Eigene Aufgabe" sends: its commands, routed to the dialog.
    class OwnProblemEvents : public DialogEvents {
    public:
        explicit OwnProblemEvents(CSolverDlg& dialog) : dialog_(dialog) {}
        bool OnInitDialog() override { return true; }
        void OnCommand(int id, Notification notification) override;
        void OnPaint() override {}

    private:
        CSolverDlg& dialog_;
    };
    OwnProblemView* m_ownProblemView = nullptr;
    OwnProblemEvents m_ownProblemEvents{*this};
};
