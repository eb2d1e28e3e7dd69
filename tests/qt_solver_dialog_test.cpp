// The real dialog on the real Qt window (offscreen), as the program sets it up:
// start, keyboard, the German locale, Qt's German texts, the accessible names,
// and the sketch on screen.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <memory>

#include "accessible_controls.h"
#include "dialog_help.h"
#include "sketch_geometry.h"
#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "formula_help.h"
#include "log_view.h"
#include "qt_dialog_window.h"
#include "qt_german_translations.h"

namespace {
QImage OnScreen(QtDialogWindow& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsDark(const QImage& image, int x, int y) { return image.pixelColor(x, y).lightness() < 80; }

void Type(QtDialogWindow& window, int id, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(window.Control(id));
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The program's services, noting the cursor whenever a file set is written.
class CursorNotingServices : public QtDialogServices {
public:
    std::vector<Qt::CursorShape> cursors;
    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursors.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
        return QtDialogServices::ReplaceFiles(files);
    }
};

// The log's visual lines from its last whole one up, as texts: [0] the bottom one.
QStringList BottomLines(QtDialogWindow& window, int count)
{
    auto* log = qobject_cast<LogView*>(window.Control(IDC_LOG));
    const std::vector<LogView::VisualLine> lines = log->VisibleLines();
    QStringList texts;
    const int whole = std::min<int>(log->PageLines(), static_cast<int>(lines.size()));
    for (int i = whole - 1; i >= 0 && texts.size() < count; --i)
        texts << QString::fromUtf8(log->LogText().substr(lines[i].begin, lines[i].end - lines[i].begin));
    return texts;
}
}  // namespace

class SolverDialogOnScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<QtDialogWindow> window;
    CursorNotingServices services;
    std::unique_ptr<CSolverDlg> dialog;
    QTemporaryDir folder;

    // Runs `body` inside the modal loop once the window is shown; ends the dialog
    // with "Beenden" unless the body did. Returns the dialog's result.
    int RunInside(const std::function<void()>& body)
    {
        QTimer::singleShot(0, window.get(), [&] {
            if (QTest::qWaitForWindowExposed(window.get()))
                body();
            else
                QFAIL("the dialog was not shown");
            if (window->isVisible())
                QTest::mouseClick(window->Control(IDOK), Qt::LeftButton);
        });
        return window->RunModal(*dialog);
    }
    std::string Log() const { return window->ItemText(IDC_LOG); }
    bool Computed() const { return Log().find("Toleranz in Schritt ") != std::string::npos; }

    bool germanQt = false;

private slots:
    void initTestCase() { germanQt = InstallQtGermanTranslations(*QCoreApplication::instance()); }
    void init()
    {
        QVERIFY(folder.isValid());
        window = std::make_unique<QtDialogWindow>(SolverDialogTemplate());
        AddDialogHelp(*window);
        dialog = std::make_unique<CSolverDlg>(*window, services);
    }
    void cleanup()
    {
        dialog.reset();
        window.reset();
        services.cursors.clear();
    }

    // After Berechne the view shows the end of the log, however long the step log
    // before it: the time line is the bottom line and whole, the line that says how
    // the run ended above it. The file is written under the busy cursor, which is
    // gone afterwards.
    void computeShowsTheEndOfTheLog_data()
    {
        QTest::addColumn<QString>("tol");
        QTest::addColumn<QString>("ending");  // the beginning of the line above the time
        QTest::newRow("reached, 5000 points") << "0.00000001" << "Daten in Datei ";
        QTest::newRow("not reached") << "0" << "-->Berechnung abgebrochen: Die Toleranz TOL=0 ";
    }
    void computeShowsTheEndOfTheLog()
    {
        QFETCH(QString, tol);
        QFETCH(QString, ending);
        QFile::remove(folder.filePath("lauf.txt"));
        RunInside([&] {
            Type(*window, IDC_OUTPUT, folder.filePath("lauf"));
            Type(*window, IDC_N, "5000");
            Type(*window, IDC_TOL, tol);
            QTest::mouseClick(window->Control(IDCANCEL), Qt::LeftButton);
            QVERIFY(!QGuiApplication::overrideCursor());
            const QStringList bottom = BottomLines(*window, 6);
            QCOMPARE(bottom.size(), 6);
            QVERIFY2(bottom[0].startsWith(QString::fromUtf8("Benötigte Zeit: ")) && bottom[0].endsWith(" ms"),
                     qPrintable(bottom[0]));
            QStringList above = bottom.mid(1);  // the lines above, maybe wrapped
            std::reverse(above.begin(), above.end());
            QVERIFY2(above.join(QString()).contains(ending), qPrintable(above.join(QStringLiteral("|"))));
            auto* log = qobject_cast<LogView*>(window->Control(IDC_LOG));
            QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
            QVERIFY(log->verticalScrollBar()->maximum() > 1000);  // where 999 lines did not reach
        });
        if (tol == "0") {
            QVERIFY(services.cursors.empty());
            QVERIFY(!QFile::exists(folder.filePath("lauf.txt")));
        } else {
            QCOMPARE(services.cursors, std::vector<Qt::CursorShape>{Qt::WaitCursor});
        }
    }

