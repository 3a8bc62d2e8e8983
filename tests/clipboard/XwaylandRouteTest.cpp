// The Xwayland route against X servers that misbehave, and against a real one
// (DISPLAY, an Xvfb from tests/harness) where a copy of ours carries its
// marker.

#include "clipboard/XwaylandRoute.h"

#include "ManualScheduler.h"
#include "clipboard/ClearRoute.h"
#include "clipboard/CopyMarker.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

using namespace std::chrono_literals;
using lunotar::ClearRoute;
using lunotar::CopyMarker;
using lunotar::ManualScheduler;
using lunotar::XwaylandRoute;

namespace {

// An X server on an abstract socket (nothing in the file system) that accepts
// one connection at a time and answers the connection setup with a screen
// count of zero, which the protocol allows.
class ScreenlessServer {
public:
    ScreenlessServer() {
        for (int display = 900; display < 1000 && m_socket < 0; ++display) {
            const int candidate = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
            // Abstract: the name starts after a zero byte.
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(candidate, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                ::listen(candidate, 4) == 0) {
                m_socket = candidate;
                m_display = ":" + std::to_string(display);
            } else {
                ::close(candidate);
            }
        }
        if (m_socket >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~ScreenlessServer() {
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    ScreenlessServer(const ScreenlessServer&) = delete;
    ScreenlessServer& operator=(const ScreenlessServer&) = delete;

    const std::string& display() const { return m_display; }
    int connections() const { return m_connections; }

private:
    void serve() {
        while (!m_stop) {
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            ++m_connections;
            std::array<char, 256> request{};
            if (::read(client, request.data(), request.size()) > 0) {
                // Success, protocol 11.0, then 8 words: release, resource id
                // base and mask, motion buffer, vendor length 0, maximum
                // request length, no screens, no formats, byte and bit
                // orders, scanline unit and pad, keycodes.
                std::array<unsigned char, 40> reply{};
                reply[0] = 1;
                reply[2] = 11;
                reply[6] = 8;
                reply[12] = 0x00; // resource id base 0x00200000
                reply[14] = 0x20;
                reply[16] = 0xff; // mask 0x001fffff
                reply[17] = 0xff;
                reply[18] = 0x1f;
                reply[26] = 0xff; // maximum request length 0xffff
                reply[27] = 0xff;
                reply[28] = 0; // screens
                reply[29] = 0; // formats
                reply[32] = 32;
                reply[33] = 32;
                reply[34] = 8;
                reply[35] = 255;
                (void)::write(client, reply.data(), reply.size());
            }
            // Kept open until the client goes, as a server would.
            char byte = 0;
            while (::read(client, &byte, 1) > 0) {
            }
            ::close(client);
        }
    }

    int m_socket = -1;
    std::string m_display;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connections = 0;
};

// Sets DISPLAY for the scope.
class DisplayFor {
public:
    explicit DisplayFor(const std::string& display)
        : m_old(qgetenv("DISPLAY")) {
        qputenv("DISPLAY", display.c_str());
    }
    ~DisplayFor() { qputenv("DISPLAY", m_old); }
    DisplayFor(const DisplayFor&) = delete;
    DisplayFor& operator=(const DisplayFor&) = delete;

private:
    QByteArray m_old;
};

xcb_window_t clipboardOwner(xcb_connection_t* connection) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const xcb_window_t window = owner != nullptr ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(owner);
    std::free(atom);
    return window;
}

} // namespace

class XwaylandRouteTest : public QObject {
    Q_OBJECT

private slots:
    void serverWithoutScreens();
    void handOverEndsThroughTheScheduler();
};

// A server that announces no screen has no root window to make ours on: the
// route says it cannot reach the clipboard there, instead of using a screen
// that is not there.
void XwaylandRouteTest::serverWithoutScreens() {
    ScreenlessServer server;
    QVERIFY2(!server.display().empty(), "no free abstract X socket for the fake server");
    const DisplayFor display(server.display());
    ManualScheduler scheduler;
    const std::unique_ptr<ClearRoute> route = XwaylandRoute::find(scheduler);
    QVERIFY(route);
    const CopyMarker marker = CopyMarker::fresh();
    QVERIFY(!route->markerLook()(marker));
    QCOMPARE(route->clear(marker), ClearRoute::Result::unreachable);
    // Both really got as far as the server.
    QCOMPARE(server.connections(), 2);
}

// After a clear, the route's empty selection stays only for the hand-over
// time, which the injected scheduler measures; once the route is gone, the
// scheduled end has nothing left to touch.
void XwaylandRouteTest::handOverEndsThroughTheScheduler() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QFAIL("needs DISPLAY (run through tests/harness)");
    const CopyMarker marker = CopyMarker::fresh();
    // Another program owns the clipboard and offers our marker among its
    // types, as Mutter does for our Wayland source. xclip ends once the
    // clipboard is taken from it.
    std::vector<std::unique_ptr<QProcess>> owners;
    const auto stopOwners = qScopeGuard([&owners] {
        for (const auto& owner : owners) {
            owner->kill();
            owner->waitForFinished(5000);
        }
    });
    const auto offerMarker = [&owners, &marker] {
        auto owner = std::make_unique<QProcess>();
        owner->start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                      QStringLiteral("-t"), marker.mimeType(), QStringLiteral("-i"),
                      QStringLiteral("-quiet")});
        if (!owner->waitForStarted(5000))
            return false;
        owner->write("1");
        owner->closeWriteChannel();
        owners.push_back(std::move(owner));
        return true;
    };

    xcb_connection_t* x11 = xcb_connect(nullptr, nullptr);
    QVERIFY(xcb_connection_has_error(x11) == 0);
    const auto closeX11 = qScopeGuard([x11] { xcb_disconnect(x11); });

    ManualScheduler scheduler;
    auto route = XwaylandRoute::find(scheduler);
    QVERIFY(route);
    QVERIFY2(offerMarker(), "xclip did not start");
    QTRY_VERIFY_WITH_TIMEOUT(route->markerLook()(marker), 5000);
    QCOMPARE(route->clear(marker), ClearRoute::Result::cleared);
    const xcb_window_t ours = clipboardOwner(x11);
    QVERIFY(ours != XCB_WINDOW_NONE);
    QCOMPARE(scheduler.pendingCount(), std::size_t{1});

    // Not before its time.
    scheduler.advance(1900ms);
    QCOMPARE(clipboardOwner(x11), ours);
    scheduler.advance(100ms);
    QTRY_COMPARE_WITH_TIMEOUT(clipboardOwner(x11), xcb_window_t{XCB_WINDOW_NONE}, 5000);

    // Another clear, and the route goes before its hand-over time is up:
    // the end that is still scheduled must find nothing to act on.
    QVERIFY2(offerMarker(), "xclip did not start");
    QTRY_VERIFY_WITH_TIMEOUT(route->markerLook()(marker), 5000);
    QCOMPARE(route->clear(marker), ClearRoute::Result::cleared);
    route.reset();
    QCOMPARE(clipboardOwner(x11), xcb_window_t{XCB_WINDOW_NONE});
    scheduler.advance(5s);
    QCOMPARE(scheduler.pendingCount(), std::size_t{0});
}

QTEST_GUILESS_MAIN(XwaylandRouteTest)
#include "XwaylandRouteTest.moc"
