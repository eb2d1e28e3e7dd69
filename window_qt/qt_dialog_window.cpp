#include "qt_dialog_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialog_font.h"
#include "log_view.h"
#include "log_view_accessible.h"

// The resources are compiled into this static library; their registration must be
// referenced from here or the linker drops it.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

const QString kIconPath = QStringLiteral(":/resources/icon128.ico");

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QRect PixelGeometry(const ControlTemplate& control)
{
    const PixelRect r = ControlPixelRect(control);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// A group box as a frame with its title and nothing else: its interior stays
// transparent, so whatever the dialog paints beneath shows through, and it takes
// no mouse input, so the controls on top of it get every click.
class FrameGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const int frameTop = metrics.height() / 2;
        const QRect frame = rect().adjusted(0, frameTop, -2, -2);
        // An etched line: dark, with a light line one pixel below and to the right.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(frame);
        if (title().isEmpty())
            return;
        const int textLeft = 6;  // one base unit in from the frame
        const QRect titleBox(textLeft - 2, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
        painter.fillRect(titleBox, palette().window());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QPoint(textLeft, metrics.ascent()), title());
    }
};

// A picture that reports a left click (press and release on it) while visible.
class PictureLabel : public QLabel {
public:
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (rect().contains(event->position().toPoint()) && isVisible() && isEnabled() && clicked)
            clicked();
    }
};

// The pixels of the line from `from` to `to` without the end pixel, limited to the
// pixels inside `clip`: the pixel of step i along the major axis lies i/n of the
// way, the minor coordinate rounded half up. Computed directly per step, so a line
// with far-away end points costs no more than its visible part.
void AppendLinePixels(QList<QPoint>& points, QPoint from, QPoint to, const QRect& clip)
{
    const long long dx = static_cast<long long>(to.x()) - from.x();
    const long long dy = static_cast<long long>(to.y()) - from.y();
    const long long adx = dx < 0 ? -dx : dx;
    const long long ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const long long steps = xMajor ? adx : ady;
    if (steps == 0)
        return;
    const long long minorDelta = xMajor ? ady : adx;
    const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const long long majorStart = xMajor ? from.x() : from.y();
    const long long minorStart = xMajor ? from.y() : from.x();
    const long long majorLow = xMajor ? clip.left() : clip.top();
    const long long majorHigh = xMajor ? clip.right() : clip.bottom();
    const long long minorLow = xMajor ? clip.top() : clip.left();
    const long long minorHigh = xMajor ? clip.bottom() : clip.right();

    // Steps i in [0, steps) whose major coordinate lies inside the clip.
    long long first = majorSign > 0 ? majorLow - majorStart : majorStart - majorHigh;
    long long last = majorSign > 0 ? majorHigh - majorStart : majorStart - majorLow;
    first = std::max(first, 0LL);
    last = std::min(last, steps - 1);
    for (long long i = first; i <= last; ++i) {
        const __int128 scaled = static_cast<__int128>(2 * i) * minorDelta + steps;
        const long long offset = static_cast<long long>(scaled / (2 * static_cast<__int128>(steps)));
        const long long minor = minorStart + minorSign * offset;
        if (minor < minorLow || minor > minorHigh)
            continue;
        const long long major = majorStart + majorSign * i;
        points.append(xMajor ? QPoint(static_cast<int>(major), static_cast<int>(minor))
                             : QPoint(static_cast<int>(minor), static_cast<int>(major)));
    }
}

}  // namespace

QFont QtDialogWindow::DialogFont() { return DialogBaseFont(); }

