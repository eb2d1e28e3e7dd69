// The Qt dialog window over the real dialog template, driven by a recording stub of
// DialogEvents: controls and their places, input routing, texts, painting, services.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include <thread>

#include <signal.h>

#include "sketch_geometry.h"
#include "own_problem_template.h"
#include "solver_dialog_template.h"
#include "log_view.h"
#include "qt_dialog_window.h"

namespace {

constexpr int kTestEnd = 4711;  // the result with which the helper ends a dialog

struct StubEvents : DialogEvents {
    QtDialogWindow* window = nullptr;
    std::vector<std::pair<int, Notification>> commands;
    std::function<bool()> onInit;
    std::vector<DrawOperation> paintOperations;  // drawn by every OnPaint
    int paints = 0;
    int endingCommand = -1;  // a command that ends the dialog with its id as result

    bool OnInitDialog() override { return onInit ? onInit() : true; }
    void OnCommand(int id, Notification notification) override
    {
        commands.emplace_back(id, notification);
        if (id == endingCommand)
            window->EndDialog(id);
    }
    void OnPaint() override
    {
        ++paints;
        window->Paint(paintOperations);
    }
    std::vector<std::string> drops;
    void OnDropFile(const std::string& path) override { drops.push_back(path); }
    std::vector<int> Clicks() const
    {
        std::vector<int> ids;
        for (const auto& [id, notification] : commands)
            if (notification == Notification::Clicked)
                ids.push_back(id);
        return ids;
    }
};

DrawOperation MoveTo(int x, int y) { return {DrawOperation::Kind::MoveTo, x, y, {}}; }
DrawOperation LineTo(int x, int y) { return {DrawOperation::Kind::LineTo, x, y, {}}; }
DrawOperation TextOut(int x, int y, std::string text) { return {DrawOperation::Kind::TextOut, x, y, std::move(text)}; }

bool IsBlack(const QImage& image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::black); }

// What the dialog looks like on screen right now (the backing store, not a new paint).
QImage OnScreen(QtDialogWindow& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The log as it reads on screen: its visual lines, a line break after each of its
// lines but the last, no '\r'.
QString Shown(QWidget* widget)
{
    auto* log = qobject_cast<LogView*>(widget);
    if (!log)
        return QStringLiteral("(no log view)");
    const std::vector<LogView::VisualLine> lines = log->VisibleLines();
    QString shown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        shown += LogView::DisplayText(log->LogText().substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (lines[i].endsParagraph && i + 1 < lines.size())
            shown += QLatin1Char('\n');
    }
    return shown;
}

// Every caption of the window's controls shows whole at the font the control uses.
void VerifyCaptionsFit(const QWidget& window)
{
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QFontMetrics metrics(child->font());
        if (auto* label = qobject_cast<QLabel*>(child); label && label->pixmap().isNull()) {
            const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 1000),
                                                      Qt::TextWordWrap | Qt::AlignLeft, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->text()));
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            QVERIFY2(metrics.horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(button->text()));
            QVERIFY(metrics.height() + 6 <= button->height());
        } else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            QVERIFY2(metrics.horizontalAdvance(group->title()) + 12 <= group->width(),
                     qPrintable(group->title()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            QVERIFY(metrics.height() + 4 <= edit->height());
        } else if (auto* box = qobject_cast<QCheckBox*>(child)) {
            // Qt's own measure of the box and its caption.
            QVERIFY2(box->sizeHint().width() <= box->width() && box->sizeHint().height() <= box->height(),
                     qPrintable(box->text()));
        }
    }
}

void PressKey(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

// True while the process exists, a zombie not yet waited for included.
#ifndef _WIN32
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0; }
#endif

// An opener program in `folder` that notes "pid path" on a line of its own, then
// runs `script`.
struct FakeOpener {
    FakeOpener(const QTemporaryDir& folder, const QString& body)
        : program(folder.filePath("oeffner")), notes(folder.filePath("laeufe"))
    {
        std::ofstream(program.toStdString()) << "#!/bin/sh\necho \"$$ $1\" >> '" << notes.toStdString() << "'\n"
                                             << body.toStdString() << "\n";
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Each run's pid and the path it was given.
    QList<std::pair<pid_t, QString>> Runs() const
    {
        QList<std::pair<pid_t, QString>> runs;
        QFile file(notes);
        if (!file.open(QIODevice::ReadOnly))
            return runs;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                runs.append({static_cast<pid_t>(line.left(space).toLong()), QString::fromUtf8(line.mid(space + 1))});
        }
        return runs;
    }
    QString program, notes;
};

}  // namespace

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

class QtDialogWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QtDialogWindow> window;

    QtDialogServices services;
    StubEvents events;

    // Runs `body` inside RunModal once the window is exposed, then ends the dialog
    // unless the body did. Returns the result of RunModal.
    int RunInside(const std::function<void()>& body)
    {
        QTimer::singleShot(0, window.get(), [&] {
            if (QTest::qWaitForWindowExposed(window.get()))
                body();
            else
                QFAIL("the dialog was not shown");
            if (window->isVisible())
                window->EndDialog(kTestEnd);
        });
        return window->RunModal(events);
    }

