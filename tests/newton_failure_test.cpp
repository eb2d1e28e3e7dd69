// Why a run missed its tolerance: the reason in Berechne's last line, for problems
// made for each kind of failure.
#include <gtest/gtest.h>

#include "run_engine.h"
#include "dialog_test_support.h"
#include "typed_equation.h"

namespace {
struct Services : Clock, FileSetWriter {
    std::int64_t CounterFrequency() const override { return 1000; }
    std::int64_t CounterValue() const override { return 0; }
    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override { return writer.ReplaceFiles(files); }
    FileWriter writer;
};

struct FailureCase {
    const char* name;
    int problem;
    FieldTexts fields;  // the base is the scratch folder's
    const char* equation;  // entry 6 only
    NewtonFailureKind kind;
    const char* reason;  // the sentence between "(ITMAX=..). " and " Die Datei"
};

const char* const kWandered6 =
    "Ursache: Die Norm von V wuchs oder schwankte, das Newton-Verfahren konvergiert von dieser Startnäherung aus "
    "nicht; eine andere Startnäherung oder einen Parameterwert näher an einem gelösten wählen.";

const FailureCase kCases[] = {
    {"rounding level", 1, {"5", "0", "1", "3", "17", "14.333333333333334", "12", "5", ""}, "",
     NewtonFailureKind::Stalled,
     "Ursache: Die Norm von V sinkt an der Rundungsgrenze der Rechnung nicht weiter; eine Toleranz TOL von "
     "mindestens 1e-15 wählen."},
    {"too few steps", 1, {"5", "1e-8", "1", "3", "17", "14.333333333333334", "1", "5", ""}, "",
     NewtonFailureKind::StillFalling,
     "Ursache: Die Norm von V fiel noch, als die Schritte ausgingen; ein größeres ITMAX wählen."},
    // Bratu's problem beyond its turning point has no solution.
    {"no solution", 6, {"100", "1e-8", "0", "1", "0", "0", "30", "5", ""}, "-4*exp(y)",
     NewtonFailureKind::Wandered, kWandered6},
    {"no solution, one step", 6, {"100", "1e-8", "0", "1", "0", "0", "1", "5", ""}, "-4*exp(y)",
     NewtonFailureKind::Wandered, kWandered6},
    {"a built-in problem far from its solution", 5, {"20", "1e-8", "1", "2", "0", "200", "10", "5", ""}, "",
     NewtonFailureKind::Wandered,
     "Ursache: Die Norm von V wuchs oder schwankte, das Newton-Verfahren konvergiert von der Geraden zwischen den "
     "Randwerten aus nicht; Werte näher an einer gelösten Aufgabe wählen."},
    // The first step leaves y < 0, where the root is not finite.
    {"f not finite", 6, {"9", "1e-8", "0", "1", "1", "1", "10", "5", ""}, "20 + sqrt(y)",
     NewtonFailureKind::NotFinite,
     "Ursache: In Schritt 2 wurden Werte nicht endlich (nan oder inf); f oder eine Ableitung von f war dort nicht "
     "endlich."},
    // f is finite, but the only row's pivot h²·f_y + 2 is 0.
    {"a zero pivot", 6, {"1", "1e-8", "0", "1", "0", "1", "10", "5", ""}, "-8*y", NewtonFailureKind::NotFinite,
     "Ursache: Die Differenzenmatrix ist singulär: In Schritt 1 ist das Pivotelement am Gitterpunkt 1 null. Ein "
     "anderes N wählen, oder die Aufgabe hat keine eindeutige Lösung."},
};
}  // namespace

TEST(NewtonFailure, TheReasonOfEachKind)
{
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        FieldTexts fields = c.fields;
        fields.output = folder.File("lauf");
        RunSettingsReading reading = ReadRunSettings(c.problem, fields);
        ASSERT_FALSE(reading.refusal);
        if (c.problem == kOwnEquationProblem) {
            reading.settings.formulas = formulas::CompileTypedEquation(c.equation, "").formulas;
            ASSERT_TRUE(reading.settings.formulas);
        }
        Services services;
        RunEngine engine(services, services);
        const ComputeAdmission admission = engine.AdmitCompute(reading.settings);
        ASSERT_FALSE(admission.refusal);
        const ComputeOutcome& outcome = engine.Compute(admission);
        ASSERT_EQ(outcome.run.end, RunEnd::NotConverged);
        EXPECT_EQ(outcome.run.failure.kind, c.kind);
        const std::string& log = engine.Log();
        const std::size_t line = log.rfind("-->Berechnung abgebrochen: ");
        ASSERT_NE(line, std::string::npos);
        const std::size_t from = log.find("). ", line) + 3;
        EXPECT_EQ(log.substr(from, log.find(" Die Datei ", from) - from), c.reason);
        EXPECT_TRUE(folder.Contents().empty()) << "no file written";
    }
}

// A difference matrix that is singular or nearly so is said, and no file written:
// slope conditions at both ends of an equation without y leave y fixed up to a
// constant (a zero pivot at the last point); a coefficient that nearly cancels
// 2/h² gives a pivot of 1e-10 whose corrections reach TOL in two steps, yet carry
// rounding errors far above it.
TEST(NewtonFailure, ASingularOrNearlySingularMatrixIsSaid)
{
    struct Case {
        const char* name;
        FieldTexts fields;
        const char* dgl;
        const char* left;
        const char* right;
        RunEnd end;
        const char* reason;
    };
    const Case cases[] = {
        {"y' at both ends", {"10", "1e-8", "0", "1", "0", "0", "10", "5", ""}, "1", "y' = 0", "y' = 1",
         RunEnd::NotConverged,
         "Ursache: Die Differenzenmatrix ist singulär: In Schritt 1 ist das Pivotelement am Gitterpunkt 11 null. "
         "Beide Randbedingungen legen nur y' fest: y ist nur bis auf eine Konstante bestimmt, oder die Aufgabe hat "
         "keine Lösung; an einem Rand y festlegen."},
        {"a pivot of 1e-10", {"15", "1e-8", "0", "2", "1", "0", "10", "5", ""}, "-128.00000001*y", "", "",
         RunEnd::Untrustworthy, "Ursache: Die Differenzenmatrix ist fast singulär (geschätzte Kondition "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        FieldTexts fields = c.fields;
        fields.output = folder.File("lauf");
        RunSettingsReading reading = ReadRunSettings(kOwnEquationProblem, fields);
        ASSERT_FALSE(reading.refusal);
        reading.settings.formulas = formulas::CompileTypedEquation(formulas::TypedEquationTexts(c.dgl, "", c.left, c.right)).formulas;
        ASSERT_TRUE(reading.settings.formulas);
        Services services;
        RunEngine engine(services, services);
        const ComputeOutcome& outcome = engine.Compute(engine.AdmitCompute(reading.settings));
        EXPECT_EQ(outcome.run.end, c.end);
        const std::string& log = engine.Log();
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("Startnäherung"), std::string::npos) << "no start cures a singular matrix";
        EXPECT_TRUE(folder.Contents().empty()) << "no file written";
    }
}
