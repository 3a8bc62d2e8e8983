#pragma once

#include "engine/SecureGenerator.h"

#include <QObject>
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

// What the view model needs from the outside world, handed in by the
// application (or a test) before the first model is created. The model created
// by QML takes the installed instance; C++ tests pass one directly.
class AppServices : public QObject {
    Q_OBJECT

public:
    AppServices(RandomSource random, ClipboardService& clipboard, Scheduler& scheduler,
                CopyTimings timings = {}, QObject* parent = nullptr);

    const RandomSource& random() const { return m_random; }
    ClipboardService& clipboard() const { return m_clipboard; }
    Scheduler& scheduler() const { return m_scheduler; }
    CopyTimings timings() const { return m_timings; }

    // The instance models created from QML use; set once by main() or a test's setup.
    static void install(AppServices* services);
    static AppServices* installed();

private:
    RandomSource m_random;
    ClipboardService& m_clipboard;
    Scheduler& m_scheduler;
    CopyTimings m_timings;
};

} // namespace lunotar
