// Starts a program on the current X display and watches its window from
// outside, the same way for every program:
//
//   - the time from the start of the process to its first frame (the first
//     moment the window's pixels are not all one colour),
//   - its peak resident memory after start and at the end,
//   - Ctrl+R (sent with XTEST) to the next changed frame, and the program's
//     CPU time per press,
//   - the window uncovered, and the window resized (a new frame all over),
//     their time and CPU,
//   - idle CPU, frames and redrawn area over a quiet period (after clicks
//     that put the focus into a text field, say).
//
//   frame_probe [options] -- program [arguments...]
//     --keys N          N presses of Ctrl+R
//     --region X,Y,W,H  part of the window watched for the presses' frames
//     --size W,H        resize the window first (no window manager needed)
//     --uncovers N      N times covering the window and uncovering it
//     --resizes N       N resizes, one pixel shorter and back
//     --click X,Y       a click at window coordinates (repeatable), before
//                       the measurements
//     --idle SECONDS    measure idle CPU and frames for this long
//     --quiet MS        how long unchanged pixels count as settled (400)
//     --maps 1          at the first frame, the resident size of each mapping
//                       ("mapping KIB PATH" lines)
//
// Prints one "name value..." line per figure; times in milliseconds, memory
// in KiB. Needs an X server with MIT-SHM, XTEST and DAMAGE and no window
// manager (Xvfb), with a uniform root (Xvfb -br).

#define _GNU_SOURCE // NOLINT(bugprone-reserved-identifier): glibc reads this name
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

// MAX_SAMPLES sizes the static arrays of the measuring functions, and larger counts are cut down
// to it. MAX_CLICKS is a hard limit instead: parse fails on a seventeenth click.
enum { MAX_CLICKS = 16, MAX_SAMPLES = 4096 };
// One budget for two waits that count from the same start: the window has to appear and then show
// its first frame within 20000 ms altogether.
static const double kWindowTimeoutMs = 20000;
// How long one press, uncover or resize may take before it counts as missed. resizeWindow uses the
// same limit but ends the run when it passes.
static const double kFrameTimeoutMs = 3000;
static const uint32_t kCoverColour = 0xff00ff; // absent from both programs' windows

// What the command line asked for. parse starts it from zeros, and a count or a duration of zero
// means that main leaves the phase out.
typedef struct {
    int keys;
    int region[4];
    bool hasRegion;
    int size[2];
    bool hasSize;
    int uncovers;
    int resizes;
    int clicks[MAX_CLICKS][2];
    int clickCount;
    double idleSeconds;
    double quietMs;
    bool maps;
    // Points into argv, so it ends with argv's own NULL, as execvp requires.
    char** command;
} Options;

// The state all functions share: the X connection, the watched window and process, the pixel
// buffers and the damage totals. There is one instance, and window stays XCB_NONE until
// handleEvent finds the program's window.
typedef struct {
    xcb_connection_t* c;
    xcb_screen_t* screen;
    xcb_window_t window;
    pid_t pid;
    xcb_atom_t wmPid;
    xcb_shm_seg_t segment;
    // Shared with the X server, which writes each grabbed rectangle from the start of the buffer,
    // row after row at the rectangle's own width. A new grab overwrites the last one.
    uint8_t* pixels;
    // A private copy of an earlier grab. It can only be compared with a grab of the same
    // rectangle, since the row length depends on the width.
    uint32_t* previous;
    size_t capacity; // in pixels
    // Zero means that DAMAGE is not available. The value is free for this because extension events
    // are numbered from 64 upwards.
    uint8_t damageEvent;
    xcb_damage_damage_t damage;
    uint64_t damageEvents;
    // Running totals that are not reset between phases, so a phase takes the value before and
    // after and subtracts. Areas are added as reported: a pixel redrawn twice counts twice.
    uint64_t damageArea;
} Probe;

static Probe probe;

// Ends the run with status 1 and takes the watched program down with it. probe.pid must be zero
// before the start and again once the child has been reaped, or the kill could hit a process that
// has since been given the same number.
__attribute__((noreturn, format(printf, 1, 2))) static void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("frame_probe: ", stderr);
    // va_start above sets it up; clang 14 misreads the x86-64 va_list.
    vfprintf(stderr, format, args); // NOLINT(clang-analyzer-valist.Uninitialized)
    fputc('\n', stderr);
    va_end(args);
    if (probe.pid > 0) {
        kill(probe.pid, SIGKILL);
        waitpid(probe.pid, NULL, 0);
    }
    exit(1);
}

// The monotonic clock does not jump when the wall clock is set, so differences stay valid. 2 s and
// 500000 ns give 2000.5.
static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

