// A window for tests: it holds the controls of a template as plain state, records
// what the dialog did (messages, paints, scrolls), answers every message box at
// once and delivers input as the dialog manager would route it. It is the
// dialog's services too: files through a real writer, a counter that advances by
// a fixed step, an opener that only checks the file.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialog_template.h"
#include "dialog_services.h"
#include "dialog_window.h"
#include "file_writer.h"

class FakeDialogWindow : public DialogWindow, public DialogServices {
public:
    struct Control {
        ControlTemplate templ;
        std::string text;
        bool enabled = true;
        bool visible = true;
        bool readOnly = false;             // edits: typing changes nothing
        bool checked = false;              // check boxes: a click toggles it
        std::vector<std::string> entries;  // list boxes
        int selection = -1;
    };

    explicit FakeDialogWindow(const DialogTemplate& dialogTemplate);

    // Input, routed as the dialog manager routes it.
    bool Start(DialogEvents& events);  // OnInitDialog; the result says where focus goes
    // Shown beside the dialog without waiting: the first time for `events`,
    // OnInitDialog; EndDialog hides it again.
    void ShowModeless(DialogEvents& events);
    bool IsShownModeless() const { return events_ && !ended_; }
    void Click(int id);                // a push button, a check box or (visible, notifying) picture
    void SelectListEntry(int id, int index);  // the user picks an entry
    void TypeText(int id, const std::string& text);  // the user edits a control (the log: its text); not a read-only edit
    void PressEnter();                 // the default button (or the focused button)
    void PressEscape();                // the cancel command
    void PressEnterIn(int id);         // Enter in an edit: its own button, or the default
    void RequestClose();               // the window manager's close request
    void Repaint();                    // an expose: OnPaint
    void FocusButton(int id) { focusedButton_ = id; }
    // A command of a button's menu, chosen there (the button visible and enabled)
    // or by its key sequence ("Ctrl+O"); false when no command has it.
    bool ChooseMenuCommand(int id);
    bool PressShortcut(const std::string& shortcut);
    void DropFile(const std::string& path);  // a file dropped onto the dialog

    // What happened.
    const Control& Item(int id) const { return controls_.at(id); }
    bool Ended() const { return ended_; }
    int EndResult() const { return endResult_; }
    std::vector<std::string> messages;
    std::vector<std::vector<DrawOperation>> paintsNow;       // one per PaintNow
    std::vector<std::vector<DrawOperation>> paintsInOnPaint; // one per Paint
    int invalidations = 0;
    bool bigIconSet = false;
    std::vector<std::string> openedDocuments;
    // The log as the dialog showed it last, and how often anyone read the log
    // control back through ItemText (the dialog never should).
    const std::string& LogText() const { return shownLog_ ? *shownLog_ : controls_.at(logId_).text; }
    // Shows the log it is given in place, as the Qt window does, instead of a copy:
    // for runs under a memory limit, which counts no copy.
    bool showLogInPlace = false;
    mutable int logReads = 0;
    int logReplacements = 0, logAppends = 0;
    // Whether the log was scrolled to its end after it last changed.
    bool logAtEnd = false;
    // The busy cursor: BeginBusy calls not yet ended, and how often it came up.
    int busyDepth = 0;
    int busyPeriods = 0;
    // File sets written and message boxes shown while the busy cursor showed, and
    // file sets written while it did not.
    int busyFileWrites = 0, busyMessages = 0, idleFileWrites = 0;
    // An existing file opens unless the desktop is made to refuse it.
    bool openDocumentSucceeds = true;
    // File dialogs: what each was asked, and the answers they give in turn (none
    // left: cancelled).
    std::vector<FileQuestion> fileQuestions;
    std::vector<std::optional<std::string>> fileAnswers;

    // Files go through a real writer, which tests can make fail.
    FileWriter fileWriter;

    // The counter advances by counterStep on every reading.
    std::int64_t counterFrequency = 1000000;
    std::int64_t counterStep = 1000;
    // Time passing without input: the counter advances, and the alarm the dialog
    // set rings once it is due.
    void PassTime(std::int64_t milliseconds);
    bool AlarmSet() const { return static_cast<bool>(alarm_); }

    // DialogWindow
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
    std::int64_t CounterFrequency() const override;
    std::int64_t CounterValue() const override;
    void SetAlarm(std::int64_t milliseconds, std::function<void()> alarm) override;
    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override;
    void WhileWaiting(FileWriter::WaitingHook hook) override { fileWriter.WhileWaiting(std::move(hook)); }
    OpenResult OpenDocument(const std::string& path) override;
    void ReportLateOpenFailuresTo(LateOpenFailure report) override { lateOpenFailure = std::move(report); }
    // Where the dialog wants an opener's later failure told: a test calls it.
    LateOpenFailure lateOpenFailure;

private:
    int logId_ = kNoControlId;  // the first multi-line edit
    Control& At(int id);
    DialogEvents* events_ = nullptr;
    std::map<int, Control> controls_;
    std::vector<MenuCommandTemplate> menuCommands_;
    std::vector<std::pair<int, int>> enterButtons_;
    int defaultButton_ = kNoControlId;
    int focusedButton_ = kNoControlId;
    bool ended_ = false;
    int endResult_ = 0;
    mutable std::int64_t counter_ = 0;
    std::function<void()> alarm_;
    std::int64_t alarmDue_ = 0;  // in counts of the counter
    const std::string* shownLog_ = nullptr;  // with showLogInPlace, until text is typed
};
