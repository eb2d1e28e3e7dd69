/*
 * Keeps one state record per control id, built from the template, and turns test input into calls
 * on the DialogEvents object that Start or ShowModeless stores. The dialog writes back through the
 * DialogWindow methods, which change the same records or fill the public lists and counters a test
 * reads. Start or ShowModeless must come before input that raises an event, since the event
 * pointer is null until then. After EndDialog, input raises no event until ShowModeless shows the
 * window again. A simulated counter, moved only by readings and PassTime, decides when the single
 * alarm is due.
 */
#include "fake_dialog_window.h"

#include <fstream>
#include <stdexcept>

FakeDialogWindow::FakeDialogWindow(const DialogTemplate& dialogTemplate)
    : menuCommands_(dialogTemplate.menuCommands), enterButtons_(dialogTemplate.enterButtons)
{
    for (const ControlTemplate& control : dialogTemplate.controls) {
        // Controls without an id cannot be addressed. Stored, they would all overwrite one another
        // under the same key, and At(kNoControlId) would no longer throw.
        if (control.id == kNoControlId)
            continue;
        Control state;
        state.templ = control;
        state.enabled = (control.style & kStyleDisabled) == 0;
        state.visible = (control.style & kStyleHidden) == 0;
        state.readOnly = (control.style & kStyleReadOnly) != 0;
        // The caption of an edit or list box is not its content, so these start with empty text.
        if (control.kind != ControlKind::Edit && control.kind != ControlKind::ListBox)
            state.text = control.caption;
        controls_[control.id] = state;
        // The test on logId_ keeps the first multi-line edit as the log. The default button below
        // has no such test, so the last one wins.
        if (control.kind == ControlKind::Edit && (control.style & kStyleMultiLine) && logId_ == kNoControlId)
            logId_ = control.id;
        if (control.kind == ControlKind::DefaultPushButton)
            defaultButton_ = control.id;
    }
}

FakeDialogWindow::Control& FakeDialogWindow::At(int id)
{
    const auto found = controls_.find(id);
    if (found == controls_.end())
        throw std::out_of_range("no control " + std::to_string(id));
    return found->second;
}

bool FakeDialogWindow::Start(DialogEvents& events)
{
    events_ = &events;
    return events.OnInitDialog();
}

void FakeDialogWindow::ShowModeless(DialogEvents& events)
{
    // Showing the same events object again skips OnInitDialog and keeps the controls as they were.
    // ended_ is cleared before the call, so an EndDialog made inside OnInitDialog still counts.
    const bool first = events_ != &events;
    events_ = &events;
    ended_ = false;
    if (first)
        events.OnInitDialog();
}

void FakeDialogWindow::Click(int id)
{
    const Control& control = At(id);
    if (ended_ || !control.enabled || !control.visible)
        return;  // a disabled or hidden control takes no clicks
    if (control.templ.kind == ControlKind::Picture && (control.templ.style & kStyleNotify) == 0)
        return;
    // Toggled before the event, so that the handler already reads the new state.
    if (control.templ.kind == ControlKind::CheckBox)
        At(id).checked = !control.checked;
    events_->OnCommand(id, Notification::Clicked);
}

void FakeDialogWindow::SelectListEntry(int id, int index)
{
    Control& control = At(id);
    // An index out of range leaves the selection alone, while SetListSelection clears it to -1.
    if (ended_ || index < 0 || index >= static_cast<int>(control.entries.size()))
        return;
    control.selection = index;
    if (control.templ.style & kStyleNotify)
        events_->OnCommand(id, Notification::SelectionChanged);
}

void FakeDialogWindow::TypeText(int id, const std::string& text)
{
    Control& control = At(id);
    if (!control.readOnly)
        control.text = text;
    // LogText prefers the borrowed log while there is one; dropping it makes the control's own
    // text the log again.
    if (id == logId_)
        shownLog_ = nullptr;
    if (!control.readOnly && control.templ.kind == ControlKind::Edit && (control.templ.style & kStyleNotify) &&
        events_ && !ended_)
        events_->OnCommand(id, Notification::Edited);
}