// Takes fractions of a millisecond: 1500.25 becomes 1 s and 500250000 ns. When a signal interrupts
// the sleep, nanosleep writes the remainder back into t and the loop sleeps only that.
static void sleepMs(double ms) {
    const time_t seconds = (time_t)(ms / 1e3);
    struct timespec t = {seconds, (long)((ms - (double)seconds * 1e3) * 1e6)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// ---- the watched process ---------------------------------------------------

// CPU time of all the process's threads, in nanoseconds, as the scheduler
// counts it (finer than the clock ticks of /proc/PID/stat).
static double threadCpuMs(pid_t pid) {
    // Adds up the threads that exist at this moment. A thread that has ended takes its time out of
    // the sum, while processCpuMs still includes it, so the phases print figures from both.
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR* tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    struct dirent* entry;
    while ((entry = readdir(tasks)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char file[320];
        snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", pid, entry->d_name);
        FILE* f = fopen(file, "r");
        // A thread may end between the directory listing and this open, so a missing file is
        // skipped and is no error.
        if (!f)
            continue;
        unsigned long long ns = 0;
        // The first number in schedstat is the time spent running, in nanoseconds; dividing by 1e6
        // makes it milliseconds.
        if (fscanf(f, "%llu", &ns) == 1)
            total += (double)ns / 1e6;
        fclose(f);
    }
    closedir(tasks);
    return total;
}

// utime + stime of the whole process (ended threads included), in ms.
static double processCpuMs(pid_t pid) {
    char path[64], buffer[2048];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = '\0';
    // The program's name stands in parentheses and may itself contain spaces or a closing one, so
    // the fields are counted from the last parenthesis.
    char* p = strrchr(buffer, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0, stime = 0;
    // after ") ": state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    // Converts clock ticks to milliseconds: at 100 ticks a second, 7 ticks are 70 ms, and nothing
    // finer than 10 ms can show.
    return (double)(utime + stime) * 1e3 / (double)sysconf(_SC_CLK_TCK);
}

// The resident size of every mapping of the program, as "mapping KIB PATH"
// lines (PATH empty for anonymous memory), so that the caller can add them up
// by library.
static void printMappings(pid_t pid) {
    char path[64], line[4096], name[4096] = "";
    snprintf(path, sizeof path, "/proc/%d/smaps", pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    while (fgets(line, sizeof line, f)) {
        unsigned long start, end;
        int offset = 0;
        long kib;
        // A mapping's first line has an address range, four skipped fields and then the path. %n
        // does not count towards sscanf's result, so 2 means both addresses were read, and a
        // positive offset means the pattern matched up to the path. For anonymous memory the last
        // blank in the format also eats the newline, which leaves the name empty.
        if (sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &offset) == 2 && offset > 0) {
            snprintf(name, sizeof name, "%s", line + offset);
            char* newline = strchr(name, '\n');
            if (newline)
                *newline = '\0';
        } else if (sscanf(line, "Rss: %ld kB", &kib) == 1 && kib > 0) {
            // The Rss line follows its mapping's first line, so name still holds the path it
            // belongs to. Mappings with nothing resident are left out.
            printf("mapping %ld %s\n", kib, name);
        }
    }
    fclose(f);
}

// Reads the number after "field:" in the status file, or gives -1 when the file or the field is
// missing. strtol skips the blanks before the number and stops at the unit, so it also serves for
// fields without one, such as Threads.
static long statusKib(pid_t pid, const char* field) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    long value = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            value = strtol(line + length + 1, NULL, 10);
            break;
        }
    }
    fclose(f);
    return value;
}

// waitpid gives 0 while the child runs. Once it has ended, this very call reaps it, so the caller
// has to clear probe.pid before it calls fail.
static bool processAlive(void) {
    return waitpid(probe.pid, NULL, WNOHANG) == 0;
}

// ---- X -----------------------------------------------------------------------

static xcb_atom_t atom(const char* name) {
    // The 0 asks the server to create the atom if no client has used the name yet, so this works
    // before the program starts.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(probe.c, xcb_intern_atom(probe.c, 0, strlen(name), name), NULL);
    if (!reply)
        fail("cannot intern %s", name);
    xcb_atom_t result = reply->atom;
    free(reply);
    return result;
}

// Matches the exact process number. A wrapper that replaces itself with exec keeps its number and
// is found; a window that carries the number of a process forked from it is not.
static bool ownedByChild(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        probe.c, xcb_get_property(probe.c, 0, window, probe.wmPid, XCB_ATOM_CARDINAL, 0, 1), NULL);
    // Format and length are checked before the value is read as one 32-bit number, because a
    // window without the property still gets a reply, only an empty one.
    bool owned = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4 &&
                 *(uint32_t*)xcb_get_property_value(reply) == (uint32_t)probe.pid;
    free(reply);
    return owned;
}

// Asks the server each time, so the size is current. On failure the outputs keep what the caller
// put in them.
static bool geometry(xcb_window_t window, int* width, int* height) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(probe.c, xcb_get_geometry(probe.c, window), NULL);
    if (!reply)
        return false;
    *width = reply->width;
    *height = reply->height;
    free(reply);
    return true;
}

