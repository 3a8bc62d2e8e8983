#pragma once

#include <QObject>

class QCoreApplication;
class QEvent;

namespace lunotar {

// Keeps Return and keypad Enter away from every Qt Quick button, check box,
// segment and list row, whatever the platform theme says: GTK's theme makes
// them press keys of buttons, the default theme does not, and no control of
// this program is a default button. Space stays the key that presses.
// Text fields, the entries of open menus and the buttons of an alert keep
// Return.
class ReturnKeyFilter : public QObject {
    Q_OBJECT

public:
    explicit ReturnKeyFilter(QObject* parent = nullptr);

    // Filters every key event of the application for as long as the filter
    // lives.
    void installOn(QCoreApplication& application);

    // Whether a key event on this object is swallowed.
    static bool swallows(const QObject* target, const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace lunotar
