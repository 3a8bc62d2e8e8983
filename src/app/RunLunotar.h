#pragma once

#include "platform/RandomSource.h"
#include "viewmodel/AppServices.h"

#include <functional>
#include <optional>

namespace lunotar {

// Which of Qt Quick's scene graphs draws the windows.
enum class SceneGraph {
    // Against OpenGL it starts in half the time and memory, redraws only what
    // changed and needs no shaders (bench/RESULTS.md): the program's own.
    software,
    // For the renderer comparison of the benchmarks only.
    openGL,
};

// What differs between the executables that run the program: each main sets
// what it needs, the rest stays at the program's own values. The one way in
// for test builds and benchmarks: the program itself reads no option and no
// environment.
struct RunOptions {
    CopyTimings timings;
    SceneGraph sceneGraph = SceneGraph::software;
    // The kernel's path for random bytes; empty: the best this process has
    // (platform/RandomSource.h). Fault tests ask for the system call, which
    // strace can make fail.
    std::optional<RandomPath> randomPath;
    // Runs once, on the main thread, after the main window has drawn its
    // first frame: start-up has loaded every plugin, font and theme by then,
    // so this is where the process may give up what it no longer needs.
    std::function<void()> afterFirstFrame;
    // Runs once, on the main thread, right after the lock-down that follows
    // the first frame (hardening/StartupLockdown.h).
    std::function<void()> afterLockdown;
};

// The whole program behind main(): owns the application object, the clipboard,
// the clock, the services, the QML engine and the rules for closing and
// quitting, shows the main window and runs until the program ends. Returns
// the exit status.
int runLunotar(int argc, char* argv[], const RunOptions& options);

} // namespace lunotar
