// The window "Eigene Aufgabe" as the dialog sees it: the controls of
// OwnProblemDialogTemplate in a window beside the dialog, which "Eigene Aufgabe…"
// opens and which leaves the dialog usable. The Qt program realises it as a
// window of its own; tests use the fake window.
#pragma once

#include "dialog_window.h"

class OwnProblemView {
public:
    virtual ~OwnProblemView() = default;
    // Its controls; they hold their texts while the window is hidden.
    virtual DialogWindow& Controls() = 0;
    // Shows the window or brings it to the front; the first time, events'
    // OnInitDialog. Controls().EndDialog hides it.
    virtual void Open(DialogEvents& events) = 0;
    virtual bool IsOpen() const = 0;
};
