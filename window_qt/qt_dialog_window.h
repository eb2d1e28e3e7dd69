// The dialog window on screen: builds the controls of a dialog template as Qt
// widgets at their pixel places, routes the user's input to DialogEvents as the
// dialog manager does (Enter: default or focused button; Esc and close request:
// the cancel command, id 2) and paints with GDI-like drawing operations.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialog_services.h"
#include "dialog_template.h"
#include "dialog_window.h"

class QLineEdit;
class QPainter;
class LogView;

class QtDialogWindow : public QDialog, public DialogWindow {
    Q_OBJECT

public:
    // The command that Esc and a close request send, as Clicked.
    static constexpr int kCancelCommand = kCancelCommandId;

    explicit QtDialogWindow(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~QtDialogWindow() override;

    // Calls events.OnInitDialog(); when it returns true the focus goes to the first
    // enabled, visible tab stop in template order. Then runs the dialog modally
    // until EndDialog and returns the result given to EndDialog.
    int RunModal(DialogEvents& events);
    // Shows the window beside its parent without waiting: the first time for
    // `events`, events.OnInitDialog() first (true: the focus goes to the first tab
    // stop); later, the window comes to the front as it was left. EndDialog hides
    // it again.
    void ShowModeless(DialogEvents& events);
    // The command a close request sends: the ok id ("Beenden") unless set; a
    // secondary window with a close button of its own sends its own.
    void SetCloseRequestCommand(int id) { closeRequestCommand_ = id; }
    // Shown by ShowModeless and not ended since.
    bool IsShownModeless() const;

    // The widget of a control, nullptr for an unknown id.
    QWidget* Control(int id) const;

    // The font of TextOut, and of the controls unless a caption needs it narrower
    // or smaller (FitDialogFont).
    static QFont DialogFont();

    // DialogWindow. Unknown ids are ignored (empty text, -1, false).
    std::string ItemText(int id) const override;
    void SetItemText(int id, const std::string& text) override;
    void EnableItem(int id, bool enabled) override;
    bool IsItemEnabled(int id) const override;
    void ShowItem(int id, bool visible) override;
    bool IsItemVisible(int id) const override;
    void SetItemReadOnly(int id, bool readOnly) override;
    bool IsItemReadOnly(int id) const override;
    void CheckItem(int id, bool checked) override;
    bool IsItemChecked(int id) const override;
    void AddListString(int id, const std::string& text) override;
    void SetListSelection(int id, int index) override;
    int ListSelection(int id) const override;
    std::string ListText(int id, int index) const override;
    void ReplaceLog(const std::string& log) override;
    void AppendLog(const std::string& log) override;
    void ScrollLogToEnd() override;
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> AskFileName(const FileQuestion& question) override;
    void InvalidateClient() override;
    void PaintNow(const std::vector<DrawOperation>& operations) override;
    void Paint(const std::vector<DrawOperation>& operations) override;
    void SetBigIcon() override;
    void EndDialog(int result) override;
    void BeginBusy() override;
    void EndBusy() override;

    // The drawing itself, into any painter: 1-pixel black lines without their end
    // pixel, texts black on opaque white. `position` is the current position that
    // MoveTo and LineTo update; `clip` bounds the pixels computed for a line.
    static void Draw(QPainter& painter, const std::vector<DrawOperation>& operations, QPoint& position,
                     const QRect& clip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
    // A local file dropped anywhere on the dialog, its controls included, goes to
    // OnDropFile; the edits still take dragged text.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        ControlTemplate templ;
        QWidget* widget = nullptr;
        std::string text;  // the last text set, for controls whose text the user cannot change
    };
    void FocusFirstTabStop();
    void CreateControl(const ControlTemplate& control);
    void CreateMenuCommands(const std::vector<MenuCommandTemplate>& commands);
    void NameEditsByTheirLabels();
    static void MakeReadOnly(QLineEdit& edit, bool readOnly);
    const Item* Find(int id) const;
    Item* Find(int id);
    void Command(int id, Notification notification);

    std::vector<Item> items_;       // template order
    LogView* log_ = nullptr;        // the first multi-line edit
    std::map<int, std::size_t> byId_;
    DialogEvents* events_ = nullptr;
    QPainter* painter_ = nullptr;   // during OnPaint
    QPoint position_;               // current position of MoveTo/LineTo
    const std::vector<DrawOperation>* pendingPaint_ = nullptr;  // during PaintNow
    bool ended_ = false;
    int endResult_ = 0;
    QSize templateSize_;            // the template's size: the smallest size
    int busyDepth_ = 0;             // BeginBusy calls not yet ended
    int closeRequestCommand_ = kOkCommandId;
    std::vector<std::pair<int, int>> enterButtons_;  // the template's
    // Since the busy cursor came up or the log was last painted during a command.
    QElapsedTimer progressClock_;
    static constexpr qint64 kProgressPaintMs = 100;
};

class QProcess;

// The program's services: files through a FileWriter, the steady clock, and the
// desktop's program for a document.
class QtDialogServices : public SystemFilesAndClock {
public:
    QtDialogServices();
    QtDialogServices(const QtDialogServices&) = delete;
    QtDialogServices& operator=(const QtDialogServices&) = delete;
    // Openers still running are left to run; they go when they end.
    ~QtDialogServices() override;

    OpenResult OpenDocument(const std::string& path) override;
    // The hook, and the window painted while a write waits for another writer
    // (input waits, so that no second command starts inside the first).
    void WhileWaiting(FileWriter::WaitingHook hook) override;
    void ReportLateOpenFailuresTo(LateOpenFailure report) override { reportLateFailure_ = std::move(report); }
    // A single-shot timer of the event loop.
    void SetAlarm(std::int64_t milliseconds, std::function<void()> alarm) override;
    // Openers started and not yet heard to end.
    std::size_t RunningOpeners() const { return runningOpeners_.size(); }

    // The desktop's opener, run with the file's absolute path and not waited for:
    // when it ends with a failure (no program for the file, say), whenever that
    // is, the failure is reported. While it runs, another click on the same file
    // starts no second one. Where it is missing, the fallback (a program and the
    // arguments before the path): GLib's "gio open", which the package depends
    // on, since xdg-utils would pull in a terminal emulator through its
    // recommendations. Without either on the PATH, Qt's own opener is asked; on
    // Windows it always is (the shell's "open").
#ifdef _WIN32
    QString opener;
    QStringList fallbackOpener;
#else
    QString opener = QStringLiteral("xdg-open");
    QStringList fallbackOpener = {QStringLiteral("gio"), QStringLiteral("open")};
#endif

private:
    void OpenerEnded(const QString& file, const std::string& path, bool opened);

    LateOpenFailure reportLateFailure_;
    std::map<QString, QProcess*> runningOpeners_;  // by the file's absolute path
    QTimer alarmTimer_;
    std::function<void()> alarm_;
};
