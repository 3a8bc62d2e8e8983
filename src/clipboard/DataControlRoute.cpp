#include "clipboard/DataControlRoute.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QStringList>
#include <cstring>
#include <vector>
#include <wayland-client.h>

namespace lunotar {

namespace {

// The two protocols have the same requests and events in the same order; the
// calls below differ only in their names.
struct ExtProtocol {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static const wl_interface& manager() { return ext_data_control_manager_v1_interface; }
    static Device* device(Manager* manager, wl_seat* seat) {
        return ext_data_control_manager_v1_get_data_device(manager, seat);
    }
    static void listen(Device* device, const DeviceListener* listener, void* data) {
        ext_data_control_device_v1_add_listener(device, listener, data);
    }
    static void listen(Offer* offer, const OfferListener* listener, void* data) {
        ext_data_control_offer_v1_add_listener(offer, listener, data);
    }
    static void empty(Device* device) { ext_data_control_device_v1_set_selection(device, nullptr); }
    static void destroy(Manager* manager) { ext_data_control_manager_v1_destroy(manager); }
    static void destroy(Device* device) { ext_data_control_device_v1_destroy(device); }
    static void destroy(Offer* offer) { ext_data_control_offer_v1_destroy(offer); }
};

struct WlrProtocol {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    static const wl_interface& manager() { return zwlr_data_control_manager_v1_interface; }
    static Device* device(Manager* manager, wl_seat* seat) {
        return zwlr_data_control_manager_v1_get_data_device(manager, seat);
    }
    static void listen(Device* device, const DeviceListener* listener, void* data) {
        zwlr_data_control_device_v1_add_listener(device, listener, data);
    }
    static void listen(Offer* offer, const OfferListener* listener, void* data) {
        zwlr_data_control_offer_v1_add_listener(offer, listener, data);
    }
    static void empty(Device* device) {
        zwlr_data_control_device_v1_set_selection(device, nullptr);
    }
    static void destroy(Manager* manager) { zwlr_data_control_manager_v1_destroy(manager); }
    static void destroy(Device* device) { zwlr_data_control_device_v1_destroy(device); }
    static void destroy(Offer* offer) { zwlr_data_control_offer_v1_destroy(offer); }
};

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
    void empty() { Protocol::empty(m_device); }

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

} // namespace

std::unique_ptr<ClearRoute> DataControlRoute::find() {
    const Connection connection;
    if (!connection.offersDataControl())
        return nullptr;
    return std::unique_ptr<ClearRoute>(new DataControlRoute);
}

bool DataControlRoute::isMarkerOffered(const CopyMarker& marker) {
    Connection connection;
    if (!connection.offersDataControl())
        return false;
    return connection.withSelection(
        [&marker](const auto& selection) { return marker.isIn(selection.types()); });
}

ClearRoute::Result DataControlRoute::clear(const CopyMarker& marker) {
    Connection connection;
    if (!connection.offersDataControl())
        return Result::unreachable;
    return connection.withSelection([&marker](auto& selection) {
        if (!marker.isIn(selection.types()))
            return Result::notOffered;
        selection.empty();
        return Result::cleared;
    });
}

} // namespace lunotar