private slots:
    void init()
    {
        window = std::make_unique<QtDialogWindow>(SolverDialogTemplate());
        events = StubEvents();
        events.window = window.get();
    }
    void cleanup() { window.reset(); }

    void everyControlExistsAtItsPixelRect()
    {
        const DialogTemplate& dialog = SolverDialogTemplate();
        QCOMPARE(window->size(), QSize(695, 606));
        QCOMPARE(window->pos(), QPoint(0, 0));
        const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The 37 controls of the dialog and, after them, the button "Auswertung" in
        // the free place left of "Beenden", the hint under the list and the button
        // "Aufgabe" under "Auswertung", the label, field and button "Genauigkeit"
        // under the sketch, and the button "Eigene Aufgabe…" under "Aufgabe".
        QCOMPARE(children.size() - 7, 37);
        QCOMPARE(dialog.controls.size() - 7, std::size_t(37));
        const ControlTemplate& analysis = dialog.controls[37];
        QCOMPARE(analysis.id, int(IDC_ANALYSIS));
        QCOMPARE(analysis.caption, std::string("Auswertung"));
        QCOMPARE(QRect(analysis.x, analysis.y, analysis.width, analysis.height), QRect(337, 10, 50, 14));
        QCOMPARE(window->windowTitle(), QString::fromUtf8(dialog.caption));
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        // A maximise button, which brings Qt's system-menu hint, but no close button.
        QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowTitleHint);

        // Worked out by hand from the dialog units.
        const struct {
            int id;
            QRect rect;
        } expected[] = {
            {IDC_SKETCH_GROUP, QRect(QPoint(53, 101), QPoint(364, 339))},
            {IDOK, QRect(QPoint(590, 16), QPoint(664, 38))},
            {IDC_LOG, QRect(QPoint(11, 364), QPoint(683, 594))},
            {IDC_X0, QRect(QPoint(423, 276), QPoint(449, 295))},
            {IDC_PROBLEM_LIST, QRect(QPoint(401, 224), QPoint(551, 262))},
            {IDC_OPEN_PICTURE, QRect(266, 63, 15, 17)},  // the bitmap's own size
        };
        for (const auto& [id, rect] : expected) {
            QVERIFY2(window->Control(id), qPrintable(QString::number(id)));
            QCOMPARE(window->Control(id)->geometry(), rect);
        }

        // Each template control has a child of its kind with its caption at its place.
        for (const ControlTemplate& control : dialog.controls) {
            const PixelRect r = ControlPixelRect(control);
            const QPoint topLeft(r.left, r.top);
            QWidget* found = nullptr;
            for (QWidget* child : children)
                if (child->pos() == topLeft)
                    found = child;
            QVERIFY2(found, control.caption.c_str());
            const QString caption = QString::fromUtf8(control.caption);
            switch (control.kind) {
            case ControlKind::StaticText:
                QCOMPARE(qobject_cast<QLabel*>(found)->text(), caption);
                break;
            case ControlKind::GroupBox:
                QCOMPARE(qobject_cast<QGroupBox*>(found)->title(), caption);
                break;
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton:
                QCOMPARE(qobject_cast<QPushButton*>(found)->text(), caption);
                QCOMPARE(qobject_cast<QPushButton*>(found)->isDefault(),
                         control.kind == ControlKind::DefaultPushButton);
                break;
            case ControlKind::Edit:
                QVERIFY(qobject_cast<QLineEdit*>(found) || qobject_cast<LogView*>(found));
                break;
            case ControlKind::ListBox:
                QVERIFY(qobject_cast<QListWidget*>(found));
                break;
            case ControlKind::Picture:
                QVERIFY(qobject_cast<QLabel*>(found) && !qobject_cast<QLabel*>(found)->pixmap().isNull());
                break;
            case ControlKind::CheckBox:
                QCOMPARE(qobject_cast<QCheckBox*>(found)->text(), caption);
                break;
            }
            if (control.kind != ControlKind::Picture)
                QCOMPARE(found->size(), QSize(r.right - r.left, r.bottom - r.top));
        }
    }

    void initialStatesFollowTheStyles()
    {
        QVERIFY(!window->IsItemVisible(IDC_OPEN_PICTURE));
        QVERIFY(!window->IsItemEnabled(IDC_DRAW));
        QVERIFY(window->IsItemEnabled(IDCANCEL) && window->IsItemVisible(IDCANCEL));
        auto* exact = qobject_cast<QLineEdit*>(window->Control(IDC_EXACT));
        auto* tolExponent = qobject_cast<QLineEdit*>(window->Control(IDC_TOL_EXPONENT));
        auto* output = qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT));
        QVERIFY(exact->isReadOnly() && exact->hasFrame() && exact->alignment() == Qt::AlignCenter);
        QVERIFY(tolExponent->isReadOnly() && !tolExponent->hasFrame());
        QVERIFY(!output->isReadOnly() && output->alignment() == Qt::AlignCenter);
        auto* log = qobject_cast<LogView*>(window->Control(IDC_LOG));
        QVERIFY(log);
        QCOMPARE(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(log->focusPolicy(), Qt::ClickFocus);  // no tab stop, but a click gives it the focus
        QCOMPARE(log->TextFont().family(), QtDialogWindow::DialogFont().family());
        QCOMPARE(log->TextFont().pixelSize(), QtDialogWindow::DialogFont().pixelSize());
    }

    // No caption is cut off at the dialog font. Also run with a font configuration
    // that lacks the asked family (SOLVER_WITHOUT_ASKED_FONT=1).
    void captionsFitTheirControls()
    {
        if (!qEnvironmentVariableIsEmpty("SOLVER_WITHOUT_ASKED_FONT"))
            QVERIFY2(QFontInfo(window->font()).family() != QStringLiteral("Liberation Sans"),
                     "the font configuration of this run still has the asked family");
        VerifyCaptionsFit(*window);
        // The window "Eigene Aufgabe", a check box among its controls.
        const QtDialogWindow own(OwnProblemDialogTemplate());
        VerifyCaptionsFit(own);
        // At the asked family it needs no smaller font than the dialog's.
        if (qEnvironmentVariableIsEmpty("SOLVER_WITHOUT_ASKED_FONT"))
            QCOMPARE(own.font(), window->font());
    }

    // A caption too wide or too high for its control at the dialog font makes the
    // dialog narrow its font or make it smaller until it fits; a caption that fits
    // leaves the font as asked.
    void theFontGivesWayToCaptionsThatDoNotFit_data()
    {
        const QFont asked = QtDialogWindow::DialogFont();
        const int advance = QFontMetrics(asked).horizontalAdvance(QStringLiteral("Extrapolation"));
        // Dialog units of a button 15 % narrower than the caption needs at the asked font.
        const int narrowButton = (((advance * 85) / 100 + 8) * 4 + 5) / 6;
        const int wideButton = ((advance * 2 + 8) * 4) / 6;
        QTest::addColumn<int>("buttonWidth");
        QTest::addColumn<int>("editHeight");
        QTest::addColumn<bool>("asAsked");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("fits") << wideButton << 12 << true << false;
        QTest::newRow("button too narrow") << narrowButton << 12 << false << false;
        QTest::newRow("edit too low") << wideButton << 9 << false << true;
    }
    void theFontGivesWayToCaptionsThatDoNotFit()
    {
        QFETCH(int, buttonWidth);
        QFETCH(int, editHeight);
        QFETCH(bool, asAsked);
        QFETCH(bool, smaller);
        const DialogTemplate tight{"Eng",
                                   0,
                                   0,
                                   buttonWidth + 20,
                                   60,
                                   {{ControlKind::PushButton, 1, "Extrapolation", 10, 10, buttonWidth, 14, kStyleTabStop},
                                    {ControlKind::Edit, 1000, "", 10, 30, 40, editHeight, kStyleBorder},
                                    {ControlKind::StaticText, kNoControlId, "TOL=", 10, 45, 40, 8, kStyleGroup}}};
        const QtDialogWindow tightWindow(tight);
        VerifyCaptionsFit(tightWindow);
        const QFont asked = QtDialogWindow::DialogFont();
        const QFont used = tightWindow.font();
        if (asAsked) {
            QCOMPARE(used.pixelSize(), asked.pixelSize());
            QCOMPARE(used.stretch(), asked.stretch());
        } else {
            QVERIFY(used.pixelSize() < asked.pixelSize() || used.stretch() < asked.stretch());
        }
        if (smaller)
            QVERIFY(used.pixelSize() < asked.pixelSize());
        QCOMPARE(QFontInfo(used).family(), QFontInfo(asked).family());
    }

    // "Aufgabe" opens a menu of the two exercise commands; their keys work in any
    // control, and a local file dropped onto a control goes to the dialog.
    void exerciseMenuKeysAndDrop()
    {
        auto* button = qobject_cast<QPushButton*>(window->Control(IDC_EXERCISE));
        QVERIFY(button && button->menu());
        const QList<QAction*> actions = button->menu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QString::fromUtf8("Aufgabe öffnen…"));
        QCOMPARE(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(actions[1]->text(), QString::fromUtf8("Aufgabe speichern…"));
        QCOMPARE(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        RunInside([&] {
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window->Control(IDC_N), Qt::Key_S, Qt::ControlModifier);
            QTest::keyClick(window->Control(IDC_LOG), Qt::Key_O, Qt::ControlModifier);
            actions[1]->trigger();
            QCOMPARE(events.Clicks(), (std::vector<int>{ID_EXERCISE_SAVE, ID_EXERCISE_OPEN, ID_EXERCISE_SAVE}));

            auto drop = [&](int id, const QList<QUrl>& urls) {
                QMimeData data;
                data.setUrls(urls);
                // A drop reaches only the widget that took the drag's entry.
                QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window->Control(id), &enter);
                QDropEvent event(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window->Control(id), &event);
            };
            const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/ä b.kovrane"));
            drop(IDC_N, {file});
            drop(IDC_EXERCISE, {file, QUrl::fromLocalFile(QStringLiteral("/tmp/zweite.kovrane"))});
            drop(IDC_OUTPUT, {QUrl(QStringLiteral("https://example.org/a.kovrane"))});
            QCOMPARE(events.drops.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(events.drops[0]), QString::fromUtf8("/tmp/ä b.kovrane"));
            QCOMPARE(window->ItemText(IDC_N), std::string());
        });
    }

    void tabVisitsTheTabStopsInTemplateOrder()
    {
        RunInside([&] {
            QCOMPARE(QApplication::focusWidget(), window->Control(IDC_PROBLEM_LIST));
            // Draw (3) is disabled; the read-only edits and the log are no tab stops.
            // "Auswertung" follows Draw.
            const int order[] = {IDC_X0,   IDC_Y0,    IDC_XN,    IDC_YN,  IDC_START,   IDC_GNUPLOT,
                                 IDC_OUTPUT, IDC_N,   IDC_ITMAX, IDC_KOMMA, IDC_TOL, IDOK,
                                 IDCANCEL, IDC_ANALYSIS, IDC_EXERCISE, IDC_ACCURACY, IDC_ACCURACY_RUN,
                                 IDC_PROBLEM_LIST};
            for (int id : order) {
                PressKey(Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), window->Control(id));
            }
            // With Draw enabled, "Auswertung" comes right after it.
            window->EnableItem(IDC_DRAW, true);
            window->Control(IDCANCEL)->setFocus();
            for (int id : {IDC_DRAW, IDC_ANALYSIS}) {
                PressKey(Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), window->Control(id));
            }
        });
        QVERIFY(events.commands.empty());
    }

    void initialFocusStaysWhereTheDialogPutItWhenInitReturnsFalse()
    {
        events.onInit = [&] {
            window->Control(IDC_N)->setFocus();
            return false;
        };
        RunInside([&] { QCOMPARE(QApplication::focusWidget(), window->Control(IDC_N)); });
    }

    void enterClicksTheDefaultOrTheFocusedButton_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("command");
        QTest::newRow("edit, Return") << int(IDC_N) << int(Qt::Key_Return) << int(IDCANCEL);
        QTest::newRow("edit, keypad Enter") << int(IDC_X0) << int(Qt::Key_Enter) << int(IDCANCEL);
        QTest::newRow("read-only edit") << int(IDC_DGL) << int(Qt::Key_Return) << int(IDCANCEL);
        QTest::newRow("list") << int(IDC_PROBLEM_LIST) << int(Qt::Key_Return) << int(IDCANCEL);
        QTest::newRow("log") << int(IDC_LOG) << int(Qt::Key_Return) << int(IDCANCEL);
        QTest::newRow("log, keypad Enter") << int(IDC_LOG) << int(Qt::Key_Enter) << int(IDCANCEL);
        QTest::newRow("Beenden focused") << int(IDOK) << int(Qt::Key_Return) << int(IDOK);
        QTest::newRow("Start focused") << int(IDC_START) << int(Qt::Key_Return) << int(IDC_START);
        QTest::newRow("Berechne focused") << int(IDCANCEL) << int(Qt::Key_Return) << int(IDCANCEL);
    }
    void enterClicksTheDefaultOrTheFocusedButton()
    {
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(int, command);
        const std::string logText = "eins\r\nzwei\r\n";
        RunInside([&] {
            window->SetItemText(IDC_LOG, logText);
            window->Control(focus)->setFocus();
            QCOMPARE(QApplication::focusWidget(), window->Control(focus));
            PressKey(Qt::Key(key));
            QVERIFY(window->isVisible());
        });
        QCOMPARE(events.Clicks(), std::vector<int>{command});
        QCOMPARE(window->ItemText(IDC_LOG), logText);
        QCOMPARE(Shown(window->Control(IDC_LOG)), QStringLiteral("eins\nzwei\n"));
    }

    // Esc sends the cancel id; a close request (the window has no close box, but a
    // window manager may still send one) sends the ok id, what "Beenden" sends,
    // and the window stays until the dialog ends itself.
    void escapeSendsCancelAndACloseRequestOk_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("closeRequest");
        QTest::newRow("Esc in an edit") << int(IDC_N) << false;
        QTest::newRow("Esc in the list") << int(IDC_PROBLEM_LIST) << false;
        QTest::newRow("Esc in the log") << int(IDC_LOG) << false;
        QTest::newRow("close request") << int(IDC_N) << true;
    }
    void escapeSendsCancelAndACloseRequestOk()
    {
        QFETCH(int, focus);
        QFETCH(bool, closeRequest);
        const int result = RunInside([&] {
            window->Control(focus)->setFocus();
            if (closeRequest)
                QVERIFY(!window->close());
            else
                PressKey(Qt::Key_Escape);
            QTest::qWait(20);
            QVERIFY(window->isVisible());
        });
        QCOMPARE(events.Clicks(), std::vector<int>{closeRequest ? kOkCommandId : QtDialogWindow::kCancelCommand});
        QCOMPARE(result, kTestEnd);
    }

    // The window manager is asked for no close box (nor a minimise button).
    void theWindowHasNoCloseBox()
    {
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(window->windowFlags() & Qt::CustomizeWindowHint);
    }

    void onlyEndDialogEndsTheDialogWithItsResult()
    {
        events.endingCommand = IDOK;
        const int result = RunInside([&] {
            QTest::mouseClick(window->Control(IDOK), Qt::LeftButton);
            QVERIFY(!window->isVisible());
        });
        QCOMPARE(result, int(IDOK));
        QCOMPARE(events.Clicks(), std::vector<int>{IDOK});
    }

    void endDialogDuringInitReturnsWithoutShowing()
    {
        events.onInit = [&] {
            window->EndDialog(9);
            return true;
        };
        QCOMPARE(window->RunModal(events), 9);
        QVERIFY(!window->isVisible());
    }

    void clicksReachEnabledVisibleControlsOnly()
    {
        RunInside([&] {
            QTest::mouseClick(window->Control(IDC_DRAW), Qt::LeftButton);
            QTest::mouseClick(window->Control(IDC_OPEN_PICTURE), Qt::LeftButton);
            QVERIFY(events.commands.empty());
            window->EnableItem(IDC_DRAW, true);
            window->ShowItem(IDC_OPEN_PICTURE, true);
            QVERIFY(window->IsItemEnabled(IDC_DRAW) && window->IsItemVisible(IDC_OPEN_PICTURE));
            QTest::mouseClick(window->Control(IDC_DRAW), Qt::LeftButton);
            QTest::mouseClick(window->Control(IDC_OPEN_PICTURE), Qt::LeftButton);
            QTest::mouseClick(window->Control(IDC_START), Qt::LeftButton);
            window->ShowItem(IDC_OPEN_PICTURE, false);
            QTest::mouseClick(window->Control(IDC_OPEN_PICTURE), Qt::LeftButton);
        });
        QCOMPARE(events.Clicks(), (std::vector<int>{IDC_DRAW, IDC_OPEN_PICTURE, IDC_START}));
    }

    // Group boxes and labels lie under the controls and take no mouse input, so a
    // click anywhere on a control reaches that control and a click into the sketch
    // reaches the dialog itself.
    void controlsAreOnTopOfGroupBoxes()
    {
        window->ShowItem(IDC_OPEN_PICTURE, true);
        for (const ControlTemplate& control : SolverDialogTemplate().controls) {
            if (control.id == kNoControlId || control.kind == ControlKind::GroupBox ||
                control.kind == ControlKind::StaticText)
                continue;
            QWidget* widget = window->Control(control.id);
            for (const QPoint& point : {widget->geometry().center(), widget->geometry().topLeft() + QPoint(2, 2)}) {
                QWidget* hit = window->childAt(point);
                QVERIFY2(hit == widget || widget->isAncestorOf(hit), qPrintable(QString::number(control.id)));
            }
        }
        QCOMPARE(window->childAt(QPoint(200, 220)), nullptr);         // inside "Skizze"
        QCOMPARE(window->childAt(QPoint(54, 110)), nullptr);          // on its frame
    }

    void listSortsAndNotifiesOnlyUserSelections()
    {
        RunInside([&] {
            for (const char* name : {"b", "ä", "a", "B", "b"})
                window->AddListString(IDC_PROBLEM_LIST, name);
            // Byte order of the UTF-8 texts, equal entries in the order added.
            const char* sorted[] = {"B", "a", "b", "b", "ä"};
            for (int i = 0; i < 5; ++i)
                QCOMPARE(window->ListText(IDC_PROBLEM_LIST, i), std::string(sorted[i]));
            QCOMPARE(window->ListText(IDC_PROBLEM_LIST, 5), std::string());
            QCOMPARE(window->ListSelection(IDC_PROBLEM_LIST), -1);

            window->SetListSelection(IDC_PROBLEM_LIST, 3);
            QCOMPARE(window->ListSelection(IDC_PROBLEM_LIST), 3);
            window->SetListSelection(IDC_PROBLEM_LIST, 17);
            QCOMPARE(window->ListSelection(IDC_PROBLEM_LIST), -1);
            window->SetListSelection(IDC_PROBLEM_LIST, 0);
            QVERIFY(events.commands.empty());

            auto* list = qobject_cast<QListWidget*>(window->Control(IDC_PROBLEM_LIST));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
            QCOMPARE(window->ListSelection(IDC_PROBLEM_LIST), 1);
            list->setFocus();
            PressKey(Qt::Key_Down);
            QCOMPARE(window->ListSelection(IDC_PROBLEM_LIST), 2);
        });
        const std::vector<std::pair<int, Notification>> expected{
            {IDC_PROBLEM_LIST, Notification::SelectionChanged}, {IDC_PROBLEM_LIST, Notification::SelectionChanged}};
        QCOMPARE(events.commands, expected);
    }

    void textsRoundTripByteForByte_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("log with CR LF") << int(IDC_LOG) << QByteArray("N = 20\r\n\r\nx\ty\r\nEnde\r\n")
                                        << QStringLiteral("N = 20\n\nx\ty\nEnde\n");
        QTest::newRow("log, lone CR") << int(IDC_LOG) << QByteArray("a\rb") << QStringLiteral("ab");
        QTest::newRow("read-only edit") << int(IDC_DGL) << QByteArray("y'' = x² · y³ + ä")
                                        << QString::fromUtf8("y'' = x² · y³ + ä");
        QTest::newRow("edit") << int(IDC_OUTPUT) << QByteArray("d:\\lösung") << QString::fromUtf8("d:\\lösung");
        QTest::newRow("button") << int(IDC_START) << QByteArray("Größe") << QString::fromUtf8("Größe");
        QTest::newRow("group box") << int(IDC_SKETCH_GROUP) << QByteArray("Skizze ²") << QString::fromUtf8("Skizze ²");
    }
    void textsRoundTripByteForByte()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        const std::string bytes(text.constData(), static_cast<std::size_t>(text.size()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->SetItemText(id, bytes);
        QCOMPARE(window->ItemText(id), bytes);
        QWidget* widget = window->Control(id);
        if (qobject_cast<LogView*>(widget))
            QCOMPARE(Shown(widget), shown);
        else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(edit->text(), shown);
            QCOMPARE(edit->cursorPosition(), 0);
        } else if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), shown);
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(group->title(), shown);
    }

    void typedTextIsWhatItemTextReturns()
    {
        RunInside([&] {
            window->SetItemText(IDC_N, "2");
            auto* edit = qobject_cast<QLineEdit*>(window->Control(IDC_N));
            edit->setFocus();
            edit->end(false);
            QTest::keyClicks(edit, QStringLiteral("0"));
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Adiaeresis, QString::fromUtf8("ä"), Qt::NoModifier);
        });
        QCOMPARE(window->ItemText(IDC_N), std::string("20ä"));
    }

    // ScrollLogToEnd shows the last line whole at the bottom, however the lines
    // before it wrap; a text that fits the view stays at its top.
    void scrollToEndShowsTheLastLineWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("many short lines") << "short";
        QTest::newRow("a line wrapped to thousands of lines, then the time") << "long";
        QTest::newRow("grown at its end after the scroll") << "appended";
        QTest::newRow("a text that fits") << "fits";
    }
    void scrollToEndShowsTheLastLineWhole()
    {
        QFETCH(QString, kind);
        RunInside([&] {
            auto* log = qobject_cast<LogView*>(window->Control(IDC_LOG));
            std::string text;
            if (kind == "short" || kind == "appended") {
                for (int i = 0; i < 200; ++i)
                    text += "Zeile " + std::to_string(i) + "\r\n";
            } else if (kind == "long") {
                text = "Y: ";
                for (int i = 0; i < 50000; ++i)
                    text += "17.00000 ";
                text += "\r\nBenötigte Zeit: 1.000000000000 ms";
            } else {
                text = "eins\r\nzwei\r\ndrei";
            }
            window->ReplaceLog(text);
            window->ScrollLogToEnd();
            if (kind == "appended") {
                text += "\r\n-->GNUPlot Skript in x_skript.plt gespeichert";
                window->AppendLog(text);
                window->ScrollLogToEnd();
            }
            const std::vector<LogView::VisualLine> lines = log->VisibleLines();
            QVERIFY(!lines.empty());
            if (kind == "fits") {
                QCOMPARE(lines.front().begin, std::size_t(0));
                QCOMPARE(lines.back().end, text.size());
                return;
            }
            // The line that ends the text is on screen and wholly so.
            const auto last = std::find_if(lines.begin(), lines.end(),
                                           [&](const LogView::VisualLine& line) { return line.end == text.size(); });
            QVERIFY(last != lines.end());
            QVERIFY2(last - lines.begin() < log->PageLines(),
                     qPrintable(QStringLiteral("line %1 of %2 whole ones").arg(last - lines.begin()).arg(log->PageLines())));
            QCOMPARE(static_cast<int>(last - lines.begin()), log->PageLines() - 1);
            QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
            if (kind == "long")
                QCOMPARE(QString::fromStdString(text.substr(last->begin, last->end - last->begin)),
                         QString::fromUtf8("Benötigte Zeit: 1.000000000000 ms"));
        });
    }

    // The template's size is the smallest: the window grows (a maximise button, no
    // fixed size), the log takes the room, every other control keeps its place.
    void theWindowGrowsAndTheLogTakesTheRoom()
    {
        QCOMPARE(window->minimumSize(), QSize(695, 606));
        QVERIFY(window->maximumSize().width() > 4000 && window->maximumSize().height() > 4000);
        QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        RunInside([&] {
            auto* log = qobject_cast<LogView*>(window->Control(IDC_LOG));
            std::map<QWidget*, QRect> before;
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                before[child] = child->geometry();
            std::string text;
            for (int i = 0; i < 300; ++i)
                text += "Zeile " + std::to_string(i) + "\r\n";
            window->ReplaceLog(text);
            window->ScrollLogToEnd();
            const int pageBefore = log->PageLines();

            window->resize(695 + 300, 606 + 200);
            QTRY_COMPARE(window->size(), QSize(995, 806));
            for (const auto& [child, rect] : before) {
                if (child == log)
                    QCOMPARE(child->geometry(), rect.adjusted(0, 0, 300, 200));
                else
                    QCOMPARE(child->geometry(), rect);
            }
            // The end stays in view: the view holds more lines, the last one whole.
            QVERIFY(log->PageLines() > pageBefore);
            const std::vector<LogView::VisualLine> lines = log->VisibleLines();
            const auto last = std::find_if(lines.begin(), lines.end(),
                                           [&](const LogView::VisualLine& line) { return line.end == text.size(); });
            QVERIFY(last != lines.end() && last - lines.begin() < log->PageLines());

            window->resize(400, 300);  // below the smallest size
            QCoreApplication::processEvents();
            QCOMPARE(window->size(), QSize(695, 606));
            QCOMPARE(log->geometry(), before[log]);
        });
    }

    // BeginBusy and EndBusy nest; the busy cursor shows from the first to the last,
    // and a message box in between has the normal cursor.
    void busyCursorShowsWhileBusy()
    {
        QVERIFY(!QGuiApplication::overrideCursor());
        window->BeginBusy();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        window->BeginBusy();
        window->EndBusy();
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        Qt::CursorShape inBox = Qt::BlankCursor;
        QTimer::singleShot(0, window.get(), [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            inBox = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::BlankCursor;
            QApplication::activeModalWidget()->close();
        });
        window->ShowMessage("Meldung");
        QCOMPARE(inBox, Qt::ArrowCursor);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        window->EndBusy();
        QVERIFY(!QGuiApplication::overrideCursor());
        window->EndBusy();  // one too many changes nothing
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // While a command is at work, a growing log lets the waiting events (its
    // paints among them) be handled now and then, at most every 100 ms, its view
    // following the end; without a command never. A close request that arrives
    // meanwhile starts no command.
    void whileBusyTheLogIsPaintedAndNoCommandStarts()
    {
        RunInside([&] {
            std::string log;
            for (int line = 0; line < 200; ++line)
                log += "Zeile " + std::to_string(line) + "\r\n";
            window->ReplaceLog(log);
            auto* view = qobject_cast<LogView*>(window->Control(IDC_LOG));
            QCOMPARE(view->verticalScrollBar()->value(), 0);
            int handled = 0;
            const auto post = [&] { QTimer::singleShot(0, window.get(), [&] { ++handled; }); };
            post();
            log += "zwei\r\n";
            window->AppendLog(log);
            QCOMPARE(handled, 0);  // no command at work
            QCOMPARE(view->verticalScrollBar()->value(), 0);

            window->BeginBusy();
            QTest::qSleep(150);
            log += "drei\r\n";
            window->AppendLog(log);
            QCOMPARE(handled, 1);
            QVERIFY(view->verticalScrollBar()->maximum() > 0);
            QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
            post();
            log += "vier\r\n";
            window->AppendLog(log);
            QCOMPARE(handled, 1);  // painted just before
            QVERIFY(!window->close());
            window->EndBusy();
            QTest::qWait(20);
            QCOMPARE(handled, 2);
        });
        QCOMPARE(events.Clicks(), std::vector<int>{});
    }

    void paintNowDrawsAtOnceAndALaterPaintCallsOnPaint()
    {
        RunInside([&] {
            QTRY_VERIFY(events.paints > 0);
            // Inside the "Skizze" group box, which must not hide what the dialog paints.
            window->PaintNow({MoveTo(100, 150), LineTo(200, 150), LineTo(200, 250), MoveTo(250, 200),
                              LineTo(260, 210), MoveTo(-1000000, -1000003), LineTo(1000000, 999997)});
            const QImage now = OnScreen(*window);
            for (int x = 100; x < 200; ++x)
                QVERIFY2(IsBlack(now, x, 150), qPrintable(QString::number(x)));
            for (int y = 150; y < 250; ++y)
                QVERIFY(IsBlack(now, 200, y));
            QVERIFY(!IsBlack(now, 200, 250));  // the end pixel stays out
            QVERIFY(!IsBlack(now, 99, 150) && !IsBlack(now, 150, 149) && !IsBlack(now, 150, 151));
            for (int i = 0; i < 10; ++i)
                QVERIFY(IsBlack(now, 250 + i, 200 + i));
            QVERIFY(!IsBlack(now, 260, 210));
            // The clipped diagonal keeps its exact pixels: y = x - 3.
            for (int x : {130, 180, 300, 340})
                QVERIFY2(IsBlack(now, x, x - 3) && !IsBlack(now, x, x - 2), qPrintable(QString::number(x)));

            const int paintsBefore = events.paints;
            window->repaint();
            QVERIFY(events.paints > paintsBefore);
            const QImage later = OnScreen(*window);
            QVERIFY(!IsBlack(later, 150, 150) && !IsBlack(later, 200, 200) && !IsBlack(later, 255, 205));
            QCOMPARE(later.pixelColor(150, 150), window->palette().color(QPalette::Window));
        });
    }

    void paintDrawsIntoTheCurrentPaintCycle()
    {
        events.paintOperations = {MoveTo(60, 300), LineTo(300, 300), MoveTo(150, 290), LineTo(150, 320),
                                  TextOut(200, 120, "Xg ²")};
        RunInside([&] {
            QTRY_VERIFY(events.paints > 0);
            const int paintsBefore = events.paints;
            window->InvalidateClient();
            QTRY_VERIFY(events.paints > paintsBefore);
            const QImage image = OnScreen(*window);
            for (int x = 60; x < 300; ++x)
                QVERIFY(IsBlack(image, x, 300));
            QVERIFY(!IsBlack(image, 300, 300) && !IsBlack(image, 60, 301));
            // The text is black on an opaque white box starting at its point.
            const QFontMetrics metrics(QtDialogWindow::DialogFont());
            const QRect box(200, 120, metrics.horizontalAdvance(QString::fromUtf8("Xg ²")), metrics.height());
            QCOMPARE(image.pixelColor(box.topLeft()), QColor(Qt::white));
            QCOMPARE(image.pixelColor(box.bottomRight()), QColor(Qt::white));
            QCOMPARE(image.pixelColor(box.topLeft() - QPoint(1, 0)), window->palette().color(QPalette::Window));
            int dark = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    dark += image.pixelColor(x, y).lightness() < 100;
            QVERIFY(dark > 10);
        });
    }

    // The sketch leaves out points on the pixel of the point before; the picture is
    // the one the whole polyline draws. At one pixel per unit (x over 0 ... 260,
    // y over 0 ... 170) the pixel of a point is its truncated offset from (85, 307).
    void aSketchLeavesOutOnlyPointsThatDrawNothing()
    {
        const int n = 1000000;
        std::vector<double> x(n + 2), y(n + 2);
        for (int i = 0; i < n + 2; ++i) {
            x[i] = 260.0 * i / (n + 1);
            y[i] = 85 + 80 * std::sin(i * 2e-5) * std::cos(i * 7e-5);
        }
        y[1] = 0;
        y[2] = 170;
        const std::vector<DrawOperation> sketch = SketchOperations(x.data(), y.data(), x.size(), n, "Funktion 1");
        const auto curve = std::find_if(sketch.rbegin(), sketch.rend(),
                                        [](const DrawOperation& op) { return op.kind == DrawOperation::Kind::MoveTo; });
        QCOMPARE(*curve, MoveTo(85, 307 - 85));
        std::vector<DrawOperation> whole(sketch.begin(), curve.base());
        for (int i = 1; i < n + 2; ++i)
            whole.push_back(LineTo(85 + static_cast<int>(x[i]), static_cast<int>(307 - y[i])));
        QVERIFY2(sketch.size() < 20000, qPrintable(QString::number(sketch.size())));

        const auto draw = [](const std::vector<DrawOperation>& operations) {
            QImage image(400, 400, QImage::Format_RGB32);
            image.fill(Qt::lightGray);
            QPainter painter(&image);
            QPoint position;
            QtDialogWindow::Draw(painter, operations, position, image.rect());
            return image;
        };
        const QImage expected = draw(whole);
        QCOMPARE(draw(sketch), expected);
        int dark = 0;
        for (int row = 0; row < expected.height(); ++row)
            for (int column = 0; column < expected.width(); ++column)
                dark += expected.pixelColor(column, row) == QColor(Qt::black);
        QVERIFY(dark > 1500);  // the axes and a curve across the sketch
    }

    void showMessageIsModalWithTheTextAndOk()
    {
        QString seen;
        int buttons = 0;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            seen = box->text();
            buttons = box->buttons().size();
            box->button(QMessageBox::Ok)->click();
        });
        window->ShowMessage("Konnte nicht in Datei d:\\lösung_1.txt schreiben\r\nZweite Zeile");
        QCOMPARE(seen, QString::fromUtf8("Konnte nicht in Datei d:\\lösung_1.txt schreiben\nZweite Zeile"));
        QCOMPARE(buttons, 1);
    }

    void resourcesLoad()
    {
        QImageReader icon(QStringLiteral(":/resources/icon128.ico"));
        QCOMPARE(icon.imageCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(icon.jumpToImage(i));
            const QImage image = icon.read();
            QCOMPARE(image.size(), QSize(32, 32));
            QVERIFY(image.hasAlphaChannel());
        }
        const QImage bitmap(QStringLiteral(":/resources/bitmap129.bmp"));
        QCOMPARE(bitmap.size(), QSize(15, 17));
        QCOMPARE(bitmap.pixelColor(0, 0), QColor(192, 192, 192));

        window->SetBigIcon();
        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(window->windowIcon().availableSizes().contains(QSize(32, 32)));
    }

    void counterCountsNanoseconds()
    {
        QCOMPARE(services.CounterFrequency(), std::int64_t(1000000000));
        const std::int64_t before = services.CounterValue();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t after = services.CounterValue();
        QVERIFY(after - before >= 20000000);
        QVERIFY(after - before < 20000000000);
    }

    // The alarm rings once in the event loop when its time has passed; setting it
    // again replaces it, and an empty one clears it.
    void theAlarmRingsOnceUnlessReplacedOrCleared()
    {
        QtDialogServices clock;
        std::vector<int> rung;
        clock.SetAlarm(20, [&] { rung.push_back(1); });
        clock.SetAlarm(40, [&] { rung.push_back(2); });
        QTRY_COMPARE(rung.size(), std::size_t(1));
        QCOMPARE(rung[0], 2);
        clock.SetAlarm(20, [&] { rung.push_back(3); });
        clock.SetAlarm(0, {});
        QTest::qWait(100);
        QCOMPARE(rung.size(), std::size_t(1));
    }

    void replaceFilesWritesTheSet()
    {
        QTemporaryDir folder;
        const std::string a = QDir(folder.path()).filePath("a.txt").toStdString();
        const std::string b = QDir(folder.path()).filePath("b.txt").toStdString();
        const FileWriteResult result = services.ReplaceFiles({{a, "eins\r\n"}, {b, "zwei"}});
        QVERIFY(result.ok);
        std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
        QCOMPARE(std::string(std::istreambuf_iterator<char>(fa), {}), std::string("eins\r\n"));
        QCOMPARE(std::string(std::istreambuf_iterator<char>(fb), {}), std::string("zwei"));
        QVERIFY(!services.ReplaceFiles({{QDir(folder.path()).filePath("nix/c.txt").toStdString(), "x"}}).ok);
    }

    void openDocumentOpensExistingFilesByTheirPlainPath_data()
    {
        QTest::addColumn<QString>("create");  // a file to create ("" for none), "/" for a folder
        QTest::addColumn<QString>("path");    // the path passed, relative to the working folder
        QTest::addColumn<bool>("opens");
        QTest::newRow("drive-like name") << QStringLiteral("d:\\kovrane.txt") << QStringLiteral("d:\\kovrane.txt") << true;
        QTest::newRow("URL-like characters") << QStringLiteral("a#1?b%20.txt") << QStringLiteral("a#1?b%20.txt") << true;
        QTest::newRow("umlaut") << QString::fromUtf8("lösung.txt") << QString::fromUtf8("lösung.txt") << true;
        QTest::newRow("missing") << QString() << QStringLiteral("d:\\kovrane.txt") << false;
        QTest::newRow("folder") << QStringLiteral("/") << QStringLiteral("ordner") << false;
        QTest::newRow("empty path") << QString() << QString() << false;
    }
    void openDocumentOpensExistingFilesByTheirPlainPath()
    {
        QFETCH(QString, create);
        QFETCH(QString, path);
        QFETCH(bool, opens);
        QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        if (create == QStringLiteral("/"))
            QVERIFY(QDir(folder.path()).mkdir(path));
        else if (!create.isEmpty())
            std::ofstream(create.toUtf8().toStdString()) << "x";
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
        QtDialogServices qtOpener;
        qtOpener.opener.clear();  // Qt's own opener, which the recorder answers
        qtOpener.fallbackOpener.clear();
        const OpenResult result = qtOpener.OpenDocument(path.toUtf8().toStdString());
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDir::setCurrent(previous);
        QCOMPARE(result, opens ? OpenResult::Opened : OpenResult::Missing);
        if (opens) {
            QCOMPARE(recorder.urls.size(), 1);
            QCOMPARE(recorder.urls.first().toLocalFile(), QDir(folder.path()).filePath(path));
        } else {
            QVERIFY(recorder.urls.isEmpty());
        }
    }

    // The desktop's opener is started and not waited for; when it ends with a
    // failure, whenever that is, the failure is reported with the path it was
    // given, and its process is waited for. A missing file never reaches it.
    void anOpenersFailureIsReportedWhenItEnds_data()
    {
        QTest::addColumn<QString>("script");  // the opener's body after it notes its pid and path
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("expected");  // what OpenDocument answers at once
        QTest::addColumn<bool>("fails");    // a failure is reported later
        QTest::newRow("succeeds") << "exit 0" << true << int(OpenResult::Opened) << false;
        QTest::newRow("no program for the file") << "exit 3" << true << int(OpenResult::Opened) << true;
        QTest::newRow("killed") << "kill -9 $$" << true << int(OpenResult::Opened) << true;
        QTest::newRow("fails after a delay") << "sleep 1; exit 4" << true << int(OpenResult::Opened) << true;
        QTest::newRow("succeeds after a delay") << "sleep 1" << true << int(OpenResult::Opened) << false;
        QTest::newRow("file missing") << "exit 0" << false << int(OpenResult::Missing) << false;
    }
