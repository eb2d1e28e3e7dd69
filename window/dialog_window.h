// The operations the dialog needs from its controls, as one small interface.
// QtDialogWindow realises it on screen; the tests' FakeDialogWindow records.
// Files, the clock and the desktop's opener are services beside it
// (dialog_services.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>


// One drawing operation in client pixels (origin top left, y downwards).
struct DrawOperation {
    enum class Kind { MoveTo, LineTo, TextOut };
    Kind kind;
    int x, y;
    std::string text;  // TextOut only

    bool operator==(const DrawOperation&) const = default;
};

// Edited: the user changed the text of an edit that notifies (kStyleNotify).
enum class Notification { Clicked, SelectionChanged, Edited };

// The command ids a window sends on its own (as Clicked): the ok id, which a close
// request sends (the window has no close box; where a window manager still asks
// to close it, that does what "Beenden" does), and the cancel id that Esc sends.
inline constexpr int kOkCommandId = 1;
inline constexpr int kCancelCommandId = 2;

// What the window system calls on the dialog.
class DialogEvents {
public:
    virtual ~DialogEvents() = default;
    // Once, after the controls exist. True: the focus goes to the first tab stop.
    virtual bool OnInitDialog() = 0;
    // A command from a control: a button or picture click, a list's selection
    // change, a notifying edit's text typed. Enter and Esc arrive as Clicked of the default or
    // cancel button as the dialog manager routes them, a close request as the ok id.
    virtual void OnCommand(int id, Notification notification) = 0;
    // The window needs painting; the dialog answers with Paint().
    virtual void OnPaint() = 0;
    // A file was dropped onto the dialog (one local file; nothing else is taken).
    virtual void OnDropFile(const std::string& path) { (void)path; }
};

// What a file dialog asks for.
struct FileQuestion {
    bool save = false;      // a file to write (replacing one is confirmed), else one to read
    std::string title;
    std::string filter;     // as Qt writes it: "Aufgaben (*.kovrane);;Alle Dateien (*)"
    std::string suggested;  // the file proposed, or empty
    std::string suffix;     // saving: added to a name chosen without one ("kovrane")
};

class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    // Controls, addressed by their template id.
    virtual std::string ItemText(int id) const = 0;
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual void EnableItem(int id, bool enabled) = 0;
    virtual bool IsItemEnabled(int id) const = 0;
    virtual void ShowItem(int id, bool visible) = 0;
    virtual bool IsItemVisible(int id) const = 0;
    // Whether the user may change an edit's text (a read-only edit can still be
    // selected and copied from).
    virtual void SetItemReadOnly(int id, bool readOnly) = 0;
    virtual bool IsItemReadOnly(int id) const = 0;
    // A check box's state; a click on it toggles the state, then sends Clicked.
    // Windows without check boxes keep the defaults (never checked).
    virtual void CheckItem(int id, bool checked) { (void)id, (void)checked; }
    virtual bool IsItemChecked(int id) const { return (void)id, false; }

    // The list box: add (at the sorted place when the list sorts), select without
    // a notification, the selected index (-1 when none), the text of an entry.
    virtual void AddListString(int id, const std::string& text) = 0;
    virtual void SetListSelection(int id, int index) = 0;
    virtual int ListSelection(int id) const = 0;
    virtual std::string ListText(int id, int index) const = 0;

    // The log control. It shows `log` in place and keeps no copy of its own, so
    // `log` must stay alive and unchanged until the next ReplaceLog or AppendLog.
    // ReplaceLog: `log` is a new text, shown from its top. AppendLog: `log` is the
    // text of the last call, grown at its end; the view stays where it is.
    virtual void ReplaceLog(const std::string& log) = 0;
    virtual void AppendLog(const std::string& log) = 0;
    // Scrolls the log to its end: the last line whole at the bottom of the view.
    virtual void ScrollLogToEnd() = 0;

    // A modal message box with an OK button; returns when it is confirmed.
    virtual void ShowMessage(const std::string& text) = 0;
    // A modal file dialog: the file chosen, nothing when it was cancelled.
    virtual std::optional<std::string> AskFileName(const FileQuestion& question) = 0;

    // Painting. InvalidateClient marks the whole client area for a repaint with its
    // background erased. PaintNow runs one paint cycle at once that erases the
    // whole client area and draws the operations; later paints call OnPaint again.
    // Paint draws into the paint cycle in which OnPaint was called.
    virtual void InvalidateClient() = 0;
    virtual void PaintNow(const std::vector<DrawOperation>& operations) = 0;
    virtual void Paint(const std::vector<DrawOperation>& operations) = 0;

    // The application icon (resource 128) as the caption's and task bar's icon.
    virtual void SetBigIcon() = 0;
    // Ends the modal dialog.
    virtual void EndDialog(int result) = 0;

    // A command is at work: the busy cursor shows from BeginBusy to the matching
    // EndBusy. Calls nest; a message box shown meanwhile has the normal cursor.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};

// The busy cursor for the life of a scope.
class BusyCursor {
public:
    explicit BusyCursor(DialogWindow& window) : window_(window) { window_.BeginBusy(); }
    ~BusyCursor() { window_.EndBusy(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    DialogWindow& window_;
};
