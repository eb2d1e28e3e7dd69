#include "headless_window.h"

#include <chrono>

std::string HeadlessWindow::ItemText(int id) const
{
    const auto found = texts.find(id);
    return found == texts.end() ? std::string() : found->second;
}

void HeadlessWindow::SetItemText(int id, const std::string& text)
{
    // The log is shown nowhere: only the other fields are kept.
    if (id != 1000)
        texts[id] = text;
}

std::int64_t HeadlessWindow::CounterValue() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
