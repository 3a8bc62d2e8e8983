#include "cli/CliProgram.h"

#include "cli/Cli.h"
#include "hardening/Landlock.h"
#include "hardening/ProcessHardening.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <streambuf>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace lunotar::cli {

namespace {

// Standard output through one large buffer and write(2), so that a run of
// results costs a few system calls, and so that a failed write is known by
// its errno: a reader that went away (EPIPE) ends the run quietly.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int descriptor)
        : m_descriptor(descriptor) {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const char* next = pbase();
        while (next < pptr() && m_error == 0) {
            const ssize_t written =
                ::write(m_descriptor, next, static_cast<std::size_t>(pptr() - next));
            if (written >= 0) {
                next += written;
            } else if (errno != EINTR) {
                m_error = errno;
            }
        }
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return m_error == 0;
    }

    int m_descriptor;
    int m_error = 0;
    std::array<char, std::size_t{64} * 1024> m_buffer{};
};

} // namespace

int runCliProgram(int argc, char** argv, RandomPath randomPath) {
    disableCoreDumps();
    makeUndumpable();
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    DescriptorOutput outputBuffer(STDOUT_FILENO);
    std::ostream out(&outputBuffer);
    // Everything it writes goes to descriptors that are open already.
    LandlockDenial everything;
    everything.fileWrites = true;
    everything.tcp = true;
    forbid(everything);
    const int status = runCli(args, kernelRandomSource(randomPath), out, std::cerr);
    if (outputBuffer.error() == EPIPE) {
        return exitSuccess;
    }
    if (outputBuffer.error() != 0) {
        std::cerr << "lunotar-cli: Die Ausgabe konnte nicht geschrieben werden.\n";
        return exitFailure;
    }
    return status;
}

} // namespace lunotar::cli