void FakeDialogWindow::PressEnter()
{
    if (ended_)
        return;
    // Going through Click means a disabled or hidden button ignores Enter. With neither a focused
    // nor a default button, At throws.
    Click(focusedButton_ != kNoControlId ? focusedButton_ : defaultButton_);
}

void FakeDialogWindow::PressEnterIn(int id)
{
    // The first pair for this edit decides. If its button is disabled, Enter does nothing and does
    // not fall back to the default button.
    for (const auto& [edit, button] : enterButtons_)
        if (edit == id && !ended_) {
            Click(button);
            return;
        }
    PressEnter();
}

void FakeDialogWindow::PressEscape()
{
    if (!ended_)
        events_->OnCommand(kCancelCommandId, Notification::Clicked);
}

void FakeDialogWindow::RequestClose()
{
    if (!ended_)
        events_->OnCommand(kOkCommandId, Notification::Clicked);
}

bool FakeDialogWindow::ChooseMenuCommand(int id)
{
    for (const MenuCommandTemplate& command : menuCommands_) {
        if (command.id != id)
            continue;
        // The button only gates the command: the event carries the command's own id. False
        // therefore means either an unknown command or an unavailable button.
        const Control& button = At(command.buttonId);
        if (ended_ || !button.enabled || !button.visible)
            return false;
        events_->OnCommand(id, Notification::Clicked);
        return true;
    }
    return false;
}

bool FakeDialogWindow::PressShortcut(const std::string& shortcut)
{
    // Unlike the menu, a shortcut ignores the state of the button. True means that the shortcut is
    // known, even if the dialog has ended and no event was raised.
    for (const MenuCommandTemplate& command : menuCommands_)
        if (command.shortcut == shortcut) {
            if (!ended_)
                events_->OnCommand(command.id, Notification::Clicked);
            return true;
        }
    return false;
}

void FakeDialogWindow::DropFile(const std::string& path)
{
    if (!ended_)
        events_->OnDropFile(path);
}

void FakeDialogWindow::Repaint()
{
    if (!ended_)
        events_->OnPaint();
}

std::string FakeDialogWindow::ItemText(int id) const
{
    if (id == logId_)
        ++logReads;
    return controls_.at(id).text;
}
void FakeDialogWindow::SetItemText(int id, const std::string& text) { At(id).text = text; }
void FakeDialogWindow::EnableItem(int id, bool enabled) { At(id).enabled = enabled; }
bool FakeDialogWindow::IsItemEnabled(int id) const { return controls_.at(id).enabled; }
void FakeDialogWindow::ShowItem(int id, bool visible) { At(id).visible = visible; }
bool FakeDialogWindow::IsItemVisible(int id) const { return controls_.at(id).visible; }
void FakeDialogWindow::SetItemReadOnly(int id, bool readOnly) { At(id).readOnly = readOnly; }
bool FakeDialogWindow::IsItemReadOnly(int id) const { return controls_.at(id).readOnly; }

void FakeDialogWindow::CheckItem(int id, bool checked) { At(id).checked = checked; }

bool FakeDialogWindow::IsItemChecked(int id) const { return controls_.at(id).checked; }

void FakeDialogWindow::AddListString(int id, const std::string& text)
{
    Control& control = At(id);
    auto place = control.entries.end();
    // Inserts after every entry that is less or equal, so equal texts keep their order of arrival:
    // "b" added to "a", "b", "c" lands at index 2.
    if (control.templ.style & kStyleSorted) {
        place = control.entries.begin();
        while (place != control.entries.end() && *place <= text)
            ++place;
    }
    control.entries.insert(place, text);
}

void FakeDialogWindow::SetListSelection(int id, int index)
{
    Control& control = At(id);
    control.selection = (index >= 0 && index < static_cast<int>(control.entries.size())) ? index : -1;
}

int FakeDialogWindow::ListSelection(int id) const { return controls_.at(id).selection; }

std::string FakeDialogWindow::ListText(int id, int index) const
{
    const Control& control = controls_.at(id);
    if (index < 0 || index >= static_cast<int>(control.entries.size()))
        return std::string();
    return control.entries[static_cast<std::size_t>(index)];
}

