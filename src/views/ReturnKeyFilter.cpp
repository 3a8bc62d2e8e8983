#include "ReturnKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace lunotar {

namespace {

bool isReturnKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Qt Quick Controls' buttons all derive from this class; its header is
// private, so the class is recognised by its meta-object.
bool isButton(const QObject* target) {
    return target->inherits("QQuickAbstractButton") && !target->inherits("QQuickMenuItem") &&
           !target->inherits("QQuickMenuBarItem");
}

// A message box's buttons: Return closes an alert, as on every desktop.
bool isInDialogButtonBox(const QObject* target) {
    const auto* item = qobject_cast<const QQuickItem*>(target);
    for (const QQuickItem* up = item ? item->parentItem() : nullptr; up != nullptr;
         up = up->parentItem()) {
        if (up->inherits("QQuickDialogButtonBox"))
            return true;
    }
    return false;
}

} // namespace

ReturnKeyFilter::ReturnKeyFilter(QObject* parent)
    : QObject(parent) {}

void ReturnKeyFilter::installOn(QCoreApplication& application) {
    application.installEventFilter(this);
}

bool ReturnKeyFilter::swallows(const QObject* target, const QEvent* event) {
    return target != nullptr && isReturnKey(event) && isButton(target) &&
           !isInDialogButtonBox(target);
}

bool ReturnKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Swallowed events stay accepted, so Qt Quick does not hand them on to
    // the button's parents either.
    if (swallows(watched, event)) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lunotar
