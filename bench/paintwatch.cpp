/*
 * Times the first drawing into a window by listening to the X server over xcb. The constructor
 * negotiates the damage extension and asks for news of windows created under the root. waitFor()
 * then runs the event loop: each new top-level window gets a damage object, and the first damage
 * event from a window with the wanted title ends the wait. All of it shares one connection, and
 * replies and events arrive on the same socket.
 */
#include "paintwatch.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <stdexcept>
#include <sys/uio.h>
#include <sys/wait.h>

namespace his::bench {

namespace {

// The damage extension's requests as its protocol lays them out (the
// server's own library for it is not needed for two requests).
xcb_extension_t damageExtension = {"DAMAGE", 0};
// Minor opcodes of the extension; the major one is assigned by the server and filled in by xcb.
constexpr quint8 kDamageQueryVersion = 0;
constexpr quint8 kDamageCreate = 1;
constexpr quint8 kReportNonEmpty = 3;  // one event when a window is first drawn into

// The request structs go out byte for byte, so field order and sizes must stay: 12 bytes here, 16
// for the create request, padded to a multiple of 4. xcb fills in major, minor and length.
struct QueryVersionRequest {
    quint8 major, minor;
    quint16 length;
    quint32 clientMajor, clientMinor;
};
struct CreateRequest {
    quint8 major, minor;
    quint16 length;
    quint32 damage, drawable;
    quint8 level, pad[3];
};
// Laid over a received event, and so exactly the 32 bytes of an X event.
struct NotifyEvent {
    quint8 responseType, level;
    quint16 sequence;
    quint32 drawable, damage, timestamp;
    qint16 areaX, areaY;
    quint16 areaWidth, areaHeight;
    qint16 geometryX, geometryY;
    quint16 geometryWidth, geometryHeight;
};

// Returns the sequence number by which a reply or an error is fetched later. The 1 in info counts
// the parts of the request, here the one at parts[2].
unsigned sendExtension(xcb_connection_t* c, quint8 opcode, void* request, size_t size, bool isVoid)
{
    const xcb_protocol_request_t info = {1, &damageExtension, opcode, quint8(isVoid)};
    iovec parts[3] = {};  // xcb uses the two before the request
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    return xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &info);
}

// Waits for the server's answer. The atom is created if it is not there yet; 0 means that no reply
// came.
quint32 atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const quint32 a = r ? r->atom : 0;
    std::free(r);
    return a;
}

}  // namespace

double monotonicNow()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

PaintWatch::PaintWatch(const QByteArray& display)
{
    m_c = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    if (xcb_connection_has_error(m_c))
        throw std::runtime_error("cannot connect to the X server " + display.toStdString());
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    // This reply belongs to xcb's cache and must not be freed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &damageExtension);
    if (!ext || !ext->present)
        throw std::runtime_error("the X server has no damage extension");
    m_damageOpcode = ext->major_opcode;
    m_damageEvent = ext->first_event;
    // Offers version 1.1. The extension expects this exchange before its other requests; the reply
    // itself is not used, only whether an error came.
    QueryVersionRequest q = {0, 0, 0, 1, 1};
    const unsigned seq = sendExtension(m_c, kDamageQueryVersion, &q, sizeof q, false);
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_wait_for_reply(m_c, seq, &error));
    if (error) {
        std::free(error);
        throw std::runtime_error("the X server refused the damage extension's version");
    }
    // Brings a create event for each new child of the root. Windows that existed before get no
    // watch.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    m_utf8 = atom(m_c, "UTF8_STRING");
    m_netWmName = atom(m_c, "_NET_WM_NAME");
    xcb_flush(m_c);
}

PaintWatch::~PaintWatch() { xcb_disconnect(m_c); }

// The damage is never emptied again, so a window reports only once. The flush is needed because
// poll() in waitFor() does not send what xcb has buffered.
void PaintWatch::watchWindow(quint32 window)
{
    CreateRequest r = {0, 0, 0, xcb_generate_id(m_c), window, kReportNonEmpty, {}};
    // A window gone before the request arrives only gives an error event.
    sendExtension(m_c, kDamageCreate, &r, sizeof r, true);
    xcb_flush(m_c);
}

// Reads at most 1024 units of four bytes, 4096 bytes of title. A vanished window, or one without a
// UTF-8 title, gives an empty string.
QString PaintWatch::titleOf(quint32 window)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, m_netWmName, m_utf8, 0, 1024), nullptr);
    QString title;
    if (r && xcb_get_property_value_length(r) > 0)
        title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                  xcb_get_property_value_length(r));
    std::free(r);
    return title;
}

// An invalid size when the window is already gone.
QSize PaintWatch::sizeOf(quint32 window)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
    const QSize size = g ? QSize(g->width, g->height) : QSize();
    std::free(g);
    return size;
}

std::optional<FirstPaint> PaintWatch::waitFor(const QString& title, pid_t child, double timeoutSeconds,
                                              QStringList& seen, bool& ended)
{
    ended = false;
    const double until = monotonicNow() + timeoutSeconds;
    pollfd fd = {xcb_get_file_descriptor(m_c), POLLIN, 0};
    for (;;) {
        // Empties xcb's own queue before poll(), which sees only the socket: waiting for a title's
        // reply can pull further events into that queue.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            // Taken before the title is asked for, so that round trip does not count into the
            // paint time.
            const double at = monotonicNow();
            // The top bit only marks events sent by another client.
            const quint8 type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto* created = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (created->parent == m_root)
                    watchWindow(created->window);
            } else if (type == m_damageEvent) {
                const quint32 window = reinterpret_cast<NotifyEvent*>(e)->drawable;
                const QString shown = titleOf(window);
                if (shown == title) {
                    // The return skips the free at the end of the loop.
                    std::free(e);
                    return FirstPaint{at, shown, sizeOf(window)};
                }
                seen << shown;
            }
            std::free(e);
        }
        if (xcb_connection_has_error(m_c))
            return std::nullopt;
        int status = 0;
        // Checked after the queue is empty, so a paint that has already arrived wins over the
        // child's end.
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            return std::nullopt;
        }
        const double left = until - monotonicNow();
        if (left <= 0)
            return std::nullopt;
        // An event wakes poll() at once; the cap of 51 ms bounds how late the child's end is
        // noticed. The added 1 keeps a rest below a millisecond from becoming a busy loop.
        poll(&fd, 1, int(qMin(left, 0.05) * 1000) + 1);
    }
}

}  // namespace his::bench
