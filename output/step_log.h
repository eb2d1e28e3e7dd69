// The step log of one run as an observer of its Newton loop: the text of every
// step, the room it is written into and the guard that keeps it within that room.
// Whoever shows the log hears of each change through a LogListener.
#pragma once

#include <string>
#include <vector>

#include "newton_run.h"
#include "placed_numbers.h"

class TextPool;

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
    // all; values far wider than the room was counted for, or more steps, make it
    // grow only while its old and its new room fit the limit together, else the
    // run ends there.
    StepLog(std::string& text, int decimals, double room, double limit, LogListener& listener);

    // Long vectors are written on the program's pool while the numerics of the
    // next step go on: each is copied first, into the copies that `pool` keeps,
    // while all it keeps stays within `poolRoom` bytes (a run whose vectors need
    // more writes each before its step goes on). The text is the pool's job beside
    // the main one, which the numerics may use meanwhile.
    void WriteAlongside(TextPool& pool, double poolRoom)
    {
        pool_ = &pool;
        poolRoom_ = poolRoom;
    }

    bool BeforeStep(long long step, const double* approximation, int length) override;
    bool AfterStep(long long step, const double* correction, int length, double norm) override;
    void End(NewtonEnd end, long long steps) override;

    // The step at which the log outgrew the limit (0: it did not), and whether its
    // values had grown wider than the first vector's (else the steps were more
    // than its room was counted for).
    long long OversizedStep() const { return oversizedStep_; }
    bool OversizedByValues() const { return oversizedByValues_; }

    // Waits for the text still in work and tells the listener of what it added.
    void Finish();
    // The text, for the lines that follow the steps (complete: Finish first);
    // Publish tells the listener. The first publication of a run replaces what the
    // log showed before.
    std::string& Text();
    void Publish();

private:
    std::string& Room();
    // Whether a vector of `length` values, none larger than `largest`, fits the log.
    bool Fits(double largest, int length, double* vectorBytes = nullptr);
    bool EndOversized(long long step);
    bool Alongside(int length);
    void WriteSegments(std::vector<PlacedNumbers::Segment> segments, bool alongside);
    PlacedNumbers::Segment CorrectionSegment(const double* correction, int length, double norm) const;
    // Writes the correction still held for the next step's text.
    void WriteHeldCorrection();

    std::string& text_;
    int decimals_;
    double room_, limit_;
    LogListener& listener_;
    bool fresh_ = true;     // nothing published yet
    bool cleared_ = false;  // the text of before is gone
    long long oversizedStep_ = 0;
    bool oversizedByValues_ = false;
    double firstNumberBytes_ = 0.0, lastNumberBytes_ = 0.0;  // of the first vector measured, of the last

    TextPool* pool_ = nullptr;
    double poolRoom_ = 0.0;
    const double* correctionCopy_ = nullptr;
    PlacedNumbers placed_;
    // A correction copied but not yet written: it goes with the next step's text.
    bool correctionHeld_ = false;
    double heldNorm_ = 0.0;
    int heldLength_ = 0;
    double heldBytes_ = 0.0;       // at most this many bytes of text
    long long toleranceStep_ = 0;  // the tolerance line waits for the text in work
    bool unpublished_ = false;     // text added since the listener last heard
};
