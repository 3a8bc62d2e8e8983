/*
 * Gives QML tests a handle on the fakes around the views and reads back what accessibility tools
 * would be told. The set-up registers one object through setInstance() before any engine asks for
 * the singleton, and create() then hands that object to each engine. Calls that move the clock or
 * replace the fake clipboard's text act first and signal afterwards, so bindings re-read the
 * finished state.
 */
#include "TestControl.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QMetaEnum>
#include <QTest>
#include <QWindow>
#include <chrono>

namespace lunotar {

TestControl::TestControl(AppServices& services, FakeClipboard& clipboard,
                         ManualScheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_clipboard(clipboard)
    , m_scheduler(scheduler) {}

namespace {

// Not owned here: whoever registers the object must keep it alive while an engine may still use
// it.
TestControl* instance = nullptr;

} // namespace

void TestControl::setInstance(TestControl* control) {
    instance = control;
}

TestControl* TestControl::create(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/) {
    if (instance == nullptr)
        qFatal("TestControl used before the test set-up made it");
    // Every test file has an engine of its own; none of them may delete it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

// Only stores the flag and signals a real change; a random source has to read it through
// randomFails().
void TestControl::setRandomFails(bool fails) {
    if (fails == m_randomFails)
        return;
    m_randomFails = fails;
    emit randomFailsChanged();
}

// The due tasks may have changed the clipboard, so both signals go out after they ran, even if
// nothing was due.
void TestControl::advance(int milliseconds) {
    m_scheduler.advance(std::chrono::milliseconds{milliseconds});
    emit clockMoved();
    emit clipboardChanged();
}

void TestControl::settle() {
    // Copies never schedule more than their two tasks, so a long enough
    // step always empties the queue.
    advance(24 * 60 * 60 * 1000);
}

void TestControl::foreignCopy(const QString& text) {
    m_clipboard.foreignCopy(text);
    emit clipboardChanged();
}

void TestControl::setClipboardKeeper(const QString& name, bool startedBySession) {
    m_clipboard.setKeeper({name, startedBySession ? CopyKeeper::Off::whereTheSessionStartsIt
                                                  : CopyKeeper::Off::inItsSettings});
}

// No clipboardChanged() here: the clipboard properties read the fake, which this call leaves
// alone.
void TestControl::setSystemClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString TestControl::systemClipboardText() const {
    return QGuiApplication::clipboard()->text();
}

// The title must match exactly, including case; hidden windows are not counted.
int TestControl::visibleWindows(const QString& title) const {
    int count = 0;
    for (const QWindow* window : QGuiApplication::allWindows()) {
        if (window->isVisible() && window->title() == title)
            ++count;
    }
    return count;
}

// A null window is ignored, so no key event is sent.
void TestControl::keyClickIn(QWindow* window, int key, int modifiers) const {
    if (window)
        QTest::keyClick(window, static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
}

// An empty string can mean a null item, an item without an accessible interface, or an empty name.
QString TestControl::accessibleName(QQuickItem* item) const {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return interface ? interface->text(QAccessible::Name) : QString();
}

QString TestControl::accessibleDescription(QQuickItem* item) const {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return interface ? interface->text(QAccessible::Description) : QString();
}

QString TestControl::accessibleText(QQuickItem* item) const {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleTextInterface* text = interface ? interface->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
}

QVariantList TestControl::accessibleRange(QQuickItem* item) const {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleValueInterface* value = interface ? interface->valueInterface() : nullptr;
    if (!value)
        return {};
    // The order is minimum, maximum, current: a slider from 0 to 10 standing at 3 gives [0, 10,
    // 3].
    return {value->minimumValue(), value->maximumValue(), value->currentValue()};
}

bool TestControl::accessibleState(QQuickItem* item, const QString& state) const {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!interface)
        return false;
    const QAccessible::State states = interface->state();
    if (state == QLatin1String("readOnly"))
        return states.readOnly;
    if (state == QLatin1String("focusable"))
        return states.focusable;
    if (state == QLatin1String("checked"))
        return states.checked;
    // An unlisted state name reads the same as a state that is not set.
    return false;
}

QString TestControl::accessibleRole(QQuickItem* item) const {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!interface)
        return {};
    // The meta-enum turns the role into its key, so QAccessible::CheckBox becomes "CheckBox"; a
    // value without a key gives an empty string.
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    return QString::fromLatin1(roles.valueToKey(interface->role()));
}

} // namespace lunotar