    // GnuPG takes the base and N as typed, keeps them in their fields, and shows its
    // line whole at the bottom of the log.
    void gnupgWritesForTheTypedBase()
    {
        RunInside([&] {
            Type(*window, IDC_OUTPUT, folder.filePath("lauf"));
            QTest::mouseClick(window->Control(IDCANCEL), Qt::LeftButton);
            Type(*window, IDC_OUTPUT, folder.filePath("neu"));
            Type(*window, IDC_N, "7");
            QTest::mouseClick(window->Control(IDC_GNUPLOT), Qt::LeftButton);
            QCOMPARE(window->ItemText(IDC_OUTPUT), folder.filePath("neu").toStdString());
            QCOMPARE(window->ItemText(IDC_N), std::string("7"));
            QVERIFY(QFile::exists(folder.filePath("neu_skript.plt")));
            QVERIFY(!QFile::exists(folder.filePath("lauf_skript.plt")));
            const QStringList bottom = BottomLines(*window, 1);
            QCOMPARE(bottom.value(0), QStringLiteral("-->GNUPlot Skript in %1_skript.plt gespeichert")
                                          .arg(folder.filePath("neu")));
        });
        QCOMPARE(services.cursors, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
    }

    void startsWithProblemOneAndTheFocusOnTheList()
    {
        const int result = RunInside([&] {
            QCOMPARE(QApplication::focusWidget(), window->Control(IDC_PROBLEM_LIST));
            auto* list = qobject_cast<QListWidget*>(window->Control(IDC_PROBLEM_LIST));
            QCOMPARE(list->count(), 6);
            QCOMPARE(list->currentRow(), 0);
            QCOMPARE(list->item(4)->text(), QStringLiteral("Funktion 5"));
            QCOMPARE(list->item(5)->text(), QStringLiteral("Funktion 6 (eigene)"));
            QCOMPARE(window->ItemText(IDC_YN), std::string("14.333333333333334"));
            QCOMPARE(window->ItemText(IDC_DGL), std::string("(32 + 2x³ - y*y') / 8"));
            QVERIFY(!window->Control(IDC_DRAW)->isEnabled());
            QVERIFY(!window->Control(IDC_OPEN_PICTURE)->isVisible());

            // Choosing problem 4 with the mouse fills in its fields.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
            list->scrollToItem(list->item(3));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
            QCOMPARE(window->ItemText(IDC_Y0), std::string("1.193147180559945"));
            QCOMPARE(window->ItemText(IDC_EXACT), std::string("1/x + log(x)"));

            // The own equation: its formula fields take typing, the built-in ones not.
            auto* dgl = qobject_cast<QLineEdit*>(window->Control(IDC_DGL));
            QVERIFY(dgl->isReadOnly());
            list->scrollToItem(list->item(5));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(5)).center());
            QVERIFY(!dgl->isReadOnly());
            dgl->setFocus();
            dgl->selectAll();
            QTest::keyClicks(dgl, "y + x");
            QCOMPARE(window->ItemText(IDC_DGL), std::string("y + x"));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
            QVERIFY(dgl->isReadOnly());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(5)).center());
            QCOMPARE(window->ItemText(IDC_DGL), std::string("y + x"));
        });
        QCOMPARE(result, static_cast<int>(IDOK));
    }

    // A screen reader finds every control by a name: each edit by its label, each
    // button by its caption, the rest by what they are.
    void everyControlHasAnAccessibleName()
    {
        RunInside([&] {
            const QList<AccessibleControl> controls = AccessibleControls(window.get());
            QVERIFY2(UnnamedControls(controls).isEmpty(), qPrintable(UnnamedControls(controls)));
            const struct {
                const char* name;
                int id;
            } expected[] = {
                {"DGL", IDC_DGL},           {"Exakt", IDC_EXACT},       {"Ausgabe", IDC_OUTPUT},
                {"N", IDC_N},               {"ITMAX", IDC_ITMAX},       {"Komma", IDC_KOMMA},
                {"TOL", IDC_TOL},           {"X0", IDC_X0},             {"Y0", IDC_Y0},
                {"Xn", IDC_XN},             {"Yn", IDC_YN},             {"Funktion", IDC_PROBLEM_LIST},
                {"Protokoll", IDC_LOG},     {"TOL als Zehnerpotenz", IDC_TOL_EXPONENT},
                {"Beenden", IDOK},          {"Berechne", IDCANCEL},     {"Draw", IDC_DRAW},
                {"Start", IDC_START},       {"GnuPG", IDC_GNUPLOT},     {"Auswertung", IDC_ANALYSIS},
            };
            for (const auto& [name, id] : expected)
                QVERIFY2(ControlNamed(controls, QString::fromUtf8(name)) == window->Control(id), name);
            // The picture is there to be named once a run has written its file.
            Type(*window, IDC_OUTPUT, folder.filePath("lauf"));
            QTest::mouseClick(window->Control(IDCANCEL), Qt::LeftButton);
            QVERIFY(ControlNamed(AccessibleControls(window.get()), QStringLiteral("Ergebnisdatei öffnen")) ==
                    window->Control(IDC_OPEN_PICTURE));
        });
    }

    // Qt's own texts are German: the context menu of a field, found by its name.
    void theContextMenuOfAFieldIsGerman()
    {
        QVERIFY2(germanQt, "Qt's German catalogue qt_de did not load");
        RunInside([&] {
            auto* tol = qobject_cast<QLineEdit*>(ControlNamed(AccessibleControls(window.get()), QStringLiteral("TOL")));
            QVERIFY(tol);
            const std::unique_ptr<QMenu> menu(tol->createStandardContextMenu());
            QStringList texts;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    texts << action->text().remove(u'&').section(u'\t', 0, 0);
            for (const char* german : {"Rückgängig", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"})
                QVERIFY2(texts.contains(QString::fromUtf8(german)), qPrintable(texts.join(u'|')));
        });
    }

    // The formula help: the tooltip of both formula fields, and F1 from any control
    // shows it in a window that leaves the dialog usable, so that the student can
    // type while reading it.
    void f1AndTheFormulaFieldsShowTheFormulaHelp()
    {
        const QString help = QString::fromUtf8(FormulaLanguageHelp());
        QCOMPARE(window->Control(IDC_DGL)->toolTip(), help);
        QCOMPARE(window->Control(IDC_EXACT)->toolTip(), help);
        RunInside([&] {
            QVERIFY(!FormulaHelpWindow(*window));
            window->Control(IDC_N)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            QMessageBox* shown = FormulaHelpWindow(*window);
            QVERIFY(shown);
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QCOMPARE(shown->text(), help);
            QVERIFY(!shown->isModal());
            const QList<AccessibleControl> controls = AccessibleControls(shown);
            QVERIFY2(UnnamedControls(controls).isEmpty(), qPrintable(UnnamedControls(controls)));
            Type(*window, IDC_N, "30");
            QCOMPARE(window->ItemText(IDC_N), std::string("30"));
            // A second F1 shows the same window again.
            QTest::keyClick(window->Control(IDC_N), Qt::Key_F1);
            QCOMPARE(window->findChildren<QMessageBox*>().size(), 1);
            shown->close();
        });
    }

    // Enter in an edit field or the list and Esc run Compute and leave the dialog
    // open; "Beenden" ends it.
    void enterEscAndCloseRunCompute_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("Enter in N") << "enter-edit";
        QTest::newRow("Enter in the list") << "enter-list";
        QTest::newRow("Esc") << "escape";
    }
    void enterEscAndCloseRunCompute()
    {
        QFETCH(QString, input);
        const int result = RunInside([&] {
            Type(*window, IDC_OUTPUT, folder.filePath("lauf"));
            Type(*window, IDC_N, "3");
            if (input == "enter-edit") {
                QTest::keyClick(window->Control(IDC_N), Qt::Key_Return);
            } else if (input == "enter-list") {
                window->Control(IDC_PROBLEM_LIST)->setFocus();
                QTest::keyClick(window->Control(IDC_PROBLEM_LIST), Qt::Key_Return);
            } else {
                QTest::keyClick(window->Control(IDC_N), Qt::Key_Escape);
            }
            QVERIFY(Computed());
            QVERIFY(window->isVisible());
            QVERIFY(window->Control(IDC_DRAW)->isEnabled());
            QVERIFY(window->Control(IDC_OPEN_PICTURE)->isVisible());
        });
        QCOMPARE(result, static_cast<int>(IDOK));
    }

    // What a screen reader reads of the log: a read-only multi-line text with the
    // accessible text interface, its lines in characters (umlauts one each), the
    // caret; F6 takes the focus there without being a tab stop; the menu of
    // "Aufgabe" is named and shows its keys.
    void theLogReadsThroughTheAccessibleTextInterface()
    {
        RunInside([&] {
            Type(*window, IDC_OUTPUT, folder.filePath("lauf"));
            Type(*window, IDC_N, "3");
            QTest::keyClick(window->Control(IDC_N), Qt::Key_Return);
            QVERIFY(Computed());
            QWidget* log = window->Control(IDC_LOG);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(log);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), QAccessible::EditableText);
            QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Protokoll"));
            QVERIFY(accessible->state().readOnly && accessible->state().multiLine);
            QAccessibleTextInterface* text = accessible->textInterface();
            QVERIFY2(text, "the log has no text interface");
            const QString shown = QString::fromStdString(Log()).remove(QLatin1Char('\r'));
            QCOMPARE(text->characterCount(), static_cast<int>(QString::fromStdString(Log()).size()));
            const int reached = QString::fromStdString(Log()).indexOf(QStringLiteral("Toleranz in Schritt"));
            QVERIFY(reached > 0);
            int start = -1, end = -1;
            const QString line = text->textAtOffset(reached + 3, QAccessible::LineBoundary, &start, &end);
            QVERIFY2(line.startsWith(QStringLiteral("Toleranz in Schritt 4 erreicht")), qPrintable(line));
            QVERIFY(shown.contains(QStringLiteral("Benötigte Zeit")));
            text->setCursorPosition(reached);
            QCOMPARE(text->cursorPosition(), reached);
            text->setSelection(0, reached, reached + 8);
            QCOMPARE(text->selectionCount(), 1);
            QCOMPARE(text->text(reached, reached + 8), QStringLiteral("Toleranz"));

            QVERIFY(window->Control(IDC_LOG)->focusPolicy() != Qt::TabFocus);
            window->Control(IDC_N)->setFocus();
            QTest::keyClick(window->Control(IDC_N), Qt::Key_F6);
            QCOMPARE(QApplication::focusWidget(), log);

            auto* exercise = qobject_cast<QPushButton*>(window->Control(IDC_EXERCISE));
            QVERIFY(exercise && exercise->menu());
            QCOMPARE(exercise->menu()->accessibleName(), QStringLiteral("Aufgabe"));
            for (QAction* action : exercise->menu()->actions()) {
                QVERIFY(!action->shortcut().isEmpty());
                QVERIFY(action->isShortcutVisibleInContextMenu());
            }
        });
    }

    // A close request from a window manager ends the dialog as "Beenden" does: no
    // Berechne, no file written over.
    void aCloseRequestEndsTheDialogWithoutComputing()
    {
        const int result = RunInside([&] {
            Type(*window, IDC_OUTPUT, folder.filePath("geschlossen"));
            window->close();
            QTest::qWait(20);
            QVERIFY(!window->isVisible());
        });
        QCOMPARE(result, static_cast<int>(IDOK));
        QVERIFY(!Computed());
        QVERIFY(!QFile::exists(folder.filePath("geschlossen.txt")));
    }

    // Run with LC_ALL=de_DE.UTF-8 (and SOLVER_GERMAN_LOCALE_RUN=1): the program
    // still writes and reads the point.
    void aGermanLocaleChangesNoNumber()
    {
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        const bool german = numeric && std::strncmp(numeric, "de_DE", 5) == 0;
        if (!german && qEnvironmentVariableIsEmpty("SOLVER_GERMAN_LOCALE_RUN"))
            QSKIP("runs in the German-locale run of this test");
        if (!german)
            QFAIL(qPrintable(QStringLiteral("the German locale is missing; LC_NUMERIC is %1").arg(numeric)));
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        RunInside([&] {
            Type(*window, IDC_OUTPUT, folder.filePath("lauf"));
            Type(*window, IDC_N, "3");
            Type(*window, IDC_TOL, "0,5");  // a half in every locale: reached in step 2
            Type(*window, IDC_ITMAX, "2");
            QTest::mouseClick(window->Control(IDCANCEL), Qt::LeftButton);
            const std::string log = Log();
            QVERIFY2(log.rfind("Iterationsschritt: 1\r\nY: 17.00000 16.33333 15.66667 15.00000 14.33333 \r\n", 0) == 0,
                     log.c_str());
            QVERIFY2(log.find("Toleranz in Schritt 2 erreicht") != std::string::npos, log.c_str());
            QVERIFY(Computed());
            Type(*window, IDC_TOL, "0.00000001");
            Type(*window, IDC_ITMAX, "10");
            QTest::mouseClick(window->Control(IDCANCEL), Qt::LeftButton);
            QVERIFY(Computed());
            QVERIFY(Log().find("Benötigte Zeit: ") != std::string::npos);
            QVERIFY(Log().find(',') == std::string::npos);
        });
    }

    // After Compute and Draw the axes and the curve are on screen; a repaint leaves
    // only the axes.
    void drawShowsTheSketchUntilTheNextPaint()
    {
        RunInside([&] {
            Type(*window, IDC_OUTPUT, folder.filePath("lauf"));
            QTest::mouseClick(window->Control(IDCANCEL), Qt::LeftButton);
            QTest::mouseClick(window->Control(IDC_DRAW), Qt::LeftButton);
            QCoreApplication::processEvents();
            const auto ops = SketchOperations(dialog->SketchPoints(), 20, "Funktion 1");
            const QImage drawn = OnScreen(*window);
            for (int y : {130, 200, 300, 330})
                QVERIFY(IsDark(drawn, 60, y));  // vertical axis
            for (int x : {70, 200, 340})
                QVERIFY(IsDark(drawn, x, 332));  // horizontal axis
            std::vector<QPoint> curve;
            for (std::size_t i = ops.size() - 22; i < ops.size(); ++i)
                curve.emplace_back(ops[i].x, ops[i].y);
            QCOMPARE(ops[ops.size() - 22].kind, DrawOperation::Kind::MoveTo);
            for (std::size_t i = 0; i + 1 < curve.size(); ++i)  // each segment starts with a dark pixel
                QVERIFY2(IsDark(drawn, curve[i].x(), curve[i].y()), qPrintable(QString::number(i)));

            window->repaint();
            const QImage later = OnScreen(*window);
            QVERIFY(IsDark(later, 60, 200) && IsDark(later, 200, 332));
            int stillDark = 0;
            for (std::size_t i = 1; i + 1 < curve.size(); ++i)
                stillDark += IsDark(later, curve[i].x(), curve[i].y());
            QCOMPARE(stillDark, 0);
        });
    }
};

QTEST_MAIN(SolverDialogOnScreen)
#include "qt_solver_dialog_test.moc"