#ifndef _WIN32  // the fake openers are shell scripts, ended by signals
    void anOpenersFailureIsReportedWhenItEnds()
    {
        QFETCH(QString, script);
        QFETCH(bool, exists);
        QFETCH(int, expected);
        QFETCH(bool, fails);
        QTemporaryDir folder;
        const FakeOpener opener(folder, script);
        const QString file = folder.filePath("d:\\kovrane.txt");
        if (exists)
            std::ofstream(file.toStdString()) << "x";
        QtDialogServices desktop;
        desktop.opener = opener.program;
        std::vector<std::string> failures;
        desktop.ReportLateOpenFailuresTo([&](const std::string& path) { failures.push_back(path); });
        QCOMPARE(int(desktop.OpenDocument(file.toStdString())), expected);
        QVERIFY(failures.empty());
        if (!exists) {
            QTest::qWait(200);
            QVERIFY(opener.Runs().isEmpty());
            return;
        }
        QTRY_COMPARE(opener.Runs().size(), 1);
        QCOMPARE(opener.Runs().first().second, file);
        const pid_t pid = opener.Runs().first().first;
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessExists(pid), 5000);  // ended and waited for
        QTest::qWait(50);
        QCOMPARE(failures, fails ? std::vector<std::string>{file.toStdString()} : std::vector<std::string>{});
    }

    // An opener that hangs: ten clicks on its file start it once (another file
    // gets its own), and once it has ended, the next click starts it again. When
    // the services go, the openers still running are left to run.
    void aHangingOpenerRunsOncePerFile()
    {
        QTemporaryDir folder;
        const FakeOpener opener(folder, "exec sleep 60");
        const QString first = folder.filePath("a.txt"), second = folder.filePath("b.txt");
        std::ofstream(first.toStdString()) << "x";
        std::ofstream(second.toStdString()) << "x";
        auto desktop = std::make_unique<QtDialogServices>();
        desktop->opener = opener.program;
        std::vector<std::string> failures;
        desktop->ReportLateOpenFailuresTo([&](const std::string& path) { failures.push_back(path); });
        for (int click = 0; click < 10; ++click)
            QCOMPARE(desktop->OpenDocument(first.toStdString()), OpenResult::Opened);
        QTRY_COMPARE(opener.Runs().size(), 1);
        QCOMPARE(desktop->OpenDocument(second.toStdString()), OpenResult::Opened);
        QTRY_COMPARE(opener.Runs().size(), 2);
        QTest::qWait(300);
        QCOMPARE(opener.Runs().size(), 2);
        const pid_t hanging = opener.Runs()[0].first;
        QVERIFY(ProcessExists(hanging) && ProcessExists(opener.Runs()[1].first));
        QVERIFY(failures.empty());

        ::kill(hanging, SIGTERM);  // a hanging opener that ends by a signal has failed
        QTRY_COMPARE(failures, std::vector<std::string>{first.toStdString()});
        QTRY_VERIFY(!ProcessExists(hanging));
        QCOMPARE(desktop->OpenDocument(first.toStdString()), OpenResult::Opened);
        QTRY_COMPARE(opener.Runs().size(), 3);

        desktop.reset();
        QTest::qWait(100);
        for (int run : {1, 2}) {
            const pid_t pid = opener.Runs()[run].first;
            QVERIFY(ProcessExists(pid));
            ::kill(pid, SIGTERM);
            QTRY_VERIFY(!ProcessExists(pid));  // still waited for, by no one who reports
        }
        QCOMPARE(failures.size(), std::size_t(1));
    }
