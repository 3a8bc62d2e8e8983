#pragma once

#include "engine/SecureGenerator.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

namespace lunotar::testing {

// A random source for model tests. Scripted 64-bit values (or failures) are
// served first; after them every draw fails while a failure is set, and
// otherwise counts up from 0, so a model can be built without scripting the
// 19 draws of its first password.
class ScriptedRandom {
public:
    void push(std::uint64_t value) { m_state->script.push_back({value, 0}); }
    void pushFailure(std::int32_t status) { m_state->script.push_back({0, status}); }
    void setFailing(std::optional<std::int32_t> status) { m_state->failing = status; }

    RandomSource source() const {
        return [state = m_state](void* bytes, std::size_t count) -> std::int32_t {
            ++state->calls;
            Draw draw{state->counter, state->failing.value_or(0)};
            if (!state->script.empty()) {
                draw = state->script.front();
                state->script.pop_front();
            } else if (!state->failing) {
                ++state->counter;
            }
            if (draw.status != 0)
                return draw.status;
            std::memcpy(bytes, &draw.value, std::min(count, sizeof draw.value));
            return 0;
        };
    }

    std::int64_t calls() const { return m_state->calls; }
    std::size_t remaining() const { return m_state->script.size(); }

private:
    struct Draw {
        std::uint64_t value;
        std::int32_t status;
    };
    struct State {
        std::deque<Draw> script;
        std::optional<std::int32_t> failing;
        std::uint64_t counter = 0;
        std::int64_t calls = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace lunotar::testing
