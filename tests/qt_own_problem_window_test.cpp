// The window "Eigene Aufgabe" on the real Qt window (offscreen), beside the real
// dialog as the program sets them up: opened by its button, named for a screen
// reader, visited by Tab, typed into while the dialog stays usable.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "accessible_controls.h"
#include "dialog_help.h"
#include "own_problem_template.h"
#include "own_problem_window.h"
#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "qt_dialog_window.h"

class OwnProblemWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QtDialogWindow> window;
    std::unique_ptr<OwnProblemWindow> own;
    QtDialogServices services;
    std::unique_ptr<CSolverDlg> dialog;

    // Runs `body` inside the dialog's modal loop once it is shown, then ends it.
    void RunInside(const std::function<void()>& body)
    {
        QTimer::singleShot(0, window.get(), [&] {
            if (QTest::qWaitForWindowExposed(window.get()))
                body();
            else
                QFAIL("the dialog was not shown");
            QTest::mouseClick(window->Control(IDOK), Qt::LeftButton);
        });
        window->RunModal(*dialog);
    }

    // Entry 6 chosen with the mouse, then "Eigene Aufgabe…" clicked.
    void OpenTheWindow()
    {
        auto* list = qobject_cast<QListWidget*>(window->Control(IDC_PROBLEM_LIST));
        list->scrollToItem(list->item(5));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(5)).center());
        QTest::mouseClick(window->Control(IDC_OWN_PROBLEM), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(&own->Window()));
    }

    static void PressKey(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, key);
    }

