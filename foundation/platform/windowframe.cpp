// Stands in for the platform's window frame: the outer bounds of a top-level window as the window manager frames it (on X11 its _NET_FRAME_EXTENTS, read through Qt's native interface).
#include "windowframe.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *C, const char *AName)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(std::strlen(AName)), AName), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// One connection for the application's life, so the atoms are asked once.
xcb_atom_t extentsAtom(xcb_connection_t *C)
{
    static const xcb_atom_t atom = internAtom(C, "_NET_FRAME_EXTENTS");
    return atom;
}

using TPropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

TPropertyReply property(xcb_connection_t *C, xcb_window_t AWindow, xcb_atom_t AAtom, uint32_t ALongs)
{
    return TPropertyReply(
        xcb_get_property_reply(C, xcb_get_property(C, 0, AWindow, AAtom, XCB_ATOM_ANY, 0, ALongs), nullptr),
        &std::free);
}

// Whether the running window manager announces AAtom in _NET_SUPPORTED;
// asked each time, since a window manager may be replaced while the
// program runs.
bool announces(xcb_connection_t *C, xcb_atom_t AAtom)
{
    static const xcb_atom_t supported = internAtom(C, "_NET_SUPPORTED");
    const xcb_setup_t *setup = xcb_get_setup(C);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || supported == XCB_ATOM_NONE || AAtom == XCB_ATOM_NONE)
        return false;
    const TPropertyReply reply = property(C, screen->root, supported, 4096);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, AAtom) != atoms + count;
}

bool publishesExtents(xcb_connection_t *C)
{
    return announces(C, extentsAtom(C));
}

// Without a window manager that can maximize, a window marked maximized
// keeps its own size.
bool supportsMaximizing(xcb_connection_t *C)
{
    static const xcb_atom_t maximized = internAtom(C, "_NET_WM_STATE_MAXIMIZED_VERT");
    return announces(C, maximized);
}

// The extents the window manager published on AWindow; nothing before it has.
std::optional<QMargins> publishedExtents(xcb_connection_t *C, xcb_window_t AWindow)
{
    const TPropertyReply reply = property(C, AWindow, extentsAtom(C), 4);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // Left, right, top, bottom.
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < 4; ++i) {
        if (v[i] > 32767)
            return std::nullopt;
    }
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

// The client area of a mapped window as the server has it, in the server's
// pixels; nothing while it is not mapped or is gone.
std::optional<QRect> serverClientRect(xcb_connection_t *C, xcb_window_t AWindow)
{
    const TReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, AWindow), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    const TReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(C, xcb_get_geometry(C, AWindow), nullptr), &std::free);
    if (!geometry)
        return std::nullopt;
    const TReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, AWindow, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool anyNegative(const QMargins &M)
{
    return M.left() < 0 || M.top() < 0 || M.right() < 0 || M.bottom() < 0;
}

class TExtentsWatch : public QAbstractNativeEventFilter
{
public:
    explicit TExtentsWatch(xcb_atom_t AAtom)
        : FAtom(AAtom)
    {
    }

    bool nativeEventFilter(const QByteArray &AType, void *AMessage, qintptr *) override
    {
        if (AType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(AMessage);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->atom != FAtom)
            return false;
        // Posted, so that Qt has taken the new extents before the widget hears.
        if (QWidget *form = QWidget::find(WId(notify->window)); form && form->isWindow())
            QCoreApplication::postEvent(form, new QEvent(FrameExtentsChangedEvent()));
        return false;
    }

private:
    xcb_atom_t FAtom;
};

} // namespace

QEvent::Type FrameExtentsChangedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    static const bool watching = [] {
        if (xcb_connection_t *c = x11Connection(); c && QCoreApplication::instance()) {
            // Lives as long as the application, which may outlive any caller.
            static TExtentsWatch watch(extentsAtom(c));
            QCoreApplication::instance()->installNativeEventFilter(&watch);
            return true;
        }
        return false;
    }();
    (void)watching;
    return type;
}

