// Writes the three extrapolation files and the plot script for an output base, in
// the working folder, as "Start" and "GnuPG" write them.
#include <cstdio>
#include <string>

#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "fake_dialog_window.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_plot_files BASE\n");
        return 2;
    }
    FakeDialogWindow window(SolverDialogTemplate());
    CSolverDlg dialog(window, window);
    window.Start(dialog);
    window.TypeText(1003, argv[1]);
    window.TypeText(1009, "10");
    window.Click(5);  // Start
    window.Click(6);  // GnuPG
    for (const std::string& message : window.messages)
        std::fprintf(stderr, "%s\n", message.c_str());
    std::printf("%s\n", window.LogText().c_str());
    return window.messages.empty() ? 0 : 1;
}
