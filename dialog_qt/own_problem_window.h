// The window "Eigene Aufgabe" on screen: the template's controls in a window of
// its own beside the dialog, not modal, so that the student may type in both
// and watch the log while a continuation runs. Its close button hides it.
#pragma once

#include "own_problem_view.h"
#include "qt_dialog_window.h"

class OwnProblemWindow : public OwnProblemView {
public:
    explicit OwnProblemWindow(QtDialogWindow& dialog);

    DialogWindow& Controls() override { return window_; }
    void Open(DialogEvents& events) override;
    bool IsOpen() const override { return window_.IsShownModeless(); }

    QtDialogWindow& Window() { return window_; }

private:
    QtDialogWindow& dialog_;
    QtDialogWindow window_;
    bool placed_ = false;
};
