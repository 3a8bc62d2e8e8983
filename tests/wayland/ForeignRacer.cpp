// Another program that copies at a moment given to the microsecond, through
// wlr data-control (no window, no focus): the race against our deadline.
//
// stdin, one line per round: "at <ns>", a CLOCK_BOOTTIME time. It takes the
// clipboard with a source of its own at that time (waiting actively for the
// last stretch), then watches its source for 300 ms and prints
// "round sent=<ns> kept" or "round sent=<ns> lost" (its source was cancelled:
// someone emptied or replaced the clipboard after it). "hold" instead takes
// the clipboard with one text type for good.

#include "wlr-data-control-unstable-v1-client-protocol.h"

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

const char foreignText[] = "fremder Inhalt 42";

std::int64_t bootNs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{&onGlobal, &onGlobalRemove};

// The device's events are of no interest; offers are destroyed at once.
void onDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    zwlr_data_control_offer_v1_destroy(offer);
}
void onSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void onFinished(void*, zwlr_data_control_device_v1*) {}
void onPrimary(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
const zwlr_data_control_device_v1_listener deviceListener{&onDataOffer, &onSelection, &onFinished,
                                                          &onPrimary};

void onSend(void*, zwlr_data_control_source_v1*, const char*, std::int32_t descriptor) {
    (void)::write(descriptor, foreignText, sizeof foreignText - 1);
    ::close(descriptor);
}
void onCancelled(void* data, zwlr_data_control_source_v1*) {
    *static_cast<bool*>(data) = true;
}
const zwlr_data_control_source_v1_listener sourceListener{&onSend, &onCancelled};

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
    if (globals.seat == nullptr || globals.manager == nullptr) {
        std::fputs("no wlr data-control\n", stderr);
        return 1;
    }
    zwlr_data_control_device_v1* device =
        zwlr_data_control_manager_v1_get_data_device(globals.manager, globals.seat);
    zwlr_data_control_device_v1_add_listener(device, &deviceListener, nullptr);
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);

    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        // "hold": a copy of one text type alone, kept until this process
        // ends; stopped, it is an owner that never answers.
        if (std::strncmp(line, "hold", 4) == 0) {
            bool cancelled = false;
            zwlr_data_control_source_v1* source =
                zwlr_data_control_manager_v1_create_data_source(globals.manager);
            zwlr_data_control_source_v1_add_listener(source, &sourceListener, &cancelled);
            zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
            zwlr_data_control_device_v1_set_selection(device, source);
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
        zwlr_data_control_source_v1* source =
            zwlr_data_control_manager_v1_create_data_source(globals.manager);
        zwlr_data_control_source_v1_add_listener(source, &sourceListener, &cancelled);
        zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
        zwlr_data_control_source_v1_offer(source, "text/plain");
        wl_display_flush(display);
        // Sleeps until 2 ms before, then spins: a sleep alone wakes late.
        while (bootNs() < at - 2000000)
            ::usleep(500);
        while (bootNs() < at) {
        }
        zwlr_data_control_device_v1_set_selection(device, source);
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
        zwlr_data_control_source_v1_destroy(source);
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
