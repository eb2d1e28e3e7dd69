// The window "Eigene Aufgabe" over a fake window of its own, for the tests and
// the fuzzer.
#pragma once

#include "own_problem_template.h"
#include "own_problem_view.h"
#include "fake_dialog_window.h"

class FakeOwnProblemView : public OwnProblemView {
public:
    FakeDialogWindow window{OwnProblemDialogTemplate()};
    DialogWindow& Controls() override { return window; }
    void Open(DialogEvents& events) override { window.ShowModeless(events); }
    bool IsOpen() const override { return window.IsShownModeless(); }
};
