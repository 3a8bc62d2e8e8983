// A clipboard manager reduced to what matters for the tests: when the owner of
// the clipboard exits, it hands the content to whoever owns CLIPBOARD_MANAGER
// (a SAVE_TARGETS conversion, as the freedesktop clipboard manager convention
// describes), and the manager then keeps serving it. Without a manager, X11
// drops the content with its owner, and nothing would show whether a password
// survived the program's exit.
//
// Like many real managers, this one ignores x-kde-passwordManagerHint: it
// saves whatever it is given, so it shows the worst case.
//
// Usage: lunotar_clipboard_manager_standin RECORD_FILE
// Prints "ready" once it owns CLIPBOARD_MANAGER. For every handover it appends
// to RECORD_FILE (and prints):
//   save
//   targets <target names offered by the owner>
//   text <target> <content>      (one line per text target it could read)
//   end
// It runs until killed or until another program takes CLIPBOARD_MANAGER.

#include "XcbTools.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

using namespace lunotar::xcbtools;

namespace {

// The text targets a manager saves, most specific first.
constexpr std::string_view textTargetNames[] = {
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT",
};

// A small state machine driven by X events. A SAVE_TARGETS request opens a save, the clipboard
// owner is asked for its TARGETS, then for one text target after another, and finishSave writes
// the record, takes CLIPBOARD and answers the request. m_save is set exactly while a save is open,
// so only one can run at a time. claimManagerSelection has to succeed before run is called.
class StandIn {
public:
    // Failures to find a screen or create the window are not reported here; claimManagerSelection
    // checks for both. m_textTargets keeps the order of textTargetNames, which later decides the
    // order of the conversions.
    StandIn(xcb_connection_t* connection, std::string recordPath)
        : m_connection(connection)
        , m_recordPath(std::move(recordPath)) {
        m_screen = firstScreen(connection);
        m_window = createHelperWindow(connection, XCB_EVENT_MASK_PROPERTY_CHANGE);
        for (std::string_view name : textTargetNames)
            m_textTargets.push_back(atom(name));
    }

    bool claimManagerSelection() {
        if (m_screen == nullptr || m_window == XCB_NONE)
            return false;
        // A real server time rather than XCB_CURRENT_TIME, as ICCCM asks of selection owners;
        // announce sends the same time.
        m_ownershipTime = serverTime(m_connection, m_window, atom("_LUNOTAR_TIME"));
        xcb_set_selection_owner(m_connection, m_window, atom("CLIPBOARD_MANAGER"), m_ownershipTime);
        // Setting an owner has no reply, and the server silently ignores a request whose time is
        // too old, so only asking back shows whether it worked.
        if (selectionOwner(m_connection, atom("CLIPBOARD_MANAGER")) != m_window)
            return false;
        announce();
        xcb_flush(m_connection);
        return true;
    }

    // Returns 0 when another program takes over CLIPBOARD_MANAGER and 1 when the connection
    // breaks, which is when xcb_wait_for_event returns null.
    int run() {
        while (const Event event{xcb_wait_for_event(m_connection)}) {
            const xcb_generic_event_t* raw = event.get();
            switch (eventType(*event)) {
            case XCB_SELECTION_REQUEST:
                onSelectionRequest(*reinterpret_cast<const xcb_selection_request_event_t*>(raw));
                break;
            case XCB_SELECTION_NOTIFY:
                onSelectionNotify(*reinterpret_cast<const xcb_selection_notify_event_t*>(raw));
                break;
            case XCB_SELECTION_CLEAR: {
                const auto& clear = *reinterpret_cast<const xcb_selection_clear_event_t*>(raw);
                if (clear.selection == atom("CLIPBOARD_MANAGER"))
                    return 0;
                // Somebody else has copied since, so the saved content is out of date and must no
                // longer be offered.
                if (clear.selection == atom("CLIPBOARD"))
                    m_served.clear();
                break;
            }
            default:
                break;
            }
            // xcb only buffers requests that have no reply; without the flush an answer could stay
            // in the buffer while the loop blocks on the next event.
            xcb_flush(m_connection);
        }
        return 1; // connection lost
    }

private:
    // What the final answer needs from the request. It is copied because the answer goes out while
    // a later event is being handled.
    struct SaveRequest {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_timestamp_t time;
    };

    // Each name is looked up through internAtom once and then comes from m_atoms, so comparisons
    // in the event handlers stay cheap.
    xcb_atom_t atom(std::string_view name) {
        const std::string key(name);
        if (auto found = m_atoms.find(key); found != m_atoms.end())
            return found->second;
        const xcb_atom_t value = internAtom(m_connection, key.c_str());
        m_atoms.emplace(key, value);
        return value;
    }