std::optional<QMargins> FinishedFrameMargins(const QWidget *AForm)
{
    if (!AForm || !AForm->isWindow() || !AForm->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    QWindow *window = AForm->windowHandle();
    if (!window || !window->handle())
        return std::nullopt;
    if (xcb_connection_t *c = x11Connection(); c && publishesExtents(c)) {
        std::optional<QMargins> published = publishedExtents(c, xcb_window_t(AForm->winId()));
        if (!published)
            return std::nullopt;
        // The server's pixels, in the window's own units as Qt gives them.
        if (const qreal ratio = window->devicePixelRatio(); ratio > 0 && ratio != 1) {
            const auto scaled = [ratio](int V) { return qRound(V / ratio); };
            published = QMargins(scaled(published->left()), scaled(published->top()),
                                 scaled(published->right()), scaled(published->bottom()));
        }
        // Until Qt reads the same, it positions the window by a frame that
        // is no longer there.
        if (window->frameMargins() != *published)
            return std::nullopt;
        return published;
    }
    const QMargins margins = window->frameMargins();
    if (anyNegative(margins))
        return std::nullopt;
    return margins;
}

namespace {

// The X11 window of a created top-level widget; nothing elsewhere.
std::optional<xcb_window_t> nativeWindow(const QWidget *AForm, xcb_connection_t *C)
{
    if (!C || !AForm || !AForm->isWindow() || !AForm->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const QWindow *window = AForm->windowHandle();
    if (!window || !window->handle())
        return std::nullopt;
    return xcb_window_t(AForm->winId());
}

// The frame in the server's pixels: as published, 0 without a window
// manager that publishes it, nothing while it is not yet published.
std::optional<QMargins> nativeExtents(xcb_connection_t *C, xcb_window_t AWindow)
{
    return publishesExtents(C) ? publishedExtents(C, AWindow) : QMargins();
}

// AForm's client area as the window system has it, in AForm's units: on
// X11 while the window is mapped; nothing elsewhere.
std::optional<QRect> serverGeometry(const QWidget *AForm)
{
    xcb_connection_t *c = x11Connection();
    const std::optional<xcb_window_t> window = nativeWindow(AForm, c);
    const std::optional<QRect> native = window ? serverClientRect(c, *window) : std::nullopt;
    if (!native)
        return std::nullopt;
    // Into the window's own units as Qt converts them: about its screen's
    // top-left corner, which both units share, each part rounded.
    const QWindow *handle = AForm->windowHandle();
    const qreal ratio = handle->devicePixelRatio();
    if (ratio <= 0 || ratio == 1)
        return native;
    const QPoint origin = handle->screen() ? handle->screen()->geometry().topLeft() : QPoint();
    return QRect(origin + (native->topLeft() - origin) / ratio, native->size() / ratio);
}

} // namespace

std::optional<QRect> NativeOuterBounds(const QWidget *AForm)
{
    xcb_connection_t *c = x11Connection();
    const std::optional<xcb_window_t> window = nativeWindow(AForm, c);
    if (!window)
        return std::nullopt;
    const std::optional<QRect> client = serverClientRect(c, *window);
    const std::optional<QMargins> extents = client ? nativeExtents(c, *window) : std::nullopt;
    if (!extents)
        return std::nullopt;
    return client->marginsAdded(*extents);
}

bool PlaceNativeOuter(const QWidget *AForm, const QRect &AOuter)
{
    xcb_connection_t *c = x11Connection();
    const std::optional<xcb_window_t> window = nativeWindow(AForm, c);
    const std::optional<QMargins> extents = window ? nativeExtents(c, *window) : std::nullopt;
    if (!extents)
        return false;
    const QRect client = AOuter.marginsRemoved(*extents);
    if (client.width() <= 0 || client.height() <= 0 || client.width() > 32767 || client.height() > 32767
        || qAbs(client.x()) > 32767 || qAbs(client.y()) > 32767)
        return false;
    // Qt asks for a window's place with static gravity: the client's own
    // corner, which the window manager frames around it.
    const uint32_t values[] = {uint32_t(int32_t(client.x())), uint32_t(int32_t(client.y())),
                               uint32_t(client.width()), uint32_t(client.height())};
    xcb_configure_window(c, *window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
    return true;
}

bool WindowManagerMaximizes()
{
    xcb_connection_t *c = x11Connection();
    return !c || supportsMaximizing(c);
}

QRect OuterBounds(const QWidget *AForm)
{
    if (const std::optional<QMargins> margins = FinishedFrameMargins(AForm))
        return AForm->geometry().marginsAdded(*margins);
    return AForm->frameGeometry();
}

QRect PlacedOuterBounds(const QWidget *AForm)
{
    // Where the window manager really put the window, which may not be
    // where it was asked to (a frame kept on the screen), and Qt may not
    // have heard.
    if (const std::optional<QMargins> margins = FinishedFrameMargins(AForm))
        return serverGeometry(AForm).value_or(AForm->geometry()).marginsAdded(*margins);
    return AForm->frameGeometry();
}
