#include <QApplication>
#include <QFile>

#include <cstdio>
#include <string>

#include "exercise_texts.h"
#include "process_memory.h"
#include "solver_app.h"
#include "version.h"
#include "qt_german_translations.h"

int main(int argc, char* argv[])
{
    // `--help` and `--version` print and end, before any window or display.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            const std::string text =
                argument == "--version" ? VersionText("kovrane", kFileVersion) : DialogUsageText();
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    // Before Qt starts its threads: under a memory limit each would otherwise take
    // an arena's 64 MB of address space, and a thread Qt cannot start leaves it
    // waiting for ever.
    ShareArenasUnderALimit(ReadProcessMemory());
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(kProductName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kFileVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kovrane"));
    InstallQtGermanTranslations(application);
    // `kovrane aufgabe.kovrane`: the exercise to open (Qt has taken its own options
    // out of argc and argv). The name goes to the file layer as the bytes it is, as
    // the runner takes it: a name in Latin-1 is no UTF-8 that a QString could hold.
#ifdef _WIN32
    const QStringList arguments = QCoreApplication::arguments();
    const std::string exerciseFile = arguments.size() > 1 ? QFile::encodeName(arguments.at(1)).toStdString() : "";
#else
    const std::string exerciseFile = argc > 1 ? std::string(argv[1]) : std::string();
#endif
    CSolverApp app;
    app.InitInstance(exerciseFile);
    return 0;
}