static void handleEvent(xcb_generic_event_t* event) {
    // The top bit marks events sent by another client and is not part of the type.
    uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY && probe.window == XCB_NONE) {
        xcb_map_notify_event_t* map = (xcb_map_notify_event_t*)event;
        int width = 0, height = 0;
        // Passes over popups, which are override-redirect, and windows under 50 pixels either way.
        // The flag comes with the event, so it is tested before the two checks that need an answer
        // from the server. The first window to pass is kept for the whole run.
        if (!map->override_redirect && ownedByChild(map->window) &&
            geometry(map->window, &width, &height) && width >= 50 && height >= 50)
            probe.window = map->window;
    } else if (probe.damageEvent && type == probe.damageEvent + XCB_DAMAGE_NOTIFY) {
        xcb_damage_notify_event_t* damage = (xcb_damage_notify_event_t*)event;
        if (damage->drawable == probe.window) {
            ++probe.damageEvents;
            // Widened to 64 bits before multiplying, since two 16-bit sides can exceed an int. A
            // full redraw of 760 by 636 adds 483360.
            probe.damageArea += (uint64_t)damage->area.width * damage->area.height;
        }
    }
}

// Handles what has already arrived and does not wait for more. The damage totals grow only in
// here, so a phase calls it before it reads them.
static void pumpEvents(void) {
    xcb_generic_event_t* event;
    while ((event = xcb_poll_for_event(probe.c)) != NULL) {
        handleEvent(event);
        free(event);
    }
    // The poll also returns NULL on a broken connection, so the error has to be asked for
    // separately.
    if (xcb_connection_has_error(probe.c))
        fail("lost the X connection");
}

static void setUpShm(void) {
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(probe.c, xcb_shm_query_version(probe.c), NULL);
    if (!version)
        fail("the X server has no MIT-SHM");
    free(version);
    // Room for one full screen at four bytes a pixel: 1920 by 1080 gives 2073600 pixels and
    // 8294400 bytes. grab refuses larger rectangles.
    probe.capacity = (size_t)probe.screen->width_in_pixels * probe.screen->height_in_pixels;
    int id = shmget(IPC_PRIVATE, probe.capacity * 4, IPC_CREAT | 0600);
    if (id < 0)
        fail("shmget: %s", strerror(errno));
    probe.pixels = shmat(id, NULL, 0);
    shmctl(id, IPC_RMID, NULL);    // gone once both sides detach
    if (probe.pixels == (void*)-1) // NOLINT(performance-no-int-to-ptr): shmat's error value
        fail("shmat: %s", strerror(errno));
    probe.segment = xcb_generate_id(probe.c);
    // The server can still attach by number after the removal above, because Linux keeps a marked
    // segment while the probe holds it. The checked request waits for the server's verdict, so a
    // server that cannot reach this memory fails here and not at the first grab. The last 0 lets
    // the server write.
    xcb_void_cookie_t cookie = xcb_shm_attach_checked(probe.c, probe.segment, id, 0);
    xcb_generic_error_t* error = xcb_request_check(probe.c, cookie);
    if (error)
        fail("MIT-SHM attach failed (error %d)", error->error_code);
    probe.previous = malloc(probe.capacity * 4);
    if (!probe.previous)
        fail("out of memory");
}

// Does not fail when the extension is missing: damageEvent stays zero, the damage figures stay at
// zero, and only measureResizes insists on it.
static void setUpDamage(void) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(probe.c, &xcb_damage_id);
    if (!extension || !extension->present)
        return;
    xcb_xfixes_query_version_reply_t* fixes =
        xcb_xfixes_query_version_reply(probe.c, xcb_xfixes_query_version(probe.c, 5, 0), NULL);
    free(fixes);
    xcb_damage_query_version_reply_t* version =
        xcb_damage_query_version_reply(probe.c, xcb_damage_query_version(probe.c, 1, 1), NULL);
    if (!version)
        return;
    free(version);
    probe.damageEvent = extension->first_event;
}

