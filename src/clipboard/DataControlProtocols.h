/*
 * Gives two families of generated Wayland calls one set of names, so that a template picks its
 * protocol at compile time. Connection compares manager() with the globals the registry announces
 * and binds a match; device() ties that manager to a seat, offers then arrive through the device's
 * listener, and select() or empty() changes the selection. The functions only forward and keep no
 * state, so the caller has to destroy the proxies it gets. Requests wait in libwayland's buffer
 * until the connection is flushed or makes a round trip.
 */
#pragma once

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

namespace lunotar {

// The two data-control protocols have the same requests and events in the
// same order; their calls differ only in their names. Code written once as a
// template over these speaks both (ext-data-control-v1 is the one KWin 6.7
// offers, wlr-data-control the one older compositors do).
struct ExtProtocol {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Offer = ext_data_control_offer_v1;
    using Source = ext_data_control_source_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    static const wl_interface& manager() { return ext_data_control_manager_v1_interface; }
    static Device* device(Manager* manager, wl_seat* seat) {
        return ext_data_control_manager_v1_get_data_device(manager, seat);
    }
    static Source* source(Manager* manager) {
        return ext_data_control_manager_v1_create_data_source(manager);
    }
    // The proxy keeps both pointers, not copies, so the listener table and `data` must outlive it.
    // An offer's listener has to be set within the event that brings the offer, because the events
    // naming its types follow at once.
    static void listen(Device* device, const DeviceListener* listener, void* data) {
        ext_data_control_device_v1_add_listener(device, listener, data);
    }
    static void listen(Offer* offer, const OfferListener* listener, void* data) {
        ext_data_control_offer_v1_add_listener(offer, listener, data);
    }
    static void listen(Source* source, const SourceListener* listener, void* data) {
        ext_data_control_source_v1_add_listener(source, listener, data);
    }
    static void offer(Source* source, const char* type) {
        ext_data_control_source_v1_offer(source, type);
    }
    // The source must have offered all its types before this and can be selected only once; the
    // protocol treats either slip as an error.
    static void select(Device* device, Source* source) {
        ext_data_control_device_v1_set_selection(device, source);
    }
    // A null source unsets the selection whoever owns it, so the caller has to check first that
    // the copy is its own.
    static void empty(Device* device) { ext_data_control_device_v1_set_selection(device, nullptr); }
    static void receive(Offer* offer, const char* type, int descriptor) {
        ext_data_control_offer_v1_receive(offer, type, descriptor);
    }
    static void destroy(Manager* manager) { ext_data_control_manager_v1_destroy(manager); }
    static void destroy(Device* device) { ext_data_control_device_v1_destroy(device); }
    static void destroy(Offer* offer) { ext_data_control_offer_v1_destroy(offer); }
    static void destroy(Source* source) { ext_data_control_source_v1_destroy(source); }
};

// Names and signatures must match those of ExtProtocol, or a template used with both stops
// compiling for one of them.
struct WlrProtocol {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Offer = zwlr_data_control_offer_v1;
    using Source = zwlr_data_control_source_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    static const wl_interface& manager() { return zwlr_data_control_manager_v1_interface; }
    static Device* device(Manager* manager, wl_seat* seat) {
        return zwlr_data_control_manager_v1_get_data_device(manager, seat);
    }
    static Source* source(Manager* manager) {
        return zwlr_data_control_manager_v1_create_data_source(manager);
    }
    static void listen(Device* device, const DeviceListener* listener, void* data) {
        zwlr_data_control_device_v1_add_listener(device, listener, data);
    }
    static void listen(Offer* offer, const OfferListener* listener, void* data) {
        zwlr_data_control_offer_v1_add_listener(offer, listener, data);
    }
    static void listen(Source* source, const SourceListener* listener, void* data) {
        zwlr_data_control_source_v1_add_listener(source, listener, data);
    }
    static void offer(Source* source, const char* type) {
        zwlr_data_control_source_v1_offer(source, type);
    }
    static void select(Device* device, Source* source) {
        zwlr_data_control_device_v1_set_selection(device, source);
    }
    static void empty(Device* device) {
        zwlr_data_control_device_v1_set_selection(device, nullptr);
    }
    // libwayland sends a duplicate of `descriptor`, so the caller still has to close its own. With
    // a pipe, the reader sees no end of file while that write end stays open.
    static void receive(Offer* offer, const char* type, int descriptor) {
        zwlr_data_control_offer_v1_receive(offer, type, descriptor);
    }
    // Destroying the manager leaves its devices and sources valid; each needs its own call, before
    // the display is disconnected.
    static void destroy(Manager* manager) { zwlr_data_control_manager_v1_destroy(manager); }
    static void destroy(Device* device) { zwlr_data_control_device_v1_destroy(device); }
    static void destroy(Offer* offer) { zwlr_data_control_offer_v1_destroy(offer); }
    static void destroy(Source* source) { zwlr_data_control_source_v1_destroy(source); }
};

} // namespace lunotar