QtDialogWindow::QtDialogWindow(const DialogTemplate& dialogTemplate, QWidget* parent) : QDialog(parent)
{
    InitResources();
    // A captioned window of its own (so it has a task bar entry) without close or
    // minimise buttons, but with a maximise button: the user may enlarge it, the
    // template's size is the smallest.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    setWindowTitle(FromUtf8(dialogTemplate.caption));
    // Whatever family this machine resolves, every caption shows whole.
    setFont(FitDialogFont(DialogFont(), dialogTemplate));
    templateSize_ = QSize(DialogUnitsToPixelsX(dialogTemplate.width), DialogUnitsToPixelsY(dialogTemplate.height));
    setMinimumSize(templateSize_);
    resize(templateSize_);
    move(0, 0);

    items_.reserve(dialogTemplate.controls.size());
    for (const ControlTemplate& control : dialogTemplate.controls)
        CreateControl(control);

    NameEditsByTheirLabels();
    CreateMenuCommands(dialogTemplate.menuCommands);
    enterButtons_ = dialogTemplate.enterButtons;

    setAcceptDrops(true);
    for (const Item& item : items_) {
        item.widget->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(item.widget))
            area->viewport()->installEventFilter(this);
    }

    // Group boxes lie under everything else.
    for (const Item& item : items_)
        if (item.templ.kind == ControlKind::GroupBox)
            item.widget->lower();

    // F6 goes to the log, which is no tab stop (the Tab order stays the
    // template's): a screen reader's user reads it from there.
    auto* toLog = new QShortcut(QKeySequence(Qt::Key_F6), this);
    toLog->setContext(Qt::WindowShortcut);
    connect(toLog, &QShortcut::activated, this, [this] {
        if (log_)
            log_->setFocus(Qt::ShortcutFocusReason);
    });

    // Tab order: the tab stops in template order.
    QWidget* previous = nullptr;
    for (const Item& item : items_) {
        if ((item.templ.style & kStyleTabStop) == 0)
            continue;
        if (previous)
            setTabOrder(previous, item.widget);
        previous = item.widget;
    }
}

QtDialogWindow::~QtDialogWindow() = default;

