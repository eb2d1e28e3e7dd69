#include "own_problem_window.h"

#include <QScreen>
#include <QShortcut>

#include <algorithm>

#include "own_problem_template.h"
#include "solver_dialog_template.h"
#include "formula_help.h"

OwnProblemWindow::OwnProblemWindow(QtDialogWindow& dialog) : dialog_(dialog), window_(OwnProblemDialogTemplate(), &dialog)
{
    // A window of its own with a close button, which sends the cancel command
    // ("Schließen").
    window_.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_.SetCloseRequestCommand(IDC_OWN_CLOSE);
    window_.setWindowModality(Qt::NonModal);
    window_.setWindowIcon(dialog.windowIcon());
    // Ctrl+W hides it as Esc and "Schließen" do.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window_);
    closeKey->setContext(Qt::WindowShortcut);
    QObject::connect(closeKey, &QShortcut::activated, &window_, [this] { window_.close(); });
    // The formula fields explain the formula language, as DGL and Exakt do.
    const QString help = QString::fromUtf8(FormulaLanguageHelp());
    for (const int id : {IDC_START_APPROXIMATION, IDC_LEFT_CONDITION, IDC_RIGHT_CONDITION})
        if (QWidget* control = window_.Control(id))
            control->setToolTip(help);
}

void OwnProblemWindow::Open(DialogEvents& events)
{
    window_.ShowModeless(events);
    if (placed_)
        return;  // where the user left it
    // Placed once shown, when its frame is known. Right of the dialog where the
    // screen has room; on a small screen over the sketch, ending with it, so that
    // it covers no field, no button and not the log that shows the continuation's
    // progress.
    const QScreen* screen = dialog_.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect dialogFrame = dialog_.frameGeometry();
    const QSize frame = window_.frameGeometry().size();
    QPoint place(dialogFrame.right() + 1, dialogFrame.top());
    if (place.x() + frame.width() > room.right() + 1)
        if (const QWidget* sketch = dialog_.Control(IDC_SKETCH_GROUP))
            place = dialog_.mapToGlobal(QPoint(sketch->geometry().left(), sketch->geometry().bottom() + 1)) -
                    QPoint(0, frame.height());
    place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    window_.move(place);
    placed_ = true;
}
