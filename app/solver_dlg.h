// The main dialog: its thirteen text fields, its command table and its commands.
// It talks to the screen only through DialogWindow.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dialog_window.h"
#include "app/run_limits.h"
#include "finite_difference_newton.h"

class CSolverDlg : public DialogEvents {
public:
    explicit CSolverDlg(DialogWindow& window);
    ~CSolverDlg() override;

    // DialogEvents
    bool OnInitDialog() override;
    void OnCommand(int id, Notification notification) override;
    void OnPaint() override;

    // Data exchange: true copies the controls into the fields, false the fields
    // into the controls. Always succeeds.
    bool UpdateData(bool saveAndValidate = true);

    // Commands
    void OnCompute();
    void OnDrawSketch();
    void OnSelectProblem();
    void OnOpenResult();
    void OnExtrapolate();
    void OnWritePlotScript();
    void OnOK();

    // Solves the selected problem with n interior points from the fields; 1 when
    // the tolerance was reached and the single-run file written, else 0.
    int SolveBvp(int problem, int n);

    // The fields, bound to edits 1001, 1002, 1000, 1009, 1010, 1004, 1007, 1006,
    // 1008, 1003, 1011, 1012 and 1020.
    std::string m_strDgl, m_strExact, m_strLog, m_strN, m_strTol, m_strX0, m_strXn, m_strY0, m_strYn,
        m_strOutput, m_strItmax, m_strKomma, m_strTolExp;

    // The sketch series of the last run that succeeded: m_nSketchPoints valid
    // points (0 when it holds none).
    std::unique_ptr<double[]> m_pSketchX;
    std::unique_ptr<double[]> m_pSketchY;
    std::size_t m_nSketchPoints = 0;
    std::size_t m_nSketchCapacity = 0;  // the room the arrays have

    // The memory and time a run may take (a setting; tests make it small).
    RunBudgets m_runBudgets;

private:
    // What one solver run ended with.
    struct SolveOutcome {
        bool converged = false;    // the tolerance was reached
        std::vector<ResultPoint> points;  // points 0 ... n + 1 when converged
    };
    void DoDataExchange(bool saveAndValidate);
    int RunSolver(int problem, int n, SolveOutcome& outcome);
    void PublishStepLog(const std::string& stepLog);
    bool GiveSketchRoom(std::size_t points);
    void ReleaseSketch();
    int SelectedProblem() const;
    double LargestBoundaryValue() const;

    DialogWindow& m_window;
    std::size_t m_publishedLength = 0;  // how much of the step log m_strLog holds
};
