// What the dialog tells about itself beyond its template: accessible names for the
// controls that have no label, the formula help as the tooltip of "DGL :" and
// "Exakt:", and F1, which shows that help in a window of its own beside the dialog.
#pragma once

class QMessageBox;
class QtDialogWindow;

void AddDialogHelp(QtDialogWindow& window);

// The help window that F1 opened last, nullptr before the first F1.
QMessageBox* FormulaHelpWindow(const QtDialogWindow& window);