#endif

    // Without the first opener on the PATH the fallback runs, with its arguments
    // before the path.
    void theFallbackOpenerRunsWhereTheFirstIsMissing()
    {
        QTemporaryDir folder;
        const QString marker = folder.filePath("gelaufen");
        const QString opener = folder.filePath("oeffner");
        std::ofstream(opener.toStdString()) << "#!/bin/sh\necho \"$1 $2\" > '" << marker.toStdString() << "'\n";
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString file = folder.filePath("lauf.txt");
        std::ofstream(file.toStdString()) << "x";
        QtDialogServices desktop;
        desktop.opener = folder.filePath("fehlt");
        desktop.fallbackOpener = {opener, QStringLiteral("oeffne")};
        QCOMPARE(desktop.OpenDocument(file.toStdString()), OpenResult::Opened);
        const auto written = [&] {
            QFile notes(marker);
            return notes.open(QIODevice::ReadOnly) ? QString::fromUtf8(notes.readAll()).trimmed() : QString();
        };
        QTRY_COMPARE(written(), QStringLiteral("oeffne ") + file);  // the opener is not waited for
        // Heard to end, it is given back (and no process object outlives the test).
        QTRY_COMPARE(desktop.RunningOpeners(), std::size_t(0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    QtDialogWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qt_dialog_window_test.moc"
