// Writes the logs and files of a fixed set of runs into a folder, so that builds
// with different optimisation levels can be compared byte for byte.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "counting_services.h"
#include "exercise_settings.h"
#include "fake_dialog_window.h"
#include "run_engine.h"
#include "typed_equation.h"
#include "typed_system.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: result_dump FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);  // relative bases: the logs name no folder
    FakeDialogWindow window(SolverDialogTemplate());
    CSolverDlg dialog(window, window);
    window.Start(dialog);
    auto saveLog = [&](const std::string& name) {
        std::ofstream(name, std::ios::binary) << window.LogText();
    };

    // The worked example: problem 1, N = 3, Komma 6.
    window.TypeText(1003, "worked");
    window.TypeText(1009, "3");
    window.TypeText(1012, "6");
    window.Click(2);
    saveLog("worked.log");
    for (int index = 0; index < 5; ++index) {
        window.SelectListEntry(1019, index);
        const std::string base = "problem" + std::to_string(index + 1);
        window.TypeText(1003, base);
        window.TypeText(1012, "15");
        window.Click(2);
        saveLog("problem" + std::to_string(index + 1) + ".log");
        window.TypeText(1009, "10");
        window.Click(5);
        saveLog("problem" + std::to_string(index + 1) + "-extrapolation.log");
        // Genauigkeit from N = 10: every Start of the study and its file.
        window.TypeText(1021, "1e-10");
        window.Click(9);
        saveLog("problem" + std::to_string(index + 1) + "-accuracy.log");
    }

    // Fortsetzung of Bratu's problem on [0, 1] and of its half with y'(1/2) = 0:
    // every point, the turning point and the file.
    const struct {
        const char* base;
        const char* xn;
        const char* n;
        const char* right;
    } curves[] = {{"bratu", "1", "100", ""}, {"bratu-half", "0.5", "50", "y' = 0"}};
    for (const auto& curve : curves) {
        CountingServices services;
        RunEngine engine(services, services);
        RunSettings settings =
            ReadRunSettings(6, {curve.n, "1e-10", "0", curve.xn, "0", "0", "20", "15", curve.base}).settings;
        formulas::TypedEquationTexts texts("-lambda*exp(y)", "", "", curve.right);
        texts.parameterName = "lambda";
        texts.parameterValue = 1.0;
        settings.formulas = formulas::CompileTypedEquation(texts).formulas;
        AddContinuationSettings(settings, "lambda = 1", "0 bis 3.6");
        engine.Continue(engine.AdmitContinuation(settings));
        std::ofstream(std::string(curve.base) + "-continuation.log", std::ios::binary) << engine.Log();
    }

    // A nonlinear system of three unknowns with coupled conditions: Berechne and
    // Start, their logs and files.
    {
        CountingServices services;
        RunEngine engine(services, services);
        RunSettings settings = ReadRunSettings(6, {"20", "1e-12", "0", "1", "0", "0", "30", "15", "system"}).settings;
        formulas::TypedSystemTexts texts;
        texts.unknowns = "u, v, w";
        texts.equation = "u^2*v + w; v^2*u - w*sin(x); w*u' - v'";
        texts.exactSolution = "exp(x); exp(-x); ";
        texts.left = "u = 1; v' + u' = 0; w - u*v = 0";
        texts.right = "u*v = 1; u' = exp(1); w' = 0";
        texts.start = "1 + 1.7*x; 1 - 0.6*x; 0";
        settings.system = formulas::CompileTypedSystem(texts).formulas;
        engine.Compute(engine.AdmitCompute(settings));
        std::ofstream("system.log", std::ios::binary) << engine.Log();
        settings.n = 8;
        engine.Extrapolate(engine.AdmitExtrapolation(settings));
        std::ofstream("system-extrapolation.log", std::ios::binary) << engine.Log();
    }
    return 0;
}
