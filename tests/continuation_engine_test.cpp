// Fortsetzung in the run engine: admitted against its own ledger, and its outcome
// as the log and the file show it.
#include <gtest/gtest.h>

#include <algorithm>

#include "counting_services.h"
#include "dialog_test_support.h"
#include "exercise_settings.h"
#include "run_engine.h"
#include "typed_equation.h"

namespace {
RunSettings Bratu(const std::string& base, int n)
{
    RunSettings settings =
        ReadRunSettings(kOwnEquationProblem, {std::to_string(n), "1e-10", "0", "1", "0", "0", "20", "6", base}).settings;
    formulas::TypedEquationTexts texts("-lambda*exp(y)", "");
    texts.parameterName = "lambda";
    texts.parameterValue = 1.0;
    settings.formulas = formulas::CompileTypedEquation(texts).formulas;
    AddContinuationSettings(settings, "lambda = 1", "0 bis 3.6");
    return settings;
}
}  // namespace

// The curve keeps no step log of vectors (only the points of its last solution,
// for its file): within the same memory it takes an N that Compute cannot, and
// refuses one beyond its own rows.
TEST(Engine, ContinuationIsAdmittedAgainstItsLedger)
{
    ScratchFolder folder;
    CountingServices services;
    RunEngine engine(services, services);
    engine.cap.memoryBytes = 2.0 * (1 << 20);
    const struct {
        int n;
        bool compute, continuation;
    } cases[] = {{100, true, true}, {5000, false, true}, {40000, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const RunSettings settings = Bratu(folder.File("kurve"), c.n);
        EXPECT_EQ(!engine.AdmitCompute(settings).refusal, c.compute);
        const ContinuationAdmission admission = engine.AdmitContinuation(settings);
        EXPECT_EQ(!admission.refusal, c.continuation);
        if (admission.refusal)
            EXPECT_NE(admission.refusal->find("N muss eine ganze Zahl von 1 bis"), std::string::npos);
    }
}

// The outcome holds what the log lists: a point per line, the turning point, the
// end, the file written.
TEST(Engine, ContinuationOutcomeIsTheLog)
{
    ScratchFolder folder;
    CountingServices services;
    RunEngine engine(services, services);
    const RunSettings settings = Bratu(folder.File("kurve"), 100);
    const ContinuationOutcome& outcome = engine.Continue(engine.AdmitContinuation(settings));
    EXPECT_EQ(&outcome, &engine.LastContinuation());
    EXPECT_EQ(outcome.end, ContinuationOutcome::End::StepLimit);
    EXPECT_EQ(outcome.parameterName, "lambda");
    EXPECT_EQ(outcome.interiorPoints, 100);
    // The turning point first; the upper branch's spike, unresolved by the grid
    // near lambda = 0, has a branch point of the grid's problem further on.
    ASSERT_GE(outcome.turningPoints.size(), 1u);
    EXPECT_FALSE(outcome.turningPoints[0].branch);
    EXPECT_NEAR(outcome.turningPoints[0].parameter, 3.51365, 1e-5);
    const long long branches = std::count_if(outcome.turningPoints.begin(), outcome.turningPoints.end(),
                                             [](const TurningPoint& turn) { return turn.branch; });
    EXPECT_EQ(branches + 1, static_cast<long long>(outcome.turningPoints.size()));
    EXPECT_TRUE(outcome.fileWritten);
    EXPECT_TRUE(outcome.messages.empty());
    const std::string& log = engine.Log();
    EXPECT_EQ(log.rfind("Fortsetzung in lambda von 0 bis 3.6 mit N=100:\r\n-->Punkt 1: lambda=0.000000, max |y|=0.000000, ", 0), 0u) << log;
    const std::string last = "-->Punkt " + std::to_string(outcome.points.size()) + ": lambda=";
    EXPECT_NE(log.find(last), std::string::npos);
    EXPECT_EQ(log.find("-->Punkt " + std::to_string(outcome.points.size() + 1) + ":"), std::string::npos);
    EXPECT_NE(log.find("\r\n-->Umkehrpunkt bei lambda=3.51365"), std::string::npos);
    EXPECT_EQ(log.substr(log.rfind("\r\n") + 2),
              "Fortsetzung beendet: Die größte Zahl von 200 Punkten ist erreicht (1 Umkehrpunkt" +
                  std::string(branches == 0 ? "" : branches == 1 ? ", 1 Verzweigungspunkt" : ", 2 Verzweigungspunkte") +
                  ").");
    EXPECT_FALSE(ScratchFolder::Read(settings.outputBase + "_fortsetzung.txt").empty());
}
