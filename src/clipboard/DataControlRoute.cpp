#include "clipboard/DataControlRoute.h"

#include "clipboard/DataControlProtocols.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace lunotar {

namespace {

// The selection as one data-control device sees it.
template <class Protocol>
class Selection {
public:
    Selection(typename Protocol::Manager* manager, wl_seat* seat)
        : m_device(Protocol::device(manager, seat)) {
        Protocol::listen(m_device, &deviceListener, this);
    }
    ~Selection() {
        for (const Entry& entry : m_offers)
            Protocol::destroy(entry.offer);
        Protocol::destroy(m_device);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    // The current selection's types; empty when there is none. KWin sends no
    // selection event while there is none.
    QStringList types() const {
        for (const Entry& entry : m_offers) {
            if (entry.offer == m_current)
                return entry.types;
        }
        return {};
    }
    // Stands for the current offer: a later selection event of anyone
    // brings another one.
    const void* current() const { return m_current; }
    void empty() { Protocol::empty(m_device); }
    // Asks the current offer's owner to write it as `type` into `descriptor`.
    void receive(const QString& type, int descriptor) {
        if (m_current != nullptr)
            Protocol::receive(m_current, type.toUtf8().constData(), descriptor);
    }

private:
    struct Entry {
        typename Protocol::Offer* offer;
        QStringList types;
    };

    static void onDataOffer(void* data, typename Protocol::Device*,
                            typename Protocol::Offer* offer) {
        auto* self = static_cast<Selection*>(data);
        self->m_offers.push_back({offer, {}});
        Protocol::listen(offer, &offerListener, self);
    }
    static void onOffer(void* data, typename Protocol::Offer* offer, const char* type) {
        for (Entry& entry : static_cast<Selection*>(data)->m_offers) {
            if (entry.offer == offer)
                entry.types << QString::fromUtf8(type);
        }
    }
    static void onSelection(void* data, typename Protocol::Device*,
                            typename Protocol::Offer* offer) {
        static_cast<Selection*>(data)->m_current = offer;
    }
    static void onFinished(void*, typename Protocol::Device*) {}
    static void onPrimarySelection(void*, typename Protocol::Device*, typename Protocol::Offer*) {}

    static constexpr typename Protocol::DeviceListener deviceListener{
        &onDataOffer, &onSelection, &onFinished, &onPrimarySelection};
    static constexpr typename Protocol::OfferListener offerListener{&onOffer};

    typename Protocol::Device* m_device;
    typename Protocol::Offer* m_current = nullptr;
    std::vector<Entry> m_offers;
};

// One short connection to the compositor, with the globals a clear needs.
class Connection {
public:
    Connection()
        : m_display(wl_display_connect(nullptr)) {
        if (m_display == nullptr)
            return;
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &registryListener, this);
        wl_display_roundtrip(m_display);
    }
    ~Connection() {
        if (m_display == nullptr)
            return;
        if (m_ext != nullptr)
            ExtProtocol::destroy(m_ext);
        if (m_wlr != nullptr)
            WlrProtocol::destroy(m_wlr);
        if (m_seat != nullptr)
            wl_seat_destroy(m_seat);
        wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool offersDataControl() const { return m_seat != nullptr && (m_ext || m_wlr); }

    // Calls `use` with the selection of the first seat, once its current
    // state has arrived, on the protocol the compositor offers (ext first).
    template <class Use>
    auto withSelection(Use use) {
        if (m_ext != nullptr)
            return withSelection<ExtProtocol>(m_ext, use);
        return withSelection<WlrProtocol>(m_wlr, use);
    }

    // Handles every event that has reached our socket by now, without
    // waiting for more: a selection event sent after the last round trip's
    // answer is taken into account too.
    void takeArrivedEvents() {
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        pollfd descriptor{wl_display_get_fd(m_display), POLLIN, 0};
        if (::poll(&descriptor, 1, 0) > 0)
            wl_display_read_events(m_display);
        else
            wl_display_cancel_read(m_display);
        wl_display_dispatch_pending(m_display);
    }
    void flush() { wl_display_flush(m_display); }
    int descriptor() const { return wl_display_get_fd(m_display); }

private:
    template <class Protocol, class Use>
    auto withSelection(typename Protocol::Manager* manager, Use use) {
        Selection<Protocol> selection(manager, m_seat);
        wl_display_roundtrip(m_display);
        const auto result = use(selection);
        // The compositor has handled a clear once it answers after it.
        wl_display_roundtrip(m_display);
        return result;
    }

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t) {
        auto* self = static_cast<Connection*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->m_seat == nullptr)
            self->m_seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, ExtProtocol::manager().name) == 0 && !self->m_ext)
            self->m_ext = static_cast<ExtProtocol::Manager*>(
                wl_registry_bind(registry, name, &ExtProtocol::manager(), 1));
        else if (std::strcmp(interface, WlrProtocol::manager().name) == 0 && !self->m_wlr)
            self->m_wlr = static_cast<WlrProtocol::Manager*>(
                wl_registry_bind(registry, name, &WlrProtocol::manager(), 1));
    }
    static void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

    static constexpr wl_registry_listener registryListener{&onGlobal, &onGlobalRemove};

    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    ExtProtocol::Manager* m_ext = nullptr;
    WlrProtocol::Manager* m_wlr = nullptr;
};