void QtDialogWindow::CreateMenuCommands(const std::vector<MenuCommandTemplate>& commands)
{
    for (const MenuCommandTemplate& command : commands) {
        auto* button = qobject_cast<QPushButton*>(Control(command.buttonId));
        if (!button)
            continue;
        QMenu* menu = button->menu();
        if (!menu) {
            menu = new QMenu(button);
            // Named by its button, for a screen reader, while it is open.
            menu->setTitle(button->text());
            menu->setAccessibleName(button->text());
            button->setMenu(menu);
        }
        QAction* action = menu->addAction(FromUtf8(command.caption));
        action->setShortcut(QKeySequence(FromUtf8(command.shortcut), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        // A button's menu counts as a context menu, which hides keys by default.
        action->setShortcutVisibleInContextMenu(true);
        // Added to the dialog as well, so that the key works while the menu is closed.
        addAction(action);
        const int id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { Command(id, Notification::Clicked); });
    }
}

void QtDialogWindow::CreateControl(const ControlTemplate& control)
{
    Item item;
    item.templ = control;
    const unsigned style = control.style;
    QWidget* widget = nullptr;
    QRect geometry = PixelGeometry(control);
    Qt::FocusPolicy unfocused = Qt::NoFocus;  // the focus policy when not a tab stop

    switch (control.kind) {
    case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy((style & kStyleVerticalScroll) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
        if ((style & kStyleBorder) == 0)
            list->setFrameShape(QFrame::NoFrame);
        if (style & kStyleNotify) {
            const int id = control.id;
            connect(list, &QListWidget::itemSelectionChanged, this,
                    [this, id] { Command(id, Notification::SelectionChanged); });
        }
        widget = list;
        unfocused = Qt::ClickFocus;
        break;
    }
    case ControlKind::Edit: {
        if (style & kStyleMultiLine) {
            // A screen reader reads the log's lines and caret.
            InstallLogViewAccessibility();
            auto* log = new LogView(this);
            if (!log_)
                log_ = log;  // the dialog's log: its multi-line edit
            if ((style & kStyleBorder) == 0)
                log->setFrameShape(QFrame::NoFrame);
            // Tab stops every 32 dialog units, as an edit control sets them.
            log->SetTabStopDistance(DialogUnitsToPixelsX(32));
            widget = log;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setFrame((style & kStyleBorder) != 0);
            if (style & kStyleCentered)
                edit->setAlignment(Qt::AlignCenter);
            if (style & kStyleReadOnly)
                MakeReadOnly(*edit, true);
            if (style & kStyleNotify) {
                const int id = control.id;
                connect(edit, &QLineEdit::textEdited, this, [this, id] { Command(id, Notification::Edited); });
            }
            widget = edit;
        }
        unfocused = Qt::ClickFocus;  // still selectable for copying
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(FromUtf8(control.caption), this);
        button->setAutoDefault(true);
        if (control.kind == ControlKind::DefaultPushButton)
            button->setDefault(true);
        const int id = control.id;
        connect(button, &QPushButton::clicked, this, [this, id] { Command(id, Notification::Clicked); });
        item.text = control.caption;
        widget = button;
        unfocused = Qt::ClickFocus;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(FromUtf8(control.caption), this);
        const int id = control.id;
        connect(box, &QCheckBox::clicked, this, [this, id] { Command(id, Notification::Clicked); });
        item.text = control.caption;
        widget = box;
        unfocused = Qt::ClickFocus;
        break;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(FromUtf8(control.caption), this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);  // a static text wraps at word boundaries and clips the rest
        label->setContentsMargins(0, 0, 0, 0);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        item.text = control.caption;
        widget = label;
        break;
    }
    case ControlKind::GroupBox: {
        auto* group = new FrameGroupBox(FromUtf8(control.caption), this);
        group->setAutoFillBackground(false);
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        group->setFocusPolicy(Qt::NoFocus);
        item.text = control.caption;
        widget = group;
        break;
    }
    case ControlKind::Picture: {
        auto* picture = new PictureLabel;
        picture->setParent(this);
        const QPixmap pixmap(QStringLiteral(":/resources/") + FromUtf8(control.caption) + QStringLiteral(".bmp"));
        picture->setPixmap(pixmap);
        if ((style & kStyleBitmap) && !pixmap.isNull())
            geometry.setSize(pixmap.size());  // a bitmap picture takes the bitmap's size
        if (style & kStyleNotify) {
            const int id = control.id;
            picture->clicked = [this, id] { Command(id, Notification::Clicked); };
        }
        item.text = control.caption;
        widget = picture;
        break;
    }
    }

    widget->setGeometry(geometry);
    widget->setFocusPolicy((style & kStyleTabStop) ? Qt::StrongFocus : unfocused);
    if (style & kStyleDisabled)
        widget->setEnabled(false);
    if (style & kStyleHidden)
        widget->hide();
    item.widget = widget;
    if (control.id != kNoControlId)
        byId_[control.id] = items_.size();
    items_.push_back(std::move(item));
}

// An edit's label is the static text nearest to its left on its row, with no other
// control between them. Screen readers and tests find the edit by that text
// without its ':' or '=' ("TOL=" names the edit "TOL"); the label becomes its buddy.
void QtDialogWindow::NameEditsByTheirLabels()
{
    for (const Item& edit : items_) {
        if (edit.templ.kind != ControlKind::Edit || (edit.templ.style & kStyleMultiLine))
            continue;
        const Item* nearest = nullptr;
        for (const Item& other : items_) {
            const ControlTemplate& t = other.templ;
            const int middle = t.y + t.height / 2;
            const bool onTheRow = middle >= edit.templ.y && middle <= edit.templ.y + edit.templ.height;
            if (&other == &edit || t.kind == ControlKind::GroupBox || !onTheRow || t.x + t.width > edit.templ.x)
                continue;
            if (!nearest || t.x + t.width > nearest->templ.x + nearest->templ.width)
                nearest = &other;
        }
        if (!nearest || nearest->templ.kind != ControlKind::StaticText)
            continue;
        QString name = FromUtf8(nearest->templ.caption);
        while (!name.isEmpty() && (name.back() == u':' || name.back() == u'=' || name.back().isSpace()))
            name.chop(1);
        edit.widget->setAccessibleName(name);
        static_cast<QLabel*>(nearest->widget)->setBuddy(edit.widget);
    }
}

const QtDialogWindow::Item* QtDialogWindow::Find(int id) const
{
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &items_[found->second];
}

QtDialogWindow::Item* QtDialogWindow::Find(int id)
{
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &items_[found->second];
}

QWidget* QtDialogWindow::Control(int id) const
{
    const Item* item = Find(id);
    return item ? item->widget : nullptr;
}

void QtDialogWindow::Command(int id, Notification notification)
{
    if (events_ && !ended_)
        events_->OnCommand(id, notification);
}

void QtDialogWindow::FocusFirstTabStop()
{
    for (const Item& item : items_) {
        if ((item.templ.style & kStyleTabStop) && !item.widget->isHidden() && item.widget->isEnabled()) {
            item.widget->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

int QtDialogWindow::RunModal(DialogEvents& events)
{
    events_ = &events;
    ended_ = false;
    const bool focusFirst = events.OnInitDialog();
    if (ended_)
        return endResult_;  // ended during initialisation: never shown
    if (focusFirst)
        FocusFirstTabStop();
    const int result = exec();
    events_ = nullptr;
    return ended_ ? endResult_ : result;
}

void QtDialogWindow::ShowModeless(DialogEvents& events)
{
    const bool first = events_ != &events;
    events_ = &events;
    ended_ = false;
    if (first && events.OnInitDialog())
        FocusFirstTabStop();
    if (ended_)
        return;
    show();
    raise();
    activateWindow();
}

bool QtDialogWindow::IsShownModeless() const { return events_ && !ended_ && isVisible(); }

// Controls

std::string QtDialogWindow::ItemText(int id) const
{
    const Item* item = Find(id);
    if (!item)
        return std::string();
    if (auto* log = qobject_cast<LogView*>(item->widget))
        return log->TextCopy();
    if (auto* edit = qobject_cast<QLineEdit*>(item->widget))
        return ToUtf8(edit->text());
    return item->text;
}

void QtDialogWindow::SetItemText(int id, const std::string& text)
{
    Item* item = Find(id);
    if (!item)
        return;
    if (auto* log = qobject_cast<LogView*>(item->widget)) {
        // The log keeps the one copy of its text; it may be tens of megabytes.
        log->SetLogText(text);
        return;
    }
    item->text = text;
    const QString shown = FromUtf8(text);
    if (auto* edit = qobject_cast<QLineEdit*>(item->widget)) {
        edit->setText(shown);
        edit->setCursorPosition(0);  // show the beginning of a long text
    }
    else if (auto* button = qobject_cast<QAbstractButton*>(item->widget))
        button->setText(shown);
    else if (auto* group = qobject_cast<QGroupBox*>(item->widget))
        group->setTitle(shown);
    else if (item->templ.kind == ControlKind::StaticText)
        static_cast<QLabel*>(item->widget)->setText(shown);
}

void QtDialogWindow::MakeReadOnly(QLineEdit& edit, bool readOnly)
{
    edit.setReadOnly(readOnly);
    // A read-only edit shows the dialog's background, not the white of input.
    QPalette palette = edit.palette();
    if (readOnly)
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    else
        palette.setColor(QPalette::Base, QApplication::palette(&edit).color(QPalette::Base));
    edit.setPalette(palette);
}

void QtDialogWindow::SetItemReadOnly(int id, bool readOnly)
{
    Item* item = Find(id);
    if (!item)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(item->widget)) {
        MakeReadOnly(*edit, readOnly);
        // An edit the user may type into can be reached with Tab.
        if (!readOnly)
            edit->setFocusPolicy(Qt::StrongFocus);
        else if ((item->templ.style & kStyleTabStop) == 0)
            edit->setFocusPolicy(Qt::ClickFocus);
    }
}

void QtDialogWindow::CheckItem(int id, bool checked)
{
    Item* item = Find(id);
    if (auto* box = item ? qobject_cast<QCheckBox*>(item->widget) : nullptr)
        box->setChecked(checked);
}

bool QtDialogWindow::IsItemChecked(int id) const
{
    const Item* item = Find(id);
    auto* box = item ? qobject_cast<QCheckBox*>(item->widget) : nullptr;
    return box && box->isChecked();
}

bool QtDialogWindow::IsItemReadOnly(int id) const
{
    const Item* item = Find(id);
    if (!item)
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(item->widget))
        return edit->isReadOnly();
    return false;
}

void QtDialogWindow::EnableItem(int id, bool enabled)
{
    if (Item* item = Find(id))
        item->widget->setEnabled(enabled);
}

bool QtDialogWindow::IsItemEnabled(int id) const
{
    const Item* item = Find(id);
    return item && item->widget->isEnabledTo(const_cast<QtDialogWindow*>(this));
}

void QtDialogWindow::ShowItem(int id, bool visible)
{
    if (Item* item = Find(id))
        item->widget->setVisible(visible);
}

bool QtDialogWindow::IsItemVisible(int id) const
{
    const Item* item = Find(id);
    return item && !item->widget->isHidden();
}

// The list box

void QtDialogWindow::AddListString(int id, const std::string& text)
{
    Item* item = Find(id);
    auto* list = item ? qobject_cast<QListWidget*>(item->widget) : nullptr;
    if (!list)
        return;
    int row = list->count();
    if (item->templ.style & kStyleSorted) {
        // After every entry that is not greater, comparing the UTF-8 bytes.
        row = 0;
        while (row < list->count() && ToUtf8(list->item(row)->text()) <= text)
            ++row;
    }
    const QSignalBlocker blocker(list);
    list->insertItem(row, FromUtf8(text));
}

void QtDialogWindow::SetListSelection(int id, int index)
{
    Item* item = Find(id);
    auto* list = item ? qobject_cast<QListWidget*>(item->widget) : nullptr;
    if (!list)
        return;
    const QSignalBlocker blocker(list);
    if (index >= 0 && index < list->count()) {
        list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        list->scrollToItem(list->item(index));
    } else {
        list->clearSelection();
        list->setCurrentRow(-1);
    }
}

int QtDialogWindow::ListSelection(int id) const
{
    const Item* item = Find(id);
    auto* list = item ? qobject_cast<QListWidget*>(item->widget) : nullptr;
    if (!list)
        return -1;
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

std::string QtDialogWindow::ListText(int id, int index) const
{
    const Item* item = Find(id);
    auto* list = item ? qobject_cast<QListWidget*>(item->widget) : nullptr;
    if (!list || index < 0 || index >= list->count())
        return std::string();
    return ToUtf8(list->item(index)->text());
}

void QtDialogWindow::ReplaceLog(const std::string& log)
{
    if (LogView* view = log_)
        view->ShowText(log);
}

void QtDialogWindow::AppendLog(const std::string& log)
{
    LogView* view = log_;
    if (!view)
        return;
    view->ShowAppended(log);
    // A command at work that logs as it goes (a continuation, point by point)
    // shows its newest lines: now and then the view follows the end and the window
    // is painted, input still waits. A long row of numbers at the end is not
    // followed: it would be wrapped whole each time, and no one reads it passing.
    if (busyDepth_ > 0 && progressClock_.isValid() && progressClock_.elapsed() >= kProgressPaintMs) {
        if (view->EndIsWrapped())
            view->ScrollToEnd();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        progressClock_.restart();
    }
}

void QtDialogWindow::ScrollLogToEnd()
{
    if (LogView* view = log_)
        view->ScrollToEnd();
}

std::optional<std::string> QtDialogWindow::AskFileName(const FileQuestion& question)
{
    QFileDialog dialog(this, FromUtf8(question.title), FromUtf8(question.suggested), FromUtf8(question.filter));
    dialog.setAcceptMode(question.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(question.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(FromUtf8(question.suffix));
    if (busyDepth_ > 0)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (busyDepth_ > 0)
        QGuiApplication::restoreOverrideCursor();
    if (!chosen)
        return std::nullopt;
    // The name as the file system spells it.
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

namespace {
// The one local file a drag carries, or an empty text.
QString DraggedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    return data->urls().constFirst().toLocalFile();
}
}  // namespace

void QtDialogWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DraggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void QtDialogWindow::dropEvent(QDropEvent* event)
{
    const QString file = DraggedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    if (events_ && !ended_)
        events_->OnDropFile(QFile::encodeName(file).toStdString());
}

bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || busyDepth_ > 0)
            break;
        for (const auto& [edit, button] : enterButtons_)
            if (watched == Control(edit) && Control(button) && Control(button)->isEnabled()) {
                Command(button, Notification::Clicked);
                return true;
            }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DraggedFile(drag->mimeData()).isEmpty())
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (DraggedFile(drop->mimeData()).isEmpty())
            break;
        dropEvent(drop);
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void QtDialogWindow::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), LogView::DisplayText(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // The box waits for the user, not the command: the normal cursor over it.
    if (busyDepth_ > 0)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busyDepth_ > 0)
        QGuiApplication::restoreOverrideCursor();
}

void QtDialogWindow::BeginBusy()
{
    if (busyDepth_++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        progressClock_.start();
    }
}

void QtDialogWindow::EndBusy()
{
    if (busyDepth_ > 0 && --busyDepth_ == 0)
        QGuiApplication::restoreOverrideCursor();
}

// Painting

void QtDialogWindow::InvalidateClient() { update(); }

// The sketch is state handed to one paint: PaintNow stores it and asks for a paint
// at once (repaint, not update), and paintEvent draws it and forgets it, so that
// the next paint shows only what OnPaint draws. update() would let Qt merge the
// sketch's paint with later ones or run it after Draw has returned; the sketch
// must be on screen when Draw returns and gone after the next repaint.
void QtDialogWindow::PaintNow(const std::vector<DrawOperation>& operations)
{
    if (painter_) {  // already inside a paint cycle: draw into it
        painter_->fillRect(rect(), palette().window());
        Paint(operations);
        return;
    }
    if (!isVisible())
        return;  // nothing on screen; the first paint will call OnPaint
    pendingPaint_ = &operations;
    repaint();
    pendingPaint_ = nullptr;
}

void QtDialogWindow::Paint(const std::vector<DrawOperation>& operations)
{
    if (painter_)
        Draw(*painter_, operations, position_, rect());
}

void QtDialogWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    position_ = QPoint(0, 0);  // each paint cycle starts with a fresh current position
    if (pendingPaint_) {
        painter.fillRect(rect(), palette().window());
        Draw(painter, *pendingPaint_, position_, rect());
        return;
    }
    if (!events_ || ended_)
        return;
    struct Reset {
        QPainter*& painter;
        ~Reset() { painter = nullptr; }
    } reset{painter_};
    painter_ = &painter;
    events_->OnPaint();
}