void FakeDialogWindow::ReplaceLog(const std::string& log)
{
    // Only the address is kept, so the caller's string must live as long as LogText may read it,
    // and later changes to it show through.
    if (showLogInPlace)
        shownLog_ = &log;
    else
        At(logId_).text = log;
    ++logReplacements;
    logAtEnd = false;
}

void FakeDialogWindow::AppendLog(const std::string& log)
{
    if (showLogInPlace) {
        shownLog_ = &log;
        ++logAppends;
        logAtEnd = false;
        return;
    }
    // The log only grew: copy what is new, so that a long run stays linear.
    std::string& shown = At(logId_).text;
    // Only the lengths are compared: with "ab" shown and "abcd" given, "cd" is appended from
    // offset 2. A shorter log cannot be a continuation and is copied whole.
    if (log.size() >= shown.size())
        shown.append(log, shown.size(), std::string::npos);
    else
        shown = log;
    ++logAppends;
    logAtEnd = false;
}

void FakeDialogWindow::ScrollLogToEnd() { logAtEnd = true; }

void FakeDialogWindow::ShowMessage(const std::string& text)
{
    messages.push_back(text);
    if (busyDepth > 0)
        ++busyMessages;
}
std::optional<std::string> FakeDialogWindow::AskFileName(const FileQuestion& question)
{
    fileQuestions.push_back(question);
    if (fileAnswers.empty())
        return std::nullopt;
    std::optional<std::string> answer = fileAnswers.front();
    fileAnswers.erase(fileAnswers.begin());
    return answer;
}

void FakeDialogWindow::InvalidateClient() { ++invalidations; }
void FakeDialogWindow::PaintNow(const std::vector<DrawOperation>& operations) { paintsNow.push_back(operations); }
void FakeDialogWindow::Paint(const std::vector<DrawOperation>& operations) { paintsInOnPaint.push_back(operations); }
void FakeDialogWindow::SetBigIcon() { bigIconSet = true; }

void FakeDialogWindow::EndDialog(int result)
{
    ended_ = true;
    endResult_ = result;
}

void FakeDialogWindow::BeginBusy()
{
    // Only the outermost call starts a period: two nested BeginBusy calls count as one.
    if (busyDepth++ == 0)
        ++busyPeriods;
}

void FakeDialogWindow::EndBusy()
{
    if (busyDepth <= 0)
        throw std::logic_error("EndBusy without BeginBusy");
    --busyDepth;
}

std::int64_t FakeDialogWindow::CounterFrequency() const { return counterFrequency; }

std::int64_t FakeDialogWindow::CounterValue() const
{
    // Advances before returning, so with the default step the first reading is 1000 and the second
    // 2000. No alarm rings here, even if it has become due.
    counter_ += counterStep;
    return counter_;
}

void FakeDialogWindow::SetAlarm(std::int64_t milliseconds, std::function<void()> alarm)
{
    alarm_ = std::move(alarm);
    // Multiplying first keeps the precision of the integer division: 250 ms at 1000000 counts per
    // second is 250000 counts from now. A new alarm replaces the pending one.
    alarmDue_ = counter_ + milliseconds * counterFrequency / 1000;
}

void FakeDialogWindow::PassTime(std::int64_t milliseconds)
{
    counter_ += milliseconds * counterFrequency / 1000;
    if (alarm_ && counter_ >= alarmDue_) {
        // The alarm is taken out before it rings, so that the callback can set the next one
        // without having it erased afterwards. The explicit reset is needed because a moved-from
        // std::function has an unspecified state. A newly set alarm waits for the next PassTime.
        const std::function<void()> ringing = std::move(alarm_);
        alarm_ = {};
        ringing();
    }
}

FileWriteResult FakeDialogWindow::ReplaceFiles(const std::vector<FileContent>& files)
{
    // Counts the attempt before the writer runs, so failed writes count too.
    ++(busyDepth > 0 ? busyFileWrites : idleFileWrites);
    return fileWriter.ReplaceFiles(files);
}

OpenResult FakeDialogWindow::OpenDocument(const std::string& path)
{
    // Existence is tested first: a missing file reports Missing even when opening is set to be
    // refused.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return OpenResult::Missing;
    if (!openDocumentSucceeds)
        return OpenResult::Refused;
    openedDocuments.push_back(path);
    return OpenResult::Opened;
}
