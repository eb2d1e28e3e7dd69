// The multi-line, read-only log of the dialog: wraps long lines at word boundaries,
// scrolls vertically only, lets the user select and copy. It keeps the text exactly
// as it was set ("\r\n" line ends included) and shows "\r\n" as line breaks.
// Enter and Esc go on to the dialog (default button, cancel command).
#pragma once

#include <QPlainTextEdit>
#include <string>

class LogView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);

    void SetLogText(const std::string& text);
    const std::string& LogText() const { return text_; }

    // Scrolls down by up to `lines` visual lines (up for negative counts).
    void ScrollDownLines(int lines);

    // The text as displayed: every '\r' removed.
    static QString DisplayText(const std::string& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string text_;
};
