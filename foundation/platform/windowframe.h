// Stands in for the platform's window frame: the outer bounds of a top-level window as the window manager frames it (on X11 its _NET_FRAME_EXTENTS, read through Qt's native interface).
#pragma once

#include "foundation_export.h"

#include <QEvent>
#include <QMargins>
#include <QRect>
#include <optional>

class QWidget;

// The frame that the window manager has finished around AForm: left, top,
// right and bottom, none negative. Nothing while the window has no native
// window yet or its frame is still being made: an X11 window manager first
// puts a new window into a 1 x 1 frame, then sizes the frame, then publishes
// its extents, then places the window in it, and what Qt reports in between
// is neither the frame nor the window. Where the window manager publishes
// extents, only those are trusted, and only once Qt reads the same (so
// that what Qt asks of the window manager is right); elsewhere Qt's margins,
// when none is negative. A frameless window and one without a window manager
// have margins of 0.
FOUNDATION_EXPORT std::optional<QMargins> FinishedFrameMargins(const QWidget *AForm);

// AForm's outer bounds: its geometry with the finished frame around it, or
// Qt's frame geometry while the frame is not finished.
FOUNDATION_EXPORT QRect OuterBounds(const QWidget *AForm);

// The same where the window system has the window, which may not be where
// it was asked to go (a window manager keeps a frame on the screen) and Qt
// may not have heard: on X11 while the window is mapped.
FOUNDATION_EXPORT QRect PlacedOuterBounds(const QWidget *AForm);

// In the server's own pixels, which differ from Qt's units when Qt scales
// (QT_SCALE_FACTOR), where Qt's rounding would move a window by a pixel at
// every start. On X11 only; nothing, or false, elsewhere.
// AForm's outer bounds while it is mapped and its frame is finished.
FOUNDATION_EXPORT std::optional<QRect> NativeOuterBounds(const QWidget *AForm);
// Asks the window manager to put AForm's frame at AOuter, its frame being
// finished; false when that cannot be asked.
FOUNDATION_EXPORT bool PlaceNativeOuter(const QWidget *AForm, const QRect &AOuter);

// False where no window manager can maximize a window (X11 without one):
// a window marked maximized keeps its own size there.
FOUNDATION_EXPORT bool WindowManagerMaximizes();

// Posted to a top-level widget when the window manager changes its frame's
// extents, which Qt announces with no event of its own. Watching starts
// with the first call and lasts for the application's life.
FOUNDATION_EXPORT QEvent::Type FrameExtentsChangedEvent();