static void watchDamage(void) {
    if (!probe.damageEvent)
        return;
    probe.damage = xcb_generate_id(probe.c);
    // At this level the server reports each drawn rectangle without being asked to clear the
    // damage in between, so counting events is enough. It needs probe.window, hence the call after
    // the window has been found.
    xcb_damage_create(probe.c, probe.damage, probe.window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(probe.c);
}

typedef struct {
    int x, y, width, height;
} Rect;

static Rect wholeWindow(void) {
    Rect r = {0, 0, 0, 0};
    if (!geometry(probe.window, &r.width, &r.height))
        fail("the window is gone");
    return r;
}

// Copies the rectangle's pixels into the shared segment; false when the
// window is not there (any more) or not viewable.
static bool grab(Rect r) {
    // The server writes straight into the segment, so the size has to be checked before the
    // request is sent.
    if ((size_t)r.width * r.height > probe.capacity || r.width <= 0 || r.height <= 0)
        return false;
    xcb_generic_error_t* error = NULL;
    // Waiting for the reply is what makes the pixels valid: the server has filled the segment by
    // the time it answers.
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        probe.c,
        xcb_shm_get_image(probe.c, probe.window, (int16_t)r.x, (int16_t)r.y, r.width, r.height, ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, probe.segment, 0),
        &error);
    if (!reply) {
        if (getenv("FRAME_PROBE_DEBUG"))
            fprintf(stderr, "grab %dx%d: error %d\n", r.width, r.height,
                    error ? error->error_code : -1);
        free(error);
        return false;
    }
    free(reply);
    return true;
}

// Drops the top byte, which carries no colour. The index counts within the grabbed rectangle:
// column x of row y is y * width + x.
static uint32_t pixel(size_t i) {
    return ((uint32_t*)probe.pixels)[i] & 0xffffff;
}

// Tells an empty window from a drawn one, and also shows when the cover hides everything. It stops
// at the first pixel that differs.
static bool uniform(Rect r) {
    size_t count = (size_t)r.width * r.height;
    uint32_t first = pixel(0);
    for (size_t i = 1; i < count; ++i)
        if (pixel(i) != first)
            return false;
    return true;
}

static bool containsColour(Rect r, uint32_t colour) {
    size_t count = (size_t)r.width * r.height;
    for (size_t i = 0; i < count; ++i)
        if (pixel(i) == colour)
            return true;
    return false;
}

static void remember(Rect r) {
    memcpy(probe.previous, probe.pixels, (size_t)r.width * r.height * 4);
}

static bool changedSinceRemembered(Rect r) {
    return memcmp(probe.previous, probe.pixels, (size_t)r.width * r.height * 4) != 0;
}

// Waits until the rectangle's pixels stay the same for quietMs; gives up
// after limitMs. Returns whether it settled.
static bool waitUntilSettled(Rect r, double quietMs, double limitMs) {
    // The quiet period starts with the first grab, so even an unchanging window takes quietMs.
    // After a true result, probe.previous holds the settled pixels. False means either that the
    // pixels kept changing or that a grab failed.
    double start = nowMs(), lastChange = start;
    if (!grab(r))
        return false;
    remember(r);
    while (nowMs() - start < limitMs) {
        sleepMs(5);
        pumpEvents();
        if (!grab(r))
            return false;
        if (changedSinceRemembered(r)) {
            remember(r);
            lastChange = nowMs();
        } else if (nowMs() - lastChange >= quietMs) {
            return true;
        }
    }
    return false;
}

static xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(probe.c);
    int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        probe.c, xcb_get_keyboard_mapping(probe.c, setup->min_keycode, count), NULL);
    if (!reply)
        fail("no keyboard mapping");
    xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    xcb_keycode_t result = 0;
    // The mapping has one row per key, beginning at min_keycode: with a minimum of 8, row 19 is
    // key 27. Each row lists the symbols for the modifier levels, and the first key with the
    // symbol at any level wins. Zero can stand for "not found" because key codes start at 8.
    for (int i = 0; i < count && !result; ++i)
        for (int j = 0; j < reply->keysyms_per_keycode; ++j)
            if (syms[i * reply->keysyms_per_keycode + j] == keysym) {
                result = setup->min_keycode + i;
                break;
            }
    free(reply);
    if (!result)
        fail("no key for keysym 0x%x", keysym);
    return result;
}

// Only queues the event; the caller flushes, so several can go out together. The coordinates
// matter for motion only.
static void fake(uint8_t type, uint8_t detail, int x, int y) {
    xcb_test_fake_input(probe.c, type, detail, XCB_CURRENT_TIME, probe.screen->root, (int16_t)x,
                        (int16_t)y, 0);
}

// Parks the pointer in the screen's last corner so that hover effects do not change the watched
// pixels.
static void movePointerAway(void) {
    fake(XCB_MOTION_NOTIFY, 0, probe.screen->width_in_pixels - 1,
         probe.screen->height_in_pixels - 1);
    xcb_flush(probe.c);
}

static void focusWindow(void) {
    // XTEST keys go to whichever window has the focus, and without a window manager nobody else
    // hands it over.
    xcb_set_input_focus(probe.c, XCB_INPUT_FOCUS_POINTER_ROOT, probe.window, XCB_CURRENT_TIME);
    xcb_flush(probe.c);
}

