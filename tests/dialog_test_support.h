// The dialog over the fake window, started as the program starts it.
#pragma once

#include <string>

#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "fake_dialog_window.h"
#include "scratch_folder.h"

struct DialogFixture {
    FakeDialogWindow window{SolverDialogTemplate()};
    CSolverDlg dialog{window, window};
    ScratchFolder folder;

    DialogFixture() { window.Start(dialog); }

    // Types the fields of a run; the output base goes into the scratch folder.
    void Type(int id, const std::string& text) { window.TypeText(id, text); }
    std::string Base(const std::string& name = "lauf") const { return folder.File(name); }
    const std::string& Log() const { return window.LogText(); }
    bool DrawEnabled() const { return window.IsItemEnabled(IDC_DRAW); }
    bool PictureShown() const { return window.IsItemVisible(IDC_OPEN_PICTURE); }
};

#include <ostream>

// Readable drawing operations in test failures.
inline void PrintTo(const DrawOperation& op, std::ostream* out)
{
    static const char* const kNames[] = {"MoveTo", "LineTo", "TextOut"};
    *out << kNames[static_cast<int>(op.kind)] << "(" << op.x << ", " << op.y;
    if (op.kind == DrawOperation::Kind::TextOut)
        *out << ", \"" << op.text << "\"";
    *out << ")";
}