private slots:
    void init()
    {
        window = std::make_unique<QtDialogWindow>(SolverDialogTemplate());
        AddDialogHelp(*window);
        own = std::make_unique<OwnProblemWindow>(*window);
        dialog = std::make_unique<CSolverDlg>(*window, services);
        dialog->AttachOwnProblemView(own.get());
    }
    void cleanup()
    {
        dialog.reset();
        own.reset();
        window.reset();
    }

    // Only entry 6 enables the button; it opens a window that is not modal, with
    // a close button, and whose fields are named by their keys.
    void opensFromTheButtonWithNamedFields()
    {
        RunInside([&] {
            QVERIFY(!window->Control(IDC_OWN_PROBLEM)->isEnabled());
            QCOMPARE(ControlNamed(AccessibleControls(window.get()), QStringLiteral("Eigene Aufgabe…")),
                     window->Control(IDC_OWN_PROBLEM));
            OpenTheWindow();
            QtDialogWindow& shown = own->Window();
            QVERIFY(own->IsOpen());
            QCOMPARE(shown.windowTitle(), QStringLiteral("Eigene Aufgabe"));
            QCOMPARE(shown.windowModality(), Qt::NonModal);
            QVERIFY(shown.windowFlags() & Qt::WindowCloseButtonHint);
            // Inside the screen, and over no field, button or list of the dialog,
            // nor its log.
            const QRect placed = shown.frameGeometry();
            QVERIFY(shown.screen()->availableGeometry().contains(placed));
            for (const ControlTemplate& control : SolverDialogTemplate().controls) {
                if (control.kind == ControlKind::StaticText || control.kind == ControlKind::GroupBox ||
                    control.kind == ControlKind::Picture)
                    continue;
                QWidget* widget = window->Control(control.id);
                const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
                QVERIFY2(!placed.intersects(onScreen), qPrintable(QString::number(control.id)));
            }

            const QList<AccessibleControl> controls = AccessibleControls(&shown);
            QVERIFY2(UnnamedControls(controls).isEmpty(), qPrintable(UnnamedControls(controls)));
            const struct {
                const char* name;
                QAccessible::Role role;
                int id;
            } expected[] = {
                {"Startnäherung", QAccessible::EditableText, IDC_START_APPROXIMATION},
                {"Parameter", QAccessible::EditableText, IDC_PARAMETER},
                {"Fortsetzung", QAccessible::EditableText, IDC_CONTINUATION},
                {"Links", QAccessible::EditableText, IDC_LEFT_CONDITION},
                {"Rechts", QAccessible::EditableText, IDC_RIGHT_CONDITION},
                {"Eigenwert", QAccessible::EditableText, IDC_EIGENVALUE},
                {"Berechne beginnt mit der letzten Lösung", QAccessible::CheckBox, IDC_CONTINUE_FROM_LAST},
                {"Fortsetzung zweigt am ersten Verzweigungspunkt ab", QAccessible::CheckBox, IDC_BRANCH_SWITCH},
                {"Fortsetzung", QAccessible::PushButton, IDC_CONTINUATION_RUN},
                {"Eigenwert", QAccessible::PushButton, IDC_EIGENVALUE_RUN},
                {"Schließen", QAccessible::PushButton, IDC_OWN_CLOSE},
            };
            for (const auto& [name, role, id] : expected) {
                bool found = false;
                for (const AccessibleControl& control : controls)
                    found = found || (control.name == QString::fromUtf8(name) && control.role == role &&
                                      control.object == shown.Control(id));
                QVERIFY2(found, name);
            }
        });
    }

    // Its close box, Ctrl+W and Esc hide it (its close request is "Schließen",
    // not the dialog's "Beenden"); the dialog goes on.
    void closeBoxAndCtrlWHideIt()
    {
        RunInside([&] {
            for (int way = 0; way < 3; ++way) {
                OpenTheWindow();
                QtDialogWindow& shown = own->Window();
                QVERIFY(own->IsOpen());
                if (way == 0)
                    QVERIFY(!shown.close());
                else
                    QTest::keySequence(shown.Control(IDC_PARAMETER),
                                       way == 1 ? QKeySequence(Qt::CTRL | Qt::Key_W) : QKeySequence(Qt::Key_Escape));
                QTRY_VERIFY(!own->IsOpen());
                QVERIFY(window->isVisible());
            }
        });
    }

    // Tab visits the fields in the file's order, then the check box and the
    // buttons; typing a condition tells the dialog at once which field it
    // replaces, Space ticks the check box, Esc hides the window and the dialog
    // goes on.
    void tabTypingAndEscape()
    {
        RunInside([&] {
            OpenTheWindow();
            QtDialogWindow& shown = own->Window();
            QCOMPARE(QApplication::focusWidget(), shown.Control(IDC_START_APPROXIMATION));
            for (const int id : {IDC_PARAMETER, IDC_CONTINUATION, IDC_LEFT_CONDITION, IDC_RIGHT_CONDITION,
                                 IDC_EIGENVALUE, IDC_CONTINUE_FROM_LAST, IDC_BRANCH_SWITCH, IDC_CONTINUATION_RUN,
                                 IDC_EIGENVALUE_RUN, IDC_OWN_CLOSE, IDC_START_APPROXIMATION}) {
                PressKey(Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), shown.Control(id));
            }

            shown.Control(IDC_RIGHT_CONDITION)->setFocus();
            QTest::keyClicks(shown.Control(IDC_RIGHT_CONDITION), "y' = 0");
            QCOMPARE(window->ItemText(IDC_OWN_HINT), std::string("Yn ersetzt durch Rechts: nur noch Startwert"));
            shown.Control(IDC_CONTINUE_FROM_LAST)->setFocus();
            PressKey(Qt::Key_Space);
            QVERIFY(shown.IsItemChecked(IDC_CONTINUE_FROM_LAST));

            PressKey(Qt::Key_Escape);
            QVERIFY(!own->IsOpen());
            QVERIFY(!shown.isVisible());
            QVERIFY(window->isVisible());
            // What was typed stays for the next command and the next opening.
            QCOMPARE(dialog->m_strRight, std::string("y' = 0"));
            QVERIFY(dialog->m_bContinueFromLast);
            QTest::mouseClick(window->Control(IDC_OWN_PROBLEM), Qt::LeftButton);
            QVERIFY(own->IsOpen());
            QCOMPARE(shown.ItemText(IDC_RIGHT_CONDITION), std::string("y' = 0"));
        });
    }
};

QTEST_MAIN(OwnProblemWindowTest)
#include "qt_own_problem_window_test.moc"
