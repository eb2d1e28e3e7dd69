/*
 * Hands the log to Qt's plain text widget for wrapping, selecting and scrolling, and keeps the
 * bytes as set beside the filtered characters on show.
 */
#include "log_view.h"

#include <algorithm>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextOption>

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the view is broken inside, since without a horizontal bar its end would be
    // out of reach.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
}

QString LogView::DisplayText(const std::string& text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A lone '\r' goes too: "a\rb" shows as "ab", "a\r\nb" as two lines.
    shown.remove(QLatin1Char('\r'));
    return shown;
}

void LogView::SetLogText(const std::string& text)
{
    text_ = text;
    setPlainText(DisplayText(text));
}

void LogView::ScrollDownLines(int lines)
{
    QScrollBar* bar = verticalScrollBar();
    // Summed as long long because a large count could overflow int; the clamp then makes the cast
    // lossless.
    const long long target = static_cast<long long>(bar->value()) + lines;
    bar->setValue(static_cast<int>(std::clamp<long long>(target, bar->minimum(), bar->maximum())));
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->ignore();  // the dialog routes them
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}
