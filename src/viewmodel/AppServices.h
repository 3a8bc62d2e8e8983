#pragma once

#include "engine/SecureGenerator.h"

#include <QObject>
#include <QQmlEngine>
#include <chrono>

namespace lunotar {

class ClipboardService;

class Scheduler;

// How long a copy's follow-ups wait.
struct CopyTimings {
    std::chrono::milliseconds feedback{1400};
    std::chrono::milliseconds clearing{30000};

    friend bool operator==(const CopyTimings&, const CopyTimings&) = default;
};

// What the view model needs from the outside world. Whoever creates the views
// hands one instance down to each model, C++ tests directly and the program
// through the main window's required property, so that the path from the
// clipboard to the model is written out where it is taken. It must outlive
// every model that uses it.
class AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The services come from the program that shows the views.")

public:
    AppServices(RandomSource random, ClipboardService& clipboard, Scheduler& scheduler,
                CopyTimings timings = {}, QObject* parent = nullptr);

    const RandomSource& random() const { return m_random; }
    ClipboardService& clipboard() const { return m_clipboard; }
    Scheduler& scheduler() const { return m_scheduler; }
    CopyTimings timings() const { return m_timings; }

private:
    RandomSource m_random;
    ClipboardService& m_clipboard;
    Scheduler& m_scheduler;
    CopyTimings m_timings;
};

} // namespace lunotar
