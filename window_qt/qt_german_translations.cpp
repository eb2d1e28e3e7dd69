#include "qt_german_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtGermanTranslations(QCoreApplication& application)
{
    // qt_de names the catalogues of the modules (qtbase_de, ...), which load with it.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qt_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
