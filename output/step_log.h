// The step log of one run as an observer of its Newton loop: the text of every
// step, the room it is written into and the guard that keeps it within that room.
// Whoever shows the log hears of each change through a LogListener.
#pragma once

#include <string>

#include "newton_run.h"

class LogListener {
public:
    virtual ~LogListener() = default;
    // The log has changed: `replaced` when it is a new text, else it grew at its end.
    virtual void LogChanged(const std::string& /*log*/, bool /*replaced*/) {}
};

// A listener that hears nothing.
LogListener& NoLogListener();

// Characters of one number of the step log, its blank included, for values up to
// `largestValue` in magnitude.
double StepLogNumberBytes(int decimals, double largestValue);

// The largest finite magnitude among count values (0 when there is none).
double LargestMagnitude(const double* values, std::size_t count);

class StepLog final : public NewtonObserver {
public:
    // `text`: the memory of the log, emptied at the run's first write; it is given
    // `room` bytes then (released first when it has less, so that the old and the
    // new room are never held at once). `limit`: the bytes the log may take in
    // all; values far wider than the room was counted for make it grow only while
    // its old and its new room fit the limit together, else the run ends there.
    StepLog(std::string& text, int decimals, double room, double limit, LogListener& listener);

    bool BeforeStep(long long step, const double* approximation, int length) override;
    bool AfterStep(long long step, const double* correction, int length, double norm) override;
    void End(NewtonEnd end, long long steps) override;

    // The step at which the values outgrew the limit (0: they did not).
    long long OversizedStep() const { return oversizedStep_; }

    // The text, for the lines that follow the steps; Publish tells the listener.
    // The first publication of a run replaces what the log showed before.
    std::string& Text();
    void Publish();

private:
    bool Fits(const double* values, int length);
    bool EndOversized(long long step);

    std::string& text_;
    int decimals_;
    double room_, limit_;
    LogListener& listener_;
    bool fresh_ = true;     // nothing published yet
    bool cleared_ = false;  // the text of before is gone
    long long oversizedStep_ = 0;
};
