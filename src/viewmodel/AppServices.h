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

// What the view model needs from the outside world. C++ tests hand it to a
// model directly; models created by QML take the services attached to the
// engine that creates them, so two engines never share a clipboard or a clock
// by accident.
class AppServices : public QObject {
    Q_OBJECT

public:
    AppServices(RandomSource random, ClipboardService& clipboard, Scheduler& scheduler,
                CopyTimings timings = {}, QObject* parent = nullptr);

    const RandomSource& random() const { return m_random; }
    ClipboardService& clipboard() const { return m_clipboard; }
    Scheduler& scheduler() const { return m_scheduler; }
    CopyTimings timings() const { return m_timings; }

    // Makes these the services of every model that `engine` creates, until
    // another instance is attached to it or this one is destroyed.
    void attachTo(QQmlEngine& engine);
    static AppServices* of(const QQmlEngine& engine);

private:
    RandomSource m_random;
    ClipboardService& m_clipboard;
    Scheduler& m_scheduler;
    CopyTimings m_timings;
};

} // namespace lunotar
