/*
 * Sets accessible names and tooltips on the dialog's controls and binds the help key to a message
 * box built on the first press and found again by its object name on later ones.
 */
#include "dialog_help.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>

#include "solver_dialog_template.h"
#include "formula_help.h"
#include "qt_dialog_window.h"

namespace {
const char* const kHelpWindowName = "formulaHelp";

QString HelpText() { return QString::fromUtf8(FormulaLanguageHelp()); }

void ShowFormulaHelp(QtDialogWindow& window)
{
    // One window, not modal, so that the student may type while reading it.
    auto* help = FormulaHelpWindow(window);
    if (!help) {
        // The dialog as parent owns the box and makes it findable as a direct child.
        help = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Formelsprache"), HelpText(),
                               QMessageBox::Ok, &window);
        // Without this name the lookup would fail and every press would build another box.
        help->setObjectName(QString::fromLatin1(kHelpWindowName));
        // Under the default, Qt guesses the format and could take a "<" in the text for markup.
        help->setTextFormat(Qt::PlainText);
        help->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        help->setWindowModality(Qt::NonModal);
    }
    help->show();
    // A box already open may lie behind other windows, where show() alone changes nothing.
    help->raise();
    help->activateWindow();
}
}  // namespace

QMessageBox* FormulaHelpWindow(const QtDialogWindow& window)
{
    return window.findChild<QMessageBox*>(QString::fromLatin1(kHelpWindowName), Qt::FindDirectChildrenOnly);
}

void AddDialogHelp(QtDialogWindow& window)
{
    // The edits are named by their labels; these controls have none.
    const struct {
        int id;
        const char* name;
    } unlabelled[] = {
        {IDC_PROBLEM_LIST, "Funktion"},
        {IDC_TOL_EXPONENT, "TOL als Zehnerpotenz"},
        {IDC_LOG, "Protokoll"},
        {IDC_OPEN_PICTURE, "Ergebnisdatei öffnen"},
    };
    for (const auto& [id, name] : unlabelled)
        if (QWidget* control = window.Control(id))
            control->setAccessibleName(QString::fromUtf8(name));

    for (const int id : {IDC_DGL, IDC_EXACT})
        if (QWidget* control = window.Control(id))
            control->setToolTip(HelpText());
    // Call this once per window: a second shortcut on the same key makes it ambiguous, and
    // activated is then not emitted.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, &window);
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, &window, [&window] { ShowFormulaHelp(window); });
}