// The text type to read of an offer, UTF-8 first; none for an offer that
// carries a marker of ours (never taken for someone else's copy) or no text.
std::optional<QString> textType(const QStringList& types) {
    if (std::any_of(types.cbegin(), types.cend(),
                    [](const QString& type) { return CopyMarker::isMarkerType(type); }))
        return std::nullopt;
    for (const char* wanted : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}) {
        if (types.contains(QLatin1String(wanted)))
            return QString::fromLatin1(wanted);
    }
    return std::nullopt;
}

// A copied password is short; a longer text is not ours, and is not read on.
constexpr qsizetype readLimitBytes = qsizetype{64} * 1024;

// Asks for the text through `ask` (which hands the offer a pipe's write end)
// and reads it until the owner closes the pipe, for no longer than `limit`
// and no more than readLimitBytes: an owner that never writes only costs this
// thread the limit.
template <class Ask>
std::optional<QByteArray> receiveText(Connection& connection, Ask ask,
                                      std::chrono::milliseconds limit) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::nullopt;
    ask(pipe[1]);
    connection.flush();
    ::close(pipe[1]);
    QByteArray text;
    const auto end = std::chrono::steady_clock::now() + limit;
    bool complete = false;
    while (!complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd descriptor{pipe[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EAGAIN)
            continue;
        if (count <= 0) {
            complete = count == 0;
            break;
        }
        text.append(buffer, count);
        if (text.size() > readLimitBytes)
            break;
    }
    ::close(pipe[0]);
    if (!complete)
        return std::nullopt;
    return text;
}

} // namespace

std::unique_ptr<ClearRoute> DataControlRoute::find() {
    const Connection connection;
    if (!connection.offersDataControl())
        return nullptr;
    return std::unique_ptr<ClearRoute>(new DataControlRoute);
}

ClearRoute::MarkerLook DataControlRoute::markerLook() const {
    return [](const CopyMarker& marker) {
        Connection connection;
        if (!connection.offersDataControl())
            return false;
        return connection.withSelection(
            [&marker](const auto& selection) { return marker.isIn(selection.types()); });
    };
}

ClearRoute::Result DataControlRoute::clear(const CopyMarker& marker) {
    Connection connection;
    if (!connection.offersDataControl())
        return Result::unreachable;
    return connection.withSelection([&connection, &marker](auto& selection) {
        // The protocol has no clear that holds only while the selection is
        // still ours. What narrows the gap is deciding on the newest
        // selection event: whatever reached the socket since the round
        // trip's answer is handled, then the clear goes out at once.
        connection.takeArrivedEvents();
        if (!marker.isIn(selection.types()))
            return Result::notOffered;
        selection.empty();
        connection.flush();
        return Result::cleared;
    });
}

ClearRoute::TakeOverCheck DataControlRoute::takeOverCheck() const {
    return [](const QByteArray& digest, std::chrono::milliseconds limit) {
        Connection connection;
        if (!connection.offersDataControl())
            return false;
        return connection.withSelection([&](auto& selection) {
            const std::optional<QString> type = textType(selection.types());
            if (!type)
                return false;
            const void* offer = selection.current();
            const std::optional<QByteArray> text = receiveText(
                connection, [&](int descriptor) { selection.receive(*type, descriptor); }, limit);
            if (!text || QCryptographicHash::hash(*text, QCryptographicHash::Sha256) != digest)
                return false;
            // Only the very offer that was read: anything copied meanwhile
            // brought a new one and stays.
            connection.takeArrivedEvents();
            if (selection.current() != offer)
                return false;
            selection.empty();
            connection.flush();
            return true;
        });
    };
}

} // namespace lunotar