static void clickAt(int x, int y) {
    // XTEST moves the pointer in root coordinates, so the window's position has to be added first.
    // The pauses below give the program time to see the pointer arrive and the button held.
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        probe.c,
        xcb_translate_coordinates(probe.c, probe.window, probe.screen->root, (int16_t)x,
                                  (int16_t)y),
        NULL);
    if (!reply)
        fail("cannot place the click");
    fake(XCB_MOTION_NOTIFY, 0, reply->dst_x, reply->dst_y);
    free(reply);
    xcb_flush(probe.c);
    sleepMs(50);
    fake(XCB_BUTTON_PRESS, 1, 0, 0);
    xcb_flush(probe.c);
    sleepMs(30);
    fake(XCB_BUTTON_RELEASE, 1, 0, 0);
    xcb_flush(probe.c);
}

// ---- output ------------------------------------------------------------------

static void printList(const char* name, const double* values, int count) {
    // With no values the line still appears with its name alone, so a reader finds the same lines
    // in each run of the phase.
    printf("%s", name);
    for (int i = 0; i < count; ++i)
        printf(" %.3f", values[i]);
    printf("\n");
}

// ---- the phases --------------------------------------------------------------

static double startAndWaitForFirstFrame(char** command) {
    // Has to be selected before the fork, or the program could map its window before the probe
    // listens.
    xcb_change_window_attributes(probe.c, probe.screen->root, XCB_CW_EVENT_MASK,
                                 (uint32_t[]){XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY});
    xcb_flush(probe.c);
    double start = nowMs();
    // CLOCK_MONOTONIC at the start, to line up the program's own logs.
    printf("start_clock_ms %.3f\n", start);
    // The line printed above may still sit in the buffer that the child inherits. The child leaves
    // through exec or _exit, neither of which writes it out a second time.
    probe.pid = fork();
    if (probe.pid < 0)
        fail("fork: %s", strerror(errno));
    if (probe.pid == 0) {
        close(xcb_get_file_descriptor(probe.c));
        execvp(command[0], command);
        fprintf(stderr, "frame_probe: cannot run %s: %s\n", command[0], strerror(errno));
        _exit(127);
    }
    int fd = xcb_get_file_descriptor(probe.c);
    while (probe.window == XCB_NONE) {
        if (nowMs() - start > kWindowTimeoutMs)
            fail("no window of process %d within %.0f ms", probe.pid, kWindowTimeoutMs);
        if (!processAlive()) {
            // processAlive has already reaped the child, so fail must not signal its number.
            probe.pid = 0;
            fail("the program ended before showing a window");
        }
        // Wakes at once for an event and otherwise after 5 ms, so that the time limit and the end
        // of the process are still noticed.
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 5);
        pumpEvents();
    }
    watchDamage();
    while (true) {
        Rect r = wholeWindow();
        // A failed grab is simply tried again, as is a window that shows only its background. The
        // first grab with two different pixels ends the measurement.
        if (grab(r) && !uniform(r))
            return nowMs() - start;
        if (nowMs() - start > kWindowTimeoutMs)
            fail("the window stayed one colour");
        pumpEvents();
        sleepMs(0.5);
    }
}

static void resizeWindow(int width, int height, double quietMs) {
    xcb_configure_window(probe.c, probe.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         (uint32_t[]){(uint32_t)width, (uint32_t)height});
    xcb_flush(probe.c);
    double start = nowMs();
    int w = 0, h = 0;
    // The request has no reply of its own, so the size is polled until the server reports the
    // wanted one.
    while ((!geometry(probe.window, &w, &h) || w != width || h != height) &&
           nowMs() - start < kFrameTimeoutMs)
        sleepMs(5);
    if (w != width || h != height)
        fail("the window did not take the size %dx%d (it is %dx%d)", width, height, w, h);
    waitUntilSettled(wholeWindow(), quietMs, 5000);
}

