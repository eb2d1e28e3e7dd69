#include <QApplication>

#include "app/solver_app.h"
#include "app/version.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(kProductName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kFileVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kovrane"));
    CSolverApp app;
    app.InitInstance();
    return 0;
}
