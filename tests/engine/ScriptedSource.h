#pragma once

#include "engine/SecureGenerator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace lunotar::testing {

// A random source that serves scripted 64-bit values as 8-byte draws and counts
// every call. When the script is used up it fails with the given status, or,
// without one, reports the extra draw as a test failure.
class ScriptedSource {
public:
    ScriptedSource() = default;
    ScriptedSource(std::initializer_list<std::uint64_t> values)
        : ScriptedSource(std::vector<std::uint64_t>(values)) {}
    explicit ScriptedSource(const std::vector<std::uint64_t>& values) {
        m_state->values.assign(values.begin(), values.end());
    }

    static ScriptedSource failing(std::int32_t status) {
        ScriptedSource source;
        source.failAfterScript(status);
        return source;
    }

    void failAfterScript(std::int32_t status) { m_state->failure = status; }

    // The source for the code under test; it shares this object's script and count.
    RandomSource source() const {
        return [state = m_state](void* bytes, std::size_t count) -> std::int32_t {
            ++state->calls;
            EXPECT_EQ(count, sizeof(std::uint64_t)) << "every draw is one 64-bit value";
            if (state->values.empty()) {
                if (state->failure) {
                    return *state->failure;
                }
                ADD_FAILURE() << "draw " << state->calls << " is beyond the script";
                return -1;
            }
            const std::uint64_t value = state->values.front();
            state->values.pop_front();
            std::memcpy(bytes, &value, std::min(count, sizeof value));
            return 0;
        };
    }

    SecureGenerator generator() const { return SecureGenerator(source()); }

    std::int64_t calls() const { return m_state->calls; }
    std::size_t remaining() const { return m_state->values.size(); }

private:
    struct State {
        std::deque<std::uint64_t> values;
        std::optional<std::int32_t> failure;
        std::int64_t calls = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace lunotar::testing
