// Another program that copies at a moment given to the microsecond, through
// data-control (no window, no focus): the race against our deadline. It
// speaks ext-data-control-v1 where the compositor offers it (KWin 6.7 offers
// nothing else), wlr-data-control otherwise; both have the same requests.
//
// stdin, one line per round: "at <ns>", a CLOCK_BOOTTIME time. It takes the
// clipboard with a source of its own at that time (waiting actively for the
// last stretch), then watches its source for 300 ms and prints
// "round sent=<ns> kept" or "round sent=<ns> lost" (its source was cancelled:
// someone emptied or replaced the clipboard after it). "hold" instead takes
// the clipboard with one text type for good.

#include "clipboard/DataControlProtocols.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <wayland-client.h>

namespace {

using lunotar::ExtProtocol;
using lunotar::WlrProtocol;

const char foreignText[] = "fremder Inhalt 42";

std::int64_t bootNs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Globals {
    wl_seat* seat = nullptr;
    ext_data_control_manager_v1* ext = nullptr;
    zwlr_data_control_manager_v1* wlr = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, ExtProtocol::manager().name) == 0)
        globals->ext = static_cast<ExtProtocol::Manager*>(
            wl_registry_bind(registry, name, &ExtProtocol::manager(), 1));
    else if (std::strcmp(interface, WlrProtocol::manager().name) == 0)
        globals->wlr = static_cast<WlrProtocol::Manager*>(
            wl_registry_bind(registry, name, &WlrProtocol::manager(), 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{&onGlobal, &onGlobalRemove};

// The device's events are of no interest; offers are destroyed at once.
template <class P>
void onDataOffer(void*, typename P::Device*, typename P::Offer* offer) {
    P::destroy(offer);
}
template <class P>
void onSelection(void*, typename P::Device*, typename P::Offer*) {}
template <class P>
void onFinished(void*, typename P::Device*) {}
template <class P>
void onPrimary(void*, typename P::Device*, typename P::Offer*) {}
template <class P>
const typename P::DeviceListener deviceListener{&onDataOffer<P>, &onSelection<P>, &onFinished<P>,
                                                &onPrimary<P>};

template <class P>
void onSend(void*, typename P::Source*, const char*, std::int32_t descriptor) {
    (void)::write(descriptor, foreignText, sizeof foreignText - 1);
    ::close(descriptor);
}
template <class P>
void onCancelled(void* data, typename P::Source*) {
    *static_cast<bool*>(data) = true;
}
template <class P>
const typename P::SourceListener sourceListener{&onSend<P>, &onCancelled<P>};

template <class P>
int race(wl_display* display, wl_seat* seat, typename P::Manager* manager) {
    typename P::Device* device = P::device(manager, seat);
    P::listen(device, &deviceListener<P>, nullptr);
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);

    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        // "hold": a copy of one text type alone, kept until this process
        // ends; stopped, it is an owner that never answers.
        if (std::strncmp(line, "hold", 4) == 0) {
            bool cancelled = false;
            typename P::Source* source = P::source(manager);
            P::listen(source, &sourceListener<P>, &cancelled);
            P::offer(source, "text/plain;charset=utf-8");
            P::select(device, source);
            wl_display_roundtrip(display);
            std::puts("held");
            std::fflush(stdout);
            while (wl_display_dispatch(display) >= 0) {
            }
            return 0;
        }
        long long at = 0;
        if (std::sscanf(line, "at %lld", &at) != 1)
            continue;
        bool cancelled = false;
        typename P::Source* source = P::source(manager);
        P::listen(source, &sourceListener<P>, &cancelled);
        P::offer(source, "text/plain;charset=utf-8");
        P::offer(source, "text/plain");
        wl_display_flush(display);
        // Sleeps until 2 ms before, then spins: a sleep alone wakes late.
        while (bootNs() < at - 2000000)
            ::usleep(500);
        while (bootNs() < at) {
        }
        P::select(device, source);
        wl_display_flush(display);
        const std::int64_t sent = bootNs();
        const std::int64_t end = sent + 300000000;
        while (!cancelled && bootNs() < end) {
            wl_display_dispatch_pending(display);
            wl_display_flush(display);
            pollfd descriptor{wl_display_get_fd(display), POLLIN, 0};
            if (::poll(&descriptor, 1, 20) > 0)
                wl_display_dispatch(display);
        }
        std::printf("round sent=%lld %s\n", static_cast<long long>(sent),
                    cancelled ? "lost" : "kept");
        std::fflush(stdout);
        P::destroy(source);
        wl_display_roundtrip(display);
    }
    return 0;
}

} // namespace

int main() {
    // A reader that gave up has closed its pipe: the write fails, and must
    // not end this program.
    std::signal(SIGPIPE, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("no Wayland display\n", stderr);
        return 1;
    }
    Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || (globals.ext == nullptr && globals.wlr == nullptr)) {
        std::fputs("no data-control\n", stderr);
        return 1;
    }
    const int status = globals.ext != nullptr
                           ? race<ExtProtocol>(display, globals.seat, globals.ext)
                           : race<WlrProtocol>(display, globals.seat, globals.wlr);
    wl_display_disconnect(display);
    return status;
}
