#include <QApplication>
#include <QFile>

#include "process_memory.h"
#include "solver_app.h"
#include "version.h"
#include "qt_german_translations.h"

int main(int argc, char* argv[])
{
    // Before Qt starts its threads: under a memory limit each would otherwise take
    // an arena's 64 MB of address space, and a thread Qt cannot start leaves it
    // waiting for ever.
    ShareArenasUnderALimit(ReadProcessMemory());
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(kProductName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kFileVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kovrane"));
    InstallQtGermanTranslations(application);
    // `kovrane aufgabe.kovrane`: the exercise to open (Qt has taken its own options).
    const QStringList arguments = QCoreApplication::arguments();
    const std::string exerciseFile = arguments.size() > 1 ? QFile::encodeName(arguments.at(1)).toStdString() : "";
    CSolverApp app;
    app.InitInstance(exerciseFile);
    return 0;
}
