// The controls of a window as a screen reader finds them: through Qt's
// accessibility interface, not through the widgets.
#pragma once

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAccessibleInterface>
#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <iterator>

struct AccessibleControl {
    QAccessible::Role role;
    QString name;
    QObject* object;
};

// Every visible node below `window` that a user operates or reads as one thing:
// buttons, tabs, edits, lists, tables, every other widget that takes the focus,
// and every widget drawn whole (a picture, a plot, a text). The items of lists
// and tables (entries, cells, headers) and scroll bars are parts of those and left
// out.
inline void CollectAccessibleControls(QAccessibleInterface* node, QList<AccessibleControl>& controls)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        const QAccessible::Role role = child->role();
        auto* widget = qobject_cast<QWidget*>(child->object());
        static const QAccessible::Role kControlRoles[] = {
            QAccessible::PushButton, QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
            QAccessible::EditableText, QAccessible::List, QAccessible::Table, QAccessible::PageTab,
            QAccessible::Graphic, QAccessible::SpinBox, QAccessible::Slider};
        const bool focusable = widget && widget->focusPolicy() != Qt::NoFocus;
        // A scroll area's viewport is the area's inside, not a control of its own.
        auto* area = widget ? qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
        const bool viewport = area && area->viewport() == widget;
        const bool drawnWhole = widget && !viewport && child->childCount() == 0;  // a picture, a plot, a text
        const bool control = role != QAccessible::ScrollBar &&
                             (std::find(std::begin(kControlRoles), std::end(kControlRoles), role) !=
                                  std::end(kControlRoles) ||
                              focusable || drawnWhole);
        if (control)
            controls.append({role, child->text(QAccessible::Name), child->object()});
        const bool hasParts = role == QAccessible::List || role == QAccessible::Table || role == QAccessible::ScrollBar;
        if (!hasParts)
            CollectAccessibleControls(child, controls);
    }
}

inline QList<AccessibleControl> AccessibleControls(QWidget* window)
{
    QList<AccessibleControl> controls;
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window))
        CollectAccessibleControls(root, controls);
    return controls;
}

// The descriptions of the controls without a name, for a failure message.
inline QString UnnamedControls(const QList<AccessibleControl>& controls)
{
    QString unnamed;
    for (const AccessibleControl& control : controls)
        if (control.name.trimmed().isEmpty())
            unnamed += QStringLiteral(" [%1 role %2]")
                           .arg(QString::fromLatin1(control.object ? control.object->metaObject()->className() : "?"))
                           .arg(int(control.role));
    return unnamed;
}

inline QObject* ControlNamed(const QList<AccessibleControl>& controls, const QString& name)
{
    for (const AccessibleControl& control : controls)
        if (control.name == name)
            return control.object;
    return nullptr;
}
