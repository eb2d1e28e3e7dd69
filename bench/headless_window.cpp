/*
 * Texts are looked up by id; a field never set reads as empty.
 */
#include "headless_window.h"

std::string HeadlessWindow::ItemText(int id) const
{
    const auto found = texts.find(id);
    return found == texts.end() ? std::string() : found->second;
}

void HeadlessWindow::SetItemText(int id, const std::string& text) { texts[id] = text; }
