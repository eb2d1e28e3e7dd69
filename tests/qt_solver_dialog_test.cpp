// The real dialog on the real Qt window (offscreen): start, keyboard, the German
// locale, and the sketch on screen.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstring>
#include <functional>
#include <memory>

#include "app/sketch_geometry.h"
#include "app/solver_dialog_template.h"
#include "app/solver_dlg.h"
#include "qt_dialog_window.h"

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
}  // namespace

class SolverDialogOnScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<QtDialogWindow> window;
    QtDialogServices services;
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

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        window = std::make_unique<QtDialogWindow>(SolverDialogTemplate());
        dialog = std::make_unique<CSolverDlg>(*window, services);
    }
    void cleanup()
    {
        dialog.reset();
        window.reset();
    }

    void startsWithProblemOneAndTheFocusOnTheList()
    {
        const int result = RunInside([&] {
            QCOMPARE(QApplication::focusWidget(), window->Control(IDC_PROBLEM_LIST));
            auto* list = qobject_cast<QListWidget*>(window->Control(IDC_PROBLEM_LIST));
            QCOMPARE(list->count(), 5);
            QCOMPARE(list->currentRow(), 0);
            QCOMPARE(list->item(4)->text(), QStringLiteral("Funktion 5"));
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
        });
        QCOMPARE(result, static_cast<int>(IDOK));
    }

    // Enter in an edit field or the list, Esc and a close request run Compute and
    // leave the dialog open; "Beenden" ends it.
    void enterEscAndCloseRunCompute_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("Enter in N") << "enter-edit";
        QTest::newRow("Enter in the list") << "enter-list";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("close request") << "close";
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
            } else if (input == "escape") {
                QTest::keyClick(window->Control(IDC_N), Qt::Key_Escape);
            } else {
                window->close();
            }
            QVERIFY(Computed());
            QVERIFY(window->isVisible());
            QVERIFY(window->Control(IDC_DRAW)->isEnabled());
            QVERIFY(window->Control(IDC_OPEN_PICTURE)->isVisible());
        });
        QCOMPARE(result, static_cast<int>(IDOK));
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
            Type(*window, IDC_TOL, "0,5");  // reads as 0: never reached
            Type(*window, IDC_ITMAX, "2");
            QTest::mouseClick(window->Control(IDCANCEL), Qt::LeftButton);
            const std::string log = Log();
            QVERIFY2(log.rfind("Iterationsschritt: 1\r\nY: 17.00000 16.33333 15.66667 15.00000 14.33333 \r\n", 0) == 0,
                     log.c_str());
            QVERIFY(!Computed());
            QCOMPARE(window->ItemText(IDC_TOL_EXPONENT), std::string("FEHLER"));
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
            const auto ops = SketchOperations(dialog->m_pSketchX.get(), dialog->m_pSketchY.get(),
                                              dialog->m_nSketchPoints, 20, "Funktion 1");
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
