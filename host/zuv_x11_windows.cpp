// Child windows on X11: found by their process id (_NET_WM_PID) and the program's window class
// (the instance part of WM_CLASS), owned through WM_TRANSIENT_FOR, activated through the window
// manager's _NET_ACTIVE_WINDOW or, without a window manager, by raising and focusing them directly.
#include "host/host_window.h"
#include "host/zuv_native_windows.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace zuv::host {
namespace {

// Owns one X connection and uses it synchronously: lookups wait for their replies, and nothing
// here reads the event queue. The root window and the two atoms are fetched once, in the
// constructor, and serve all later calls.
class X11WindowSystem : public ZuvNativeWindowSystem
{
public:
    // Takes over the connection. The caller must have checked it for errors, since its setup data
    // is read at once.
    explicit X11WindowSystem(xcb_connection_t* c)
        : m_c(c)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
        m_activeAtom = atom("_NET_ACTIVE_WINDOW");
    }
    ~X11WindowSystem() override { xcb_disconnect(m_c); }

    // Searches two levels below the root and returns the first match. The server lists children
    // from the bottom of the stack to the top, so of several matching siblings the lowest wins. A
    // window that disappears during the search has no properties or children and is passed over.
    std::optional<WindowId> findChildWindow(quint32 pid, WindowId mainWindow) override
    {
        // Top-level windows are the root's children, or their children when a window manager framed them.
        for (xcb_window_t top : children(m_root)) {
            if (matches(top, pid, mainWindow))
                return top;
            for (xcb_window_t inner : children(top)) {
                if (matches(inner, pid, mainWindow))
                    return inner;
            }
        }
        return std::nullopt;
    }

    bool setOwner(WindowId window, WindowId owner) override
    {
        const auto w = xcb_window_t(window);
        const auto o = xcb_window_t(owner);
        // The checked form hands an error, such as for a window already destroyed, to
        // xcb_request_check; the plain form would leave it in the event queue. Replace mode keeps
        // a single owner however often this is called.
        xcb_void_cookie_t cookie = xcb_change_property_checked(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR,
                                                               XCB_ATOM_WINDOW, 32, 1, &o);
        xcb_generic_error_t* error = xcb_request_check(m_c, cookie);
        free(error);
        return error == nullptr;
    }

    bool activate(WindowId window) override
    {
        const auto w = xcb_window_t(window);
        // Comes first because the server refuses the focus to a window that is not viewable.
        // Mapping a mapped window changes nothing.
        xcb_map_window(m_c, w);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // Ask a window manager, when there is one, to activate it as a pager would.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = m_activeAtom;
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With these masks the root's event reaches the client that manages top-level windows;
        // without a window manager it has no effect, and the direct raise and focus do the work.
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
        xcb_aux_sync();
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        // Only focus on this very window counts; the reply is read once, without waiting for a
        // window manager that acts later.
        const bool focused = focus && focus->focus == w;
        free(focus);
        return focused;
    }

private:
    // A reply arrives only after the server has handled the earlier requests of this connection,
    // so asking for one and dropping it serves as a barrier.
    void xcb_aux_sync()
    {
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 lets the server create a name it does not know yet. Without a reply the atom is
        // none.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> result;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
        if (!tree)
            return result;
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        // The ids lie inside the reply, so they are copied before it is freed.
        result.assign(kids, kids + xcb_query_tree_children_length(tree));
        free(tree);
        return result;
    }

    // A property's bytes, empty when the window lacks it.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        // The length counts 4-byte units: 256 of them read at most 1024 bytes. A property of
        // another type comes back without value bytes, as if it were lacking.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, name, type, 0, 256), nullptr);
        QByteArray bytes;
        if (reply) {
            bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
            free(reply);
        }
        return bytes;
    }

    // Tests process, then class, then owner, each a round trip, and stops at the first that fails.
    bool matches(xcb_window_t window, quint32 pid, WindowId mainWindow)
    {
        const QByteArray pidBytes = property(window, m_pidAtom, XCB_ATOM_CARDINAL);
        if (pidBytes.size() != 4 || *reinterpret_cast<const quint32*>(pidBytes.constData()) != pid)
            return false;
        const QByteArray wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // The property holds two zero-terminated texts: from "a\0B\0" the part before the first
        // zero, "a", is compared.
        if (wmClass.left(wmClass.indexOf('\0')) != kWindowClass)
            return false;
        const QByteArray owner = property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        if (owner.size() != 4)
            return true;
        // A window already owned by mainWindow still matches, so owning it again works; one owned
        // by another window, such as a dialog of the child's own window, does not.
        const quint32 ownerId = *reinterpret_cast<const quint32*>(owner.constData());
        return ownerId == 0 || ownerId == mainWindow;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_activeAtom = XCB_ATOM_NONE;
};

} // namespace

// Null when Qt runs on another platform or no connection is made; the caller then puts its own
// substitute in place.
std::unique_ptr<ZuvNativeWindowSystem> createX11WindowSystem()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        // A failed connection is still an object that has to be released.
        xcb_disconnect(c);
        return nullptr;
    }
    return std::make_unique<X11WindowSystem>(c);
}

} // namespace zuv::host
