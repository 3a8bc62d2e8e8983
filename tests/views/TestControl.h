#pragma once

#include "FakeClipboard.h"
#include "ManualScheduler.h"
#include "viewmodel/AppServices.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QWindow>

namespace lunotar {

// What the QML tests may do to the world around the views: hand the services
// to the views they create (as the program does), move the manual clock, look at and write to the
// fake clipboard, make the random source fail, and read what a screen reader would be told about an
// item.
//
// A QML singleton of the LunotarTest module, so that qmllint knows it; the
// set-up makes the one instance and every engine of the run gets that.
class TestControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(lunotar::AppServices* services READ services CONSTANT)
    Q_PROPERTY(QString clipboardText READ clipboardText NOTIFY clipboardChanged)
    Q_PROPERTY(bool clipboardEmpty READ clipboardEmpty NOTIFY clipboardChanged)
    Q_PROPERTY(int clipboardWrites READ clipboardWrites NOTIFY clipboardChanged)
    Q_PROPERTY(int pendingTasks READ pendingTasks NOTIFY clockMoved)
    Q_PROPERTY(bool randomFails READ randomFails WRITE setRandomFails NOTIFY randomFailsChanged)

public:
    TestControl(AppServices& services, FakeClipboard& clipboard, ManualScheduler& scheduler,
                QObject* parent = nullptr);

    // The instance that create() hands out; the caller keeps ownership.
    static void setInstance(TestControl* control);
    static TestControl* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    AppServices* services() const { return &m_services; }

    QString clipboardText() const { return m_clipboard.text(); }
    bool clipboardEmpty() const { return m_clipboard.isEmpty(); }
    int clipboardWrites() const { return m_clipboard.writeCount(); }
    int pendingTasks() const { return static_cast<int>(m_scheduler.pendingCount()); }
    bool randomFails() const { return m_randomFails; }
    void setRandomFails(bool fails);

    // Runs every task due within the next `milliseconds`.
    Q_INVOKABLE void advance(int milliseconds);
    // Runs every pending task, leaving the clipboard and the copy state settled.
    Q_INVOKABLE void settle();
    // Another program takes the clipboard over.
    Q_INVOKABLE void foreignCopy(const QString& text);
    // A clipboard history that keeps our copies runs ("" when none does);
    // `startedBySession`: one without settings, started by the session.
    Q_INVOKABLE void setClipboardKeeper(const QString& name, bool startedBySession = false);
    // The desktop clipboard that text fields paste from (not the model's).
    Q_INVOKABLE void setSystemClipboardText(const QString& text);
    Q_INVOKABLE QString systemClipboardText() const;
    // How many shown windows carry this title, across the whole application.
    Q_INVOKABLE int visibleWindows(const QString& title) const;
    // A key press and release delivered to another window than the test's own
    // (TestCase's keyClick always goes to the test's window).
    Q_INVOKABLE void keyClickIn(QWindow* window, int key, int modifiers = 0) const;

    Q_INVOKABLE QString accessibleName(QQuickItem* item) const;
    Q_INVOKABLE QString accessibleRole(QQuickItem* item) const;
    Q_INVOKABLE QString accessibleDescription(QQuickItem* item) const;
    // What a screen reader reads as the item's text (its text interface),
    // and the range and value of a slider (its value interface).
    Q_INVOKABLE QString accessibleText(QQuickItem* item) const;
    Q_INVOKABLE QVariantList accessibleRange(QQuickItem* item) const;
    Q_INVOKABLE bool accessibleState(QQuickItem* item, const QString& state) const;

signals:
    void clipboardChanged();
    void clockMoved();
    void randomFailsChanged();

private:
    AppServices& m_services;
    FakeClipboard& m_clipboard;
    ManualScheduler& m_scheduler;
    bool m_randomFails = false;
};

} // namespace lunotar