    std::string atomName(xcb_atom_t value) {
        auto reply = adopt(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr));
        // "?" keeps the record line readable when the server does not know the atom. The name in
        // the reply has no terminating zero, hence the explicit length below.
        if (!reply)
            return "?";
        return std::string(xcb_get_atom_name_name(reply.get()),
                           static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    }

    // ICCCM's MANAGER message, which managers send when they take over.
    void announce() {
        const xcb_client_message_event_t message = clientMessage(
            m_screen->root, atom("MANAGER"), m_ownershipTime, atom("CLIPBOARD_MANAGER"), m_window);
        xcb_send_event(m_connection, 0, m_screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        notifyRequestor(m_connection, request, property);
    }

    void onSelectionRequest(const xcb_selection_request_event_t& request) {
        // ICCCM lets old clients leave the property out; the target's own atom then names the
        // property to write to.
        const xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.selection == atom("CLIPBOARD_MANAGER")) {
            // A second SAVE_TARGETS during an open save is refused like any unknown target. An
            // accepted one gets no answer yet: finishSave sends it. m_served stays as it is, so
            // earlier content can still be pasted until the new save is complete.
            if (request.target == atom("SAVE_TARGETS") && !m_save) {
                m_save = SaveRequest{request.requestor, property, request.time};
                m_saved.clear();
                m_lines = {"save"};
                convert(atom("TARGETS"));
                return;
            }
            notify(request, XCB_ATOM_NONE);
            return;
        }
        if (request.selection == atom("CLIPBOARD")) {
            serve(request, property);
            return;
        }
        notify(request, XCB_ATOM_NONE);
    }

