// Qt's own texts in German: the context menus of the fields, the standard
// buttons and the file dialogs speak the language of the program's own texts,
// whatever the locale.
#pragma once

class QCoreApplication;

// Installs Qt's German catalogue (qt_de from Qt's translations folder) into the
// application. Returns false, leaving Qt's English texts, when it is missing.
bool InstallQtGermanTranslations(QCoreApplication& application);