static void measureKeys(const Options* o) {
    static double latency[MAX_SAMPLES], cpu[MAX_SAMPLES], area[MAX_SAMPLES];
    int presses = o->keys < MAX_SAMPLES ? o->keys : MAX_SAMPLES;
    xcb_keycode_t control = keycodeOf(0xffe3); // Control_L
    xcb_keycode_t r = keycodeOf(0x0072);       // r
    Rect watched = o->hasRegion ? (Rect){o->region[0], o->region[1], o->region[2], o->region[3]}
                                : wholeWindow();
    int missed = 0, done = 0;
    double ticksBefore = processCpuMs(probe.pid);
    for (int i = 0; i < presses; ++i) {
        // Changes left over from the last press would be taken for the answer to this one, so the
        // area has to be still first.
        if (!waitUntilSettled(watched, 100, 3000))
            fail("the window does not settle between presses");
        remember(watched);
        pumpEvents();
        // Read after the events are drained, so that late damage from before the press is not
        // charged to it.
        uint64_t areaBefore = probe.damageArea;
        double cpuBefore = threadCpuMs(probe.pid);
        double pressed = nowMs();
        fake(XCB_KEY_PRESS, control, 0, 0);
        fake(XCB_KEY_PRESS, r, 0, 0);
        fake(XCB_KEY_RELEASE, r, 0, 0);
        fake(XCB_KEY_RELEASE, control, 0, 0);
        xcb_flush(probe.c);
        bool changed = false;
        while (nowMs() - pressed < kFrameTimeoutMs) {
            if (!grab(watched))
                fail("the window is gone");
            if (changedSinceRemembered(watched)) {
                changed = true;
                break;
            }
            sleepMs(0.2);
        }
        double seen = nowMs();
        if (!changed) {
            ++missed;
            // A missed press adds no entry to the lists, which may then be shorter than the number
            // of presses. Its CPU time is still in the total below.
            continue;
        }
        // Latency ends at the first changed grab, but CPU and damage are read only after the
        // window has settled, so they include everything the press set off. Pressed at 1000.0 and
        // seen at 1012.4 gives 12.4, whatever the settling takes.
        waitUntilSettled(watched, 100, 3000);
        pumpEvents();
        latency[done] = seen - pressed;
        cpu[done] = threadCpuMs(probe.pid) - cpuBefore;
        area[done] = (double)(probe.damageArea - areaBefore);
        ++done;
    }
    double ticksAfter = processCpuMs(probe.pid);
    Rect whole = wholeWindow();
    printf("press_window %d %d\n", whole.width, whole.height);
    printList("press_ms", latency, done);
    printList("press_cpu_ms", cpu, done);
    printList("press_damage_px", area, done);
    printf("press_cpu_total_ms %.3f %d\n", ticksAfter - ticksBefore, done);
    printf("press_missed %d\n", missed);
}

// Covers the whole window with one of the probe's own and uncovers it: the
// program has to put all of its pixels on the screen again (drawn anew, or
// from a buffer of its own).
static void measureUncovers(const Options* o) {
    static double latency[MAX_SAMPLES], cpu[MAX_SAMPLES];
    int count = o->uncovers < MAX_SAMPLES ? o->uncovers : MAX_SAMPLES;
    Rect whole = wholeWindow();
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        probe.c, xcb_translate_coordinates(probe.c, probe.window, probe.screen->root, 0, 0), NULL);
    if (!origin)
        fail("cannot find the window's place");
    xcb_window_t cover = xcb_generate_id(probe.c);
    // Override-redirect keeps a window manager from moving or framing the cover. The values must
    // stand in the order of their mask bits, background before override.
    xcb_create_window(probe.c, XCB_COPY_FROM_PARENT, cover, probe.screen->root, origin->dst_x,
                      origin->dst_y, whole.width, whole.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      probe.screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      (uint32_t[]){kCoverColour, 1});
    free(origin);
    int done = 0, missed = 0;
    double ticksBefore = processCpuMs(probe.pid);
    for (int i = 0; i < count; ++i) {
        waitUntilSettled(whole, 100, 3000);
        xcb_map_window(probe.c, cover);
        xcb_flush(probe.c);
        double start = nowMs();
        // Until the cover shows everywhere; the program may draw meanwhile.
        while (grab(whole) && !uniform(whole) && nowMs() - start < kFrameTimeoutMs)
            sleepMs(1);
        // Taken once the cover is up, so what the program did while being covered is not charged
        // to the uncovering.
        double cpuBefore = threadCpuMs(probe.pid);
        double uncovered = nowMs();
        xcb_unmap_window(probe.c, cover);
        xcb_flush(probe.c);
        bool drawn = false;
        while (nowMs() - uncovered < kFrameTimeoutMs) {
            if (!grab(whole))
                fail("the window is gone");
            // A single pixel left in the cover's colour means that the program has not finished
            // putting its picture back.
            if (!containsColour(whole, kCoverColour)) {
                drawn = true;
                break;
            }
            sleepMs(0.2);
        }
        double seen = nowMs();
        if (!drawn) {
            ++missed;
            continue;
        }
        waitUntilSettled(whole, 100, 3000);
        latency[done] = seen - uncovered;
        cpu[done] = threadCpuMs(probe.pid) - cpuBefore;
        ++done;
    }
    double ticksAfter = processCpuMs(probe.pid);
    xcb_destroy_window(probe.c, cover);
    xcb_flush(probe.c);
    printf("uncover_window %d %d\n", whole.width, whole.height);
    printList("uncover_ms", latency, done);
    printList("uncover_cpu_ms", cpu, done);
    printf("uncover_cpu_total_ms %.3f %d\n", ticksAfter - ticksBefore, done);
    printf("uncover_missed %d\n", missed);
}

