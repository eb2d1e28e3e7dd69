/*
 * Turns n into field text, reads all fields into settings, passes these through admission to the
 * run, and reduces its outcome to one bool.
 */
#include "engine_command.h"

#include "bench_support.h"
#include "entry_texts.h"
#include "run_engine.h"

bool RunEngineCommand(EngineCommand command, int n, const std::string& base)
{
    const EntryTexts entry = DefaultEntryTexts(1);
    const RunSettings settings =
        ReadRunSettings(1, {std::to_string(n), entry.tol, entry.x0, entry.xn, entry.y0, entry.yn, entry.itmax,
                            kDefaultKomma, base})
            .settings;
    BenchServices services;
    // One object serves as both arguments; declared before the engine, it is destroyed after it.
    RunEngine engine(services, services);
    if (command == EngineCommand::Compute)
        return engine.Compute(engine.AdmitCompute(settings)).run.FileWritten();
    // Any other end returns false.
    return engine.Extrapolate(engine.AdmitExtrapolation(settings)).end == ExtrapolationOutcome::End::FilesWritten;
}
