#pragma once

// A scripted random source for tests of any framework: it needs neither a test
// library nor Qt.

#include "engine/SecureGenerator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lunotar::testing {

// Serves scripted 64-bit values (or failure statuses) as 8-byte draws, in
// order, and counts every call. Once the script is used up a draw
// - fails with the status set by failAfterScript() or setFailing(), while one is set;
// - otherwise, for a source made by countingUp(), serves 0, 1, 2, …;
// - otherwise is a fault of the code under test, as is a draw of any size but
//   8 bytes: it goes to the callback given to reportFaultsTo() and the draw
//   fails with faultStatus, or, without a callback, the test program aborts
//   with the fault on stderr, so that no extra draw can pass unseen.
// Copies share one script and one count, so a test keeps a copy to look at
// what the code under test drew.
class ScriptedSource {
public:
    static constexpr std::int32_t faultStatus = -1;
    using FaultReport = std::function<void(const std::string& fault)>;

    ScriptedSource() = default;
    ScriptedSource(std::initializer_list<std::uint64_t> values)
        : ScriptedSource(std::vector<std::uint64_t>(values)) {}
    explicit ScriptedSource(const std::vector<std::uint64_t>& values) {
        for (const std::uint64_t value : values) {
            push(value);
        }
    }

    // Every draw fails with `status`.
    static ScriptedSource failing(std::int32_t status) {
        ScriptedSource source;
        source.failAfterScript(status);
        return source;
    }

    // Draws beyond the script count up from 0, so that code can be set up
    // without scripting every draw it makes on the way.
    static ScriptedSource countingUp() {
        ScriptedSource source;
        source.m_state->countUp = true;
        return source;
    }

    void push(std::uint64_t value) { m_state->script.push_back({value, 0}); }
    void pushFailure(std::int32_t status) { m_state->script.push_back({0, status}); }

    void failAfterScript(std::int32_t status) { setFailing(status); }
    // std::nullopt ends the failures; a counting source goes on where it stopped.
    void setFailing(std::optional<std::int32_t> status) { m_state->failure = status; }

    void reportFaultsTo(FaultReport report) { m_state->report = std::move(report); }

    // The source for the code under test; it shares this object's script and count.
    RandomSource source() const {
        return [state = m_state](void* bytes, std::size_t count) -> std::int32_t {
            ++state->calls;
            if (count != sizeof(std::uint64_t)) {
                return state->fault("draw " + std::to_string(state->calls) + " asks for " +
                                    std::to_string(count) + " bytes, not 8");
            }
            Draw draw{};
            if (!state->script.empty()) {
                draw = state->script.front();
                state->script.pop_front();
            } else if (state->failure) {
                draw.status = *state->failure;
            } else if (state->countUp) {
                draw.value = state->counter++;
            } else {
                return state->fault("draw " + std::to_string(state->calls) +
                                    " is beyond the script");
            }
            if (draw.status != 0) {
                return draw.status;
            }
            std::memcpy(bytes, &draw.value, sizeof draw.value);
            return 0;
        };
    }

    SecureGenerator generator() const { return SecureGenerator(source()); }

    std::int64_t calls() const { return m_state->calls; }
    std::size_t remaining() const { return m_state->script.size(); }

private:
    struct Draw {
        std::uint64_t value = 0;
        std::int32_t status = 0;
    };
    struct State {
        std::deque<Draw> script;
        std::optional<std::int32_t> failure;
        bool countUp = false;
        std::uint64_t counter = 0;
        std::int64_t calls = 0;
        FaultReport report;

        std::int32_t fault(const std::string& what) const {
            if (!report) {
                std::fprintf(stderr, "ScriptedSource: %s\n", what.c_str());
                std::abort();
            }
            report(what);
            return faultStatus;
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace lunotar::testing