// Makes the window one pixel shorter and back: the program lays out and
// draws the whole window anew. A frame is complete once the program has
// drawn over the window's whole area (as the DAMAGE extension reports it).
static void measureResizes(const Options* o) {
    static double latency[MAX_SAMPLES], cpu[MAX_SAMPLES];
    int count = o->resizes < MAX_SAMPLES ? o->resizes : MAX_SAMPLES;
    if (!probe.damageEvent)
        fail("the X server has no DAMAGE");
    Rect base = wholeWindow();
    int done = 0, missed = 0;
    double ticksBefore = processCpuMs(probe.pid);
    for (int i = 0; i < count; ++i) {
        // Even rounds shrink and odd rounds restore: 636 becomes 635, then 636 again. An odd
        // number of rounds leaves the window one pixel shorter for the idle phase.
        int height = i % 2 == 0 ? base.height - 1 : base.height;
        waitUntilSettled(wholeWindow(), 100, 3000);
        pumpEvents();
        uint64_t areaBefore = probe.damageArea;
        double cpuBefore = threadCpuMs(probe.pid);
        double requested = nowMs();
        xcb_configure_window(probe.c, probe.window, XCB_CONFIG_WINDOW_HEIGHT,
                             (uint32_t[]){(uint32_t)height});
        xcb_flush(probe.c);
        // The area that has to be reported before the round counts as drawn, at the new height:
        // 760 by 635 is 482600 pixels.
        uint64_t wanted = (uint64_t)base.width * height;
        while (probe.damageArea - areaBefore < wanted && nowMs() - requested < kFrameTimeoutMs) {
            sleepMs(0.2);
            pumpEvents();
        }
        double seen = nowMs();
        if (probe.damageArea - areaBefore < wanted) {
            ++missed;
            continue;
        }
        waitUntilSettled(wholeWindow(), 100, 3000);
        latency[done] = seen - requested;
        cpu[done] = threadCpuMs(probe.pid) - cpuBefore;
        ++done;
    }
    double ticksAfter = processCpuMs(probe.pid);
    printf("resize_window %d %d\n", base.width, base.height);
    printList("resize_ms", latency, done);
    printList("resize_cpu_ms", cpu, done);
    printf("resize_cpu_total_ms %.3f %d\n", ticksAfter - ticksBefore, done);
    printf("resize_missed %d\n", missed);
}

static void measureIdle(const Options* o) {
    Rect whole = wholeWindow();
    // Lets the after-effects of earlier phases die down before the counters are read.
    sleepMs(1000);
    pumpEvents();
    uint64_t eventsBefore = probe.damageEvents, areaBefore = probe.damageArea;
    double threadsBefore = threadCpuMs(probe.pid), ticksBefore = processCpuMs(probe.pid);
    double start = nowMs();
    int changes = 0;
    if (!grab(whole))
        fail("the window is gone");
    remember(whole);
    while (nowMs() - start < o->idleSeconds * 1e3) {
        sleepMs(20);
        pumpEvents();
        if (!grab(whole))
            fail("the window is gone");
        // Compares one grab every 20 ms, so several frames within that time count as one change,
        // and a change undone in between does not show. The damage events count those too.
        if (changedSinceRemembered(whole)) {
            ++changes;
            remember(whole);
        }
    }
    double elapsed = nowMs() - start;
    pumpEvents();
    double threads = threadCpuMs(probe.pid) - threadsBefore;
    double ticks = processCpuMs(probe.pid) - ticksBefore;
    uint64_t events = probe.damageEvents - eventsBefore;
    printf("idle_window %d %d\n", whole.width, whole.height);
    printf("idle_seconds %.3f\n", elapsed / 1e3);
    // Relative to one core: 30 ms over 10000 ms is 0.3, and several busy threads can exceed 100.
    printf("idle_cpu_percent %.4f\n", 100.0 * threads / elapsed);
    printf("idle_cpu_ticks_percent %.4f\n", 100.0 * ticks / elapsed);
    printf("idle_changes %d\n", changes);
    printf("idle_damage_events %llu\n", (unsigned long long)events);
    printf("idle_damage_px %llu\n", (unsigned long long)(probe.damageArea - areaBefore));
}