void QtDialogWindow::Draw(QPainter& painter, const std::vector<DrawOperation>& operations, QPoint& position,
                          const QRect& clip)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QList<QPoint> points;
    const auto flush = [&] {
        if (!points.isEmpty())
            painter.drawPoints(points.constData(), static_cast<int>(points.size()));
        points.clear();
    };
    const QFont font = DialogFont();
    const QFontMetrics metrics(font);
    for (const DrawOperation& operation : operations) {
        const QPoint target(operation.x, operation.y);
        switch (operation.kind) {
        case DrawOperation::Kind::MoveTo:
            position = target;
            break;
        case DrawOperation::Kind::LineTo:
            AppendLinePixels(points, position, target, clip);
            position = target;
            break;
        case DrawOperation::Kind::TextOut: {
            flush();  // text covers the lines drawn before it
            const QString text = FromUtf8(operation.text);
            const QRect box(target, QSize(metrics.horizontalAdvance(text), metrics.height()));
            painter.fillRect(box, Qt::white);
            painter.setFont(font);
            painter.drawText(QPoint(box.left(), box.top() + metrics.ascent()), text);
            break;
        }
        }
    }
    flush();
    painter.restore();
}

// Input routing

void QtDialogWindow::reject()
{
    // Esc: the cancel command; only EndDialog ends the dialog.
    Command(kCancelCommand, Notification::Clicked);
}