    // After a handover the manager owns the clipboard and answers for the
    // program that left, as real managers do.
    void serve(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        if (request.target == atom("TARGETS")) {
            // TARGETS lists itself too: with UTF8_STRING and STRING saved, the requestor receives
            // three atoms.
            std::vector<xcb_atom_t> targets{atom("TARGETS")};
            for (const auto& [target, data] : m_served)
                targets.push_back(target);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(targets.size()),
                                targets.data());
            notify(request, property);
            return;
        }
        if (auto found = m_served.find(request.target); found != m_served.end()) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                request.target, 8, static_cast<std::uint32_t>(found->second.size()),
                                found->second.data());
            notify(request, property);
            return;
        }
        notify(request, XCB_ATOM_NONE);
    }

    void convert(xcb_atom_t target) {
        // Only ever while a save is under way.
        if (!m_save)
            return;
        // Remembered so that onSelectionNotify can tell the awaited answer from any other. The
        // request carries the time of the save, not the current one.
        m_converting = target;
        const xcb_timestamp_t time = m_save->time;
        xcb_convert_selection(m_connection, m_window, atom("CLIPBOARD"), target,
                              atom("_LUNOTAR_SAVED"), time);
    }

    std::optional<std::string> takeProperty(xcb_atom_t property, xcb_atom_t* type) {
        // The 1 deletes the property once it has been read to its end, which frees it for the next
        // conversion. The length limit counts units of four bytes: 1 << 22 of them are 16 MiB.
        auto reply =
            adopt(xcb_get_property_reply(m_connection,
                                         xcb_get_property(m_connection, 1, m_window, property,
                                                          XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 22),
                                         nullptr));
        if (!reply)
            return std::nullopt;
        *type = reply->type;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes,
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) *
                               (reply->format / 8));
    }

    void onSelectionNotify(const xcb_selection_notify_event_t& event) {
        // Drops answers that belong to no open save or to a target other than the one being waited
        // for.
        if (!m_save || event.requestor != m_window || event.target != m_converting)
            return;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::optional<std::string> data;
        if (event.property != XCB_ATOM_NONE)
            data = takeProperty(event.property, &type);

        if (m_converting == atom("TARGETS")) {
            // A refused or wrongly typed answer counts as an empty list: nothing becomes pending,
            // and the save finishes without any text.
            onTargets(data && type == XCB_ATOM_ATOM ? *data : std::string());
        } else if (data && type != atom("INCR")) {
            // The content is written unescaped, so text with a line break takes up more than one
            // line of the record.
            m_lines.push_back("text " + atomName(m_converting) + " " + *data);
            m_saved[m_converting] = *data;
        } else {
            // An owner announces a large transfer with type INCR. This class does not follow such
            // transfers; it records the target as refused and goes on.
            m_lines.push_back("refused " + atomName(m_converting) +
                              (data ? " (incremental transfer)" : ""));
        }
        convertNextOrFinish();
    }

    void onTargets(const std::string& atoms) {
        std::string line = "targets";
        const std::size_t count = atoms.size() / sizeof(xcb_atom_t);
        std::vector<xcb_atom_t> offered(count);
        std::copy_n(reinterpret_cast<const xcb_atom_t*>(atoms.data()), count, offered.begin());
        for (xcb_atom_t target : offered)
            line += " " + atomName(target);
        m_lines.push_back(line);
        m_pending.clear();
        // Walks our list rather than the owner's, so our order wins: an owner offering STRING
        // before UTF8_STRING is still asked for UTF8_STRING first.
        for (xcb_atom_t target : m_textTargets) {
            if (std::find(offered.begin(), offered.end(), target) != offered.end())
                m_pending.push_back(target);
        }
    }

    // One conversion at a time, because all of them arrive in the same property and m_converting
    // holds a single target.
    void convertNextOrFinish() {
        if (!m_pending.empty()) {
            const xcb_atom_t next = m_pending.front();
            m_pending.pop_front();
            convert(next);
            return;
        }
        finishSave();
    }

    void finishSave() {
        if (!m_save)
            return;
        const SaveRequest save = *m_save;
        m_lines.push_back("end");
        // The record is written and flushed before the owner gets its answer, so whoever waits for
        // the owner's exit finds the lines already there. Append mode keeps earlier saves.
        std::ofstream record(m_recordPath, std::ios::app | std::ios::binary);
        for (const std::string& line : m_lines) {
            record << line << '\n';
            std::cout << line << '\n';
        }
        record.flush();
        std::cout.flush();

        // With no text saved, the clipboard's ownership is left alone. Otherwise it is requested
        // before the reply below, so the takeover reaches the server before the owner learns that
        // it may leave.
        if (!m_saved.empty()) {
            m_served = m_saved;
            xcb_set_selection_owner(m_connection, m_window, atom("CLIPBOARD"), save.time);
        }
        // The convention's reply: an empty property of type NULL, then the
        // notification the leaving owner waits for before it exits.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, save.requestor, save.property,
                            atom("NULL"), 32, 0, nullptr);
        // The original event is gone by now, so the fields for the notification are rebuilt from
        // the stored request.
        xcb_selection_request_event_t request{};
        request.requestor = save.requestor;
        request.selection = atom("CLIPBOARD_MANAGER");
        request.target = atom("SAVE_TARGETS");
        request.time = save.time;
        notify(request, save.property);
        // From here on the next SAVE_TARGETS is accepted.
        m_save.reset();
        m_converting = XCB_ATOM_NONE;
    }

    // Borrowed: main owns the connection and keeps it open for longer than this object lives.
    xcb_connection_t* m_connection;
    std::string m_recordPath;
    const xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
    xcb_timestamp_t m_ownershipTime = XCB_CURRENT_TIME;
    std::map<std::string, xcb_atom_t> m_atoms;
    std::vector<xcb_atom_t> m_textTargets;

    std::optional<SaveRequest> m_save;
    xcb_atom_t m_converting = XCB_ATOM_NONE;
    std::deque<xcb_atom_t> m_pending;
    std::vector<std::string> m_lines;
    // m_saved collects the save in progress; m_served is what CLIPBOARD requests are answered
    // from. finishSave copies the one to the other, so a half-finished save is never served.
    std::map<xcb_atom_t, std::string> m_saved;
    std::map<xcb_atom_t, std::string> m_served;
};

} // namespace

// Exits with 2 for wrong arguments, a missing display or an exception, with 3 if the selection
// could not be taken, and otherwise with the result of run.
int main(int argc, char* argv[]) try {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " RECORD_FILE\n";
        return 2;
    }
    const Connection display = connectToDisplay();
    if (!display)
        return 2;
    xcb_connection_t* connection = display.get();
    {
        // Start from an empty record, so that a leftover never passes for a save.
        std::ofstream truncate(argv[1], std::ios::trunc);
    }
    StandIn standIn(connection, argv[1]);
    if (!standIn.claimManagerSelection()) {
        std::cerr << "could not take the CLIPBOARD_MANAGER selection\n";
        return 3;
    }
    // Flushed at once, since output to a pipe is buffered and a waiting test would not see the
    // line.
    std::cout << "ready\n" << std::flush;
    const int result = standIn.run();
    return result;
} catch (const std::exception& error) {
    std::cerr << "clipboard manager stand-in: " << error.what() << '\n';
    return 2;
}