static void finish(void) {
    // The status file has to be read while the process lives, so this comes before the signal.
    printf("hwm_end_kib %ld\n", statusKib(probe.pid, "VmHWM"));
    printf("threads %ld\n", statusKib(probe.pid, "Threads"));
    fflush(stdout);
    kill(probe.pid, SIGTERM);
    double start = nowMs();
    int status = 0;
    struct rusage usage;
    pid_t ended = 0;
    // Polls for up to five seconds so that the program can end on its own. wait4 also hands over
    // the resource usage, which can be collected only once, with the reaping.
    while ((ended = wait4(probe.pid, &status, WNOHANG, &usage)) == 0 && nowMs() - start < 5000)
        sleepMs(5);
    if (ended == 0) {
        kill(probe.pid, SIGKILL);
        ended = wait4(probe.pid, &status, 0, &usage);
        printf("killed 1\n");
    }
    probe.pid = 0;
    if (ended > 0) {
        printf("maxrss_kib %ld\n", usage.ru_maxrss);
        // Uses the shell's convention for a death by signal: SIGTERM, number 15, gives 143.
        printf("exit_status %d\n",
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

// ---- arguments ---------------------------------------------------------------

static void parseInts(const char* text, int* values, int count, const char* option) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end;
        values[i] = (int)strtol(p, &end, 10);
        // Fails when no digits were found or when a comma is missing between two numbers: "10,20"
        // for four values stops at the second, where the text ends too early.
        if (end == p || (i + 1 < count && *end != ','))
            fail("%s wants %d comma-separated numbers", option, count);
        p = end + 1;
    }
}

static Options parse(int argc, char** argv) {
    Options o = {.quietMs = 400};
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        const char* option = argv[i];
        if (i + 1 >= argc)
            fail("%s needs a value", option);
        // Steps onto the value, so that the loop's own increment lands on the next option.
        const char* value = argv[++i];
        if (strcmp(option, "--keys") == 0) {
            o.keys = atoi(value);
        } else if (strcmp(option, "--region") == 0) {
            parseInts(value, o.region, 4, option);
            o.hasRegion = true;
        } else if (strcmp(option, "--size") == 0) {
            parseInts(value, o.size, 2, option);
            o.hasSize = true;
        } else if (strcmp(option, "--uncovers") == 0) {
            o.uncovers = atoi(value);
        } else if (strcmp(option, "--resizes") == 0) {
            o.resizes = atoi(value);
        } else if (strcmp(option, "--click") == 0) {
            if (o.clickCount == MAX_CLICKS)
                fail("too many clicks");
            parseInts(value, o.clicks[o.clickCount++], 2, option);
        } else if (strcmp(option, "--idle") == 0) {
            o.idleSeconds = atof(value);
        } else if (strcmp(option, "--quiet") == 0) {
            o.quietMs = atof(value);
        } else if (strcmp(option, "--maps") == 0) {
            o.maps = atoi(value) != 0;
        } else {
            fail("unknown option %s", option);
        }
    }
    // Catches both a missing "--", where i has reached argc, and a "--" with nothing after it.
    if (i + 1 >= argc)
        fail("usage: frame_probe [options] -- program [arguments...]");
    o.command = argv + i + 1;
    return o;
}

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    int screenNumber = 0;
    probe.c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(probe.c))
        fail("cannot connect to the X display");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(probe.c));
    // The display name may select a screen other than the first; its number is the count of steps
    // to take.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    probe.screen = screens.data;
    probe.wmPid = atom("_NET_WM_PID");
    // All of the probe's own setup happens before the program starts, so none of it falls into the
    // first frame's time.
    setUpShm();
    setUpDamage();
    xcb_test_get_version_reply_t* xtest =
        xcb_test_get_version_reply(probe.c, xcb_test_get_version(probe.c, 2, 2), NULL);
    if (!xtest)
        fail("the X server has no XTEST");
    free(xtest);
    movePointerAway();

    double firstFrame = startAndWaitForFirstFrame(o.command);
    // Read before the output and the mappings, which take time in which the program goes on
    // working.
    double firstFrameCpu = threadCpuMs(probe.pid);
    printf("pid %d\n", probe.pid);
    printf("first_frame_ms %.3f\n", firstFrame);
    printf("first_frame_cpu_ms %.3f\n", firstFrameCpu);
    if (o.maps)
        printMappings(probe.pid);
    bool settled = waitUntilSettled(wholeWindow(), o.quietMs, 5000);
    // Not settling is reported and does not end the run; an animated window may never do so.
    printf("settled %d\n", settled ? 1 : 0);
    printf("hwm_start_kib %ld\n", statusKib(probe.pid, "VmHWM"));
    printf("rss_start_kib %ld\n", statusKib(probe.pid, "VmRSS"));
    fflush(stdout);

    // Comes before the clicks and the region, so their coordinates refer to the final size.
    if (o.hasSize)
        resizeWindow(o.size[0], o.size[1], o.quietMs);
    // Covering and resizing need no keyboard focus, so a run with only those leaves the window as
    // it started.
    if (o.keys > 0 || o.clickCount > 0 || o.idleSeconds > 0) {
        focusWindow();
        waitUntilSettled(wholeWindow(), o.quietMs, 3000);
    }
    for (int i = 0; i < o.clickCount; ++i) {
        clickAt(o.clicks[i][0], o.clicks[i][1]);
        sleepMs(300);
    }
    // The clicks have left the pointer inside the window, where hovering could disturb the phases
    // that follow.
    if (o.clickCount > 0)
        movePointerAway();
    if (o.keys > 0)
        measureKeys(&o);
    if (o.uncovers > 0)
        measureUncovers(&o);
    if (o.resizes > 0)
        measureResizes(&o);
    if (o.idleSeconds > 0)
        measureIdle(&o);
    finish();
    xcb_shm_detach(probe.c, probe.segment);
    xcb_disconnect(probe.c);
    return 0;
}