// The log takes whatever the window has beyond the template's size; every other
// control keeps its place and size.
void QtDialogWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    for (const Item& item : items_) {
        if (item.widget != log_)
            continue;
        const QSize extra = (size() - templateSize_).expandedTo(QSize(0, 0));
        const QRect base = PixelGeometry(item.templ);
        item.widget->setGeometry(base.adjusted(0, 0, extra.width(), extra.height()));
    }
}

void QtDialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // The window has no close box; a window manager that still asks to close it
    // gets what "Beenden" does (never Berechne, which would overwrite the result
    // file). One that arrives while a command paints its progress starts nothing:
    // no command starts inside another.
    if (busyDepth_ == 0)
        Command(closeRequestCommand_, Notification::Clicked);
}

void QtDialogWindow::EndDialog(int result)
{
    ended_ = true;
    endResult_ = result;
    done(result);
}

// Services

void QtDialogWindow::SetBigIcon() { setWindowIcon(QIcon(kIconPath)); }

void QtDialogServices::WhileWaiting(FileWriter::WaitingHook hook)
{
    writer.WhileWaiting([hook = std::move(hook)](const std::string& path, bool first) {
        if (hook)
            hook(path, first);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

OpenResult QtDialogServices::OpenDocument(const std::string& path)
{
    // The path names a file as it is, backslashes and colons included: never a URL.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return OpenResult::Missing;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return OpenResult::Refused;
    file.close();
    const QString absolute = QFileInfo(FromUtf8(path)).absoluteFilePath();
    QString program = opener.isEmpty() ? QString() : QStandardPaths::findExecutable(opener);
    QStringList arguments;
    if (program.isEmpty() && !fallbackOpener.isEmpty()) {
        program = QStandardPaths::findExecutable(fallbackOpener.first());
        arguments = fallbackOpener.mid(1);
    }
    if (program.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute)) ? OpenResult::Opened : OpenResult::Refused;

    // Qt's opener only starts the desktop's and never hears how it ended; this
    // one hears it when it ends, without waiting for it.
    if (runningOpeners_.count(absolute) > 0)
        return OpenResult::Opened;
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments << absolute);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [this, absolute, path](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            OpenerEnded(absolute, path, false);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [this, absolute, path](int exitCode, QProcess::ExitStatus status) {
                         OpenerEnded(absolute, path, status == QProcess::NormalExit && exitCode == 0);
                     });
    runningOpeners_[absolute] = process;
    process->start();
    return OpenResult::Opened;
}

void QtDialogServices::OpenerEnded(const QString& file, const std::string& path, bool opened)
{
    const auto running = runningOpeners_.find(file);
    if (running == runningOpeners_.end())
        return;
    running->second->deleteLater();  // it has been waited for: no zombie stays
    runningOpeners_.erase(running);
    if (!opened && reportLateFailure_)
        reportLateFailure_(path);
}

QtDialogServices::QtDialogServices()
{
    alarmTimer_.setSingleShot(true);
    QObject::connect(&alarmTimer_, &QTimer::timeout, [this] {
        // It rings once; what it calls may set the next one.
        const std::function<void()> ringing = std::move(alarm_);
        alarm_ = {};
        if (ringing)
            ringing();
    });
}

void QtDialogServices::SetAlarm(std::int64_t milliseconds, std::function<void()> alarm)
{
    alarmTimer_.stop();
    alarm_ = std::move(alarm);
    if (alarm_)
        alarmTimer_.start(static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX)));
}

QtDialogServices::~QtDialogServices()
{
    // An opener may run the program it started until that ends, which must
    // outlive the dialog: it is not killed, and nothing hears it any more.
    for (const auto& [file, process] : runningOpeners_) {
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}
