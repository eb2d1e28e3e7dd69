// A window that keeps the fields' texts and nothing else: Compute over it costs
// the numerics, the log text and the file, without any screen.
#pragma once

#include <map>
#include <string>

#include "dialog_services.h"
#include "dialog_window.h"

class HeadlessWindow : public DialogWindow, public SystemFilesAndClock {
public:
    // Public, so a caller can fill or read fields directly as well as through SetItemText and
    // ItemText.
    std::map<int, std::string> texts;
    // One selection for all lists, because the list's id is ignored: selecting 2 in one list makes
    // ListSelection return 2 for any other.
    int selection = 0;

    std::string ItemText(int id) const override;
    void SetItemText(int id, const std::string& text) override;
    void EnableItem(int, bool) override {}
    // The state queries give fixed answers, whatever was passed to EnableItem, ShowItem or
    // SetItemReadOnly before.
    bool IsItemEnabled(int) const override { return true; }
    void ShowItem(int, bool) override {}
    bool IsItemVisible(int) const override { return true; }
    void SetItemReadOnly(int, bool) override {}
    bool IsItemReadOnly(int) const override { return false; }
    void AddListString(int, const std::string&) override {}
    void SetListSelection(int, int index) override { selection = index; }
    int ListSelection(int) const override { return selection; }
    // Indices count from 0 and the names from 1, so index 0 gives "Funktion 1"; no range is
    // checked.
    std::string ListText(int, int index) const override { return "Funktion " + std::to_string(index + 1); }
    void ReplaceLog(const std::string&) override {}
    void AppendLog(const std::string&) override {}
    void ScrollLogToEnd() override {}
    void ShowMessage(const std::string&) override {}
    // No name is ever chosen, so callers must handle the empty optional.
    std::optional<std::string> AskFileName(const FileQuestion&) override { return std::nullopt; }
    void InvalidateClient() override {}
    void PaintNow(const std::vector<DrawOperation>&) override {}
    void Paint(const std::vector<DrawOperation>&) override {}
    void SetBigIcon() override {}
    void EndDialog(int) override {}
    void BeginBusy() override {}
    void EndBusy() override {}
    OpenResult OpenDocument(const std::string&) override { return OpenResult::Missing; }
};
