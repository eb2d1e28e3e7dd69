// What a command was admitted with: the settings it runs, its refusal or the
// budgets it may use. Each command has an admission type of its own, made only by
// the engine's Admit function of that command and taken only by that command, so
// that a run admitted for one command cannot be run as another. An admission is
// not changed after it was made.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "run_ledger.h"
#include "run_settings.h"

class RunEngine;

// The part every admission holds.
class RunAdmission {
public:
    const RunSettings settings;
    const std::optional<std::string> refusal;  // why it may not run; none: admitted
    const RunBudgets budgets;                  // the memory it may use when admitted

protected:
    RunAdmission(RunSettings admitted, std::optional<std::string> why, RunBudgets limits)
        : settings(std::move(admitted)), refusal(std::move(why)), budgets(limits)
    {
    }
};

// Berechne.
class ComputeAdmission final : public RunAdmission {
    friend class RunEngine;
    using RunAdmission::RunAdmission;
};

// Start.
class ExtrapolationAdmission final : public RunAdmission {
    friend class RunEngine;
    using RunAdmission::RunAdmission;
};

// Genauigkeit, with the accuracy it is asked for.
class AccuracyAdmission final : public RunAdmission {
public:
    const double request;

private:
    friend class RunEngine;
    AccuracyAdmission(RunSettings admitted, std::optional<std::string> why, RunBudgets limits, double asked)
        : RunAdmission(std::move(admitted), std::move(why), limits), request(asked)
    {
    }
};

// Eigenwert.
class EigenvalueAdmission final : public RunAdmission {
    friend class RunEngine;
    using RunAdmission::RunAdmission;
};

// Fortsetzung, and whether the memory holds a turning point's grids of N, 2N
// and 4N steps.
class ContinuationAdmission final : public RunAdmission {
public:
    const bool turningPointLimits;

private:
    friend class RunEngine;
    ContinuationAdmission(RunSettings admitted, std::optional<std::string> why, RunBudgets limits,
                          bool withLimits = false)
        : RunAdmission(std::move(admitted), std::move(why), limits), turningPointLimits(withLimits)
    {
    }
};
