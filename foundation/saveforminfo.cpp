#include "saveforminfo.h"

#include "debugtrace.h"
#include "disk.h"
#include "tavgraphics.h"
#include "windowframe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

namespace {

std::mutex &fileNameMutex()
{
    static std::mutex m;
    return m;
}

QString &fileNameOverride()
{
    static QString name;
    return name;
}

// The rectangle that holds every monitor; empty when there is none.
TRect desktopBounds()
{
    const QList<TRect> monitors = GetMonitorRects();
    if (monitors.isEmpty())
        return TRect{};
    TRect u = monitors.first();
    for (const TRect &m : monitors) {
        u.Left = qMin(u.Left, m.Left);
        u.Top = qMin(u.Top, m.Top);
        u.Right = qMax(u.Right, m.Right);
        u.Bottom = qMax(u.Bottom, m.Bottom);
    }
    return u;
}

// A hostile or stale file must not make a window larger than the window
// system can map (X11 sizes and positions are 16-bit), nor put its title bar
// above every monitor, out of the user's reach.
void keepReachable(int32_t &Left, int32_t &Top, int32_t &Width, int32_t &Height)
{
    constexpr int32_t Largest = 32767;
    const TRect u = desktopBounds();
    Width = std::min(Width, Largest);
    Height = std::min(Height, Largest);
    Left = int32_t(std::clamp<int64_t>(Left, std::max<int64_t>(int64_t(u.Left) - Width, -Largest),
                                       std::min<int32_t>(u.Right, Largest)));
    Top = int32_t(std::clamp<int64_t>(Top, u.Top, std::max(u.Top, std::min<int32_t>(u.Bottom, Largest))));
}

// Enough of the outer bounds F on one monitor for the user to see the window
// and drag it by its title bar: its top edge on the monitor with room for a
// title bar below it, and MinShown pixels of its width (all of a narrower
// one) on it. Touching a monitor's edge is not enough.
bool titleBarReachable(const TRect &F)
{
    constexpr int64_t TitleBar = 30;
    constexpr int64_t MinShown = 100;
    const int64_t wanted = std::clamp<int64_t>(int64_t(F.Right) - F.Left, 1, MinShown);
    const QList<TRect> monitors = GetMonitorRects();
    return std::any_of(monitors.begin(), monitors.end(), [&](const TRect &m) {
        const int64_t shown = std::min<int64_t>(F.Right, m.Right) - std::max<int64_t>(F.Left, m.Left);
        return F.Top >= m.Top && F.Top + TitleBar <= m.Bottom && shown >= wanted;
    });
}

// Moves the bounds wholly onto the monitor nearest their centre, or to its
// top-left corner when they are larger; the size stays.
void bringOntoMonitor(int32_t &Left, int32_t &Top, int32_t Width, int32_t Height)
{
    const TRect m = GetMonitorRect(int32_t(std::clamp<int64_t>(int64_t(Left) + Width / 2, INT32_MIN, INT32_MAX)),
                                   int32_t(std::clamp<int64_t>(int64_t(Top) + Height / 2, INT32_MIN, INT32_MAX)));
    Left = int32_t(std::clamp<int64_t>(Left, m.Left, std::max<int64_t>(m.Left, int64_t(m.Right) - Width)));
    Top = int32_t(std::clamp<int64_t>(Top, m.Top, std::max<int64_t>(m.Top, int64_t(m.Bottom) - Height)));
}

// The form's size limits as outer sizes: the frame is added once it is
// known; until then the limits stand for outer ones, as they are set then.
void outerLimits(const QWidget *AForm, QSize &AMinimum, QSize &AMaximum)
{
    AMinimum = AForm->minimumSize();
    AMaximum = AForm->maximumSize();
    if (const std::optional<QMargins> m = FinishedFrameMargins(AForm)) {
        const QSize frame(m->left() + m->right(), m->top() + m->bottom());
        AMinimum += frame;
        if (AMaximum.width() < QWIDGETSIZE_MAX)
            AMaximum.rwidth() += frame.width();
        if (AMaximum.height() < QWIDGETSIZE_MAX)
            AMaximum.rheight() += frame.height();
    }
    AMaximum = AMaximum.expandedTo(AMinimum);
}

// V held to the limits; an unset maximum leaves it as large as it is.
int32_t withinLimits(int32_t V, int AMinimum, int AMaximum)
{
    V = std::max(V, AMinimum);
    return AMaximum < QWIDGETSIZE_MAX ? std::min(V, AMaximum) : V;
}

} // namespace

// The file holds the screen's own pixels; Qt's units differ from them when
// Qt scales (QT_SCALE_FACTOR), and then not every pixel can be said in Qt's
// units: a window stored so would move by a pixel at a restart. Converted
// as Qt converts, about the screen's top-left corner, which both share.
class TSaveFormInfo::TUnits
{
public:
    // Left, top, width and height as stored: any values at all, which a
    // QRect could not hold without overflowing.
    struct TBox
    {
        int32_t Left, Top, Width, Height;
    };

    explicit TUnits(const QWidget *AForm)
    {
        if (const QScreen *screen = AForm->screen()) {
            FRatio = screen->devicePixelRatio();
            FOrigin = screen->geometry().topLeft();
        }
        if (!(FRatio > 0))
            FRatio = 1;
    }
    bool Scaled() const { return FRatio != 1; }
    TBox ToLogical(const TBox &B) const { return Convert(B, 1 / FRatio); }
    TBox ToScreen(const TBox &B) const { return Convert(B, FRatio); }
    QRect ToScreen(const QRect &R) const
    {
        const TBox b = ToScreen(TBox{R.x(), R.y(), R.width(), R.height()});
        return QRect(b.Left, b.Top, b.Width, b.Height);
    }

private:
    static int32_t Clamped(double V)
    {
        return int32_t(std::clamp<double>(std::round(V), INT32_MIN, INT32_MAX));
    }
    TBox Convert(const TBox &B, double AFactor) const
    {
        if (!Scaled())
            return B;
        return TBox{Clamped((double(B.Left) - FOrigin.x()) * AFactor + FOrigin.x()),
                    Clamped((double(B.Top) - FOrigin.y()) * AFactor + FOrigin.y()),
                    Clamped(double(B.Width) * AFactor), Clamped(double(B.Height) * AFactor)};
    }

    qreal FRatio = 1;
    QPoint FOrigin;
};

QString TSaveFormInfo::FileName()
{
    {
        std::lock_guard lock(fileNameMutex());
        if (!fileNameOverride().isEmpty())
            return fileNameOverride();
    }
    return GetExecPath() + QStringLiteral("FormInfo.ini");
}

QString TSaveFormInfo::SetFileName(const QString &AFileName)
{
    std::lock_guard lock(fileNameMutex());
    const QString previous = fileNameOverride();
    fileNameOverride() = AFileName;
    return previous;
}

TSaveFormInfo::TSaveFormInfo(QWidget *AOwner, int ALeft, int ATop, int AWidth, int AHeight)
    : QObject(AOwner), FForm(AOwner)
{
    if (!AOwner)
        return;
    FSection = QString::fromLatin1(AOwner->metaObject()->className());

    // The defaults are in the form's units, the file in the screen's.
    const TUnits units(AOwner);
    const TUnits::TBox defaults = units.ToScreen(TUnits::TBox{ALeft, ATop, AWidth, AHeight});
    const QString file = FileName();
    TUnits::TBox stored{ReadIniInteger(file, FSection, QStringLiteral("Left"), defaults.Left),
                        ReadIniInteger(file, FSection, QStringLiteral("Top"), defaults.Top),
                        ReadIniInteger(file, FSection, QStringLiteral("Width"), defaults.Width),
                        ReadIniInteger(file, FSection, QStringLiteral("Height"), defaults.Height)};
    if (stored.Width <= 0)
        stored.Width = defaults.Width;
    if (stored.Height <= 0)
        stored.Height = defaults.Height;
    const TUnits::TBox logical = units.ToLogical(stored);
    int32_t left = logical.Left;
    int32_t top = logical.Top;
    int32_t width = std::max(logical.Width, 1);
    int32_t height = std::max(logical.Height, 1);
    // Never smaller than the form was designed to be, whatever the file says:
    // a window a few pixels wide cannot be used, and may not even be mapped.
    QSize minimum, maximum;
    outerLimits(AOwner, minimum, maximum);
    width = withinLimits(width, minimum.width(), maximum.width());
    height = withinLimits(height, minimum.height(), maximum.height());

    if (CoversMonitor(left, top, width, height)) {
        // The size is left alone, so the user restores to the form's own size.
        // It maximizes on the monitor nearest the centre of the stored
        // bounds; a corner off that monitor (a hostile file) is brought onto
        // it, so the window manager maximizes it there.
        const TRect m = GetMonitorRect(int32_t(std::clamp<int64_t>(int64_t(left) + width / 2, INT32_MIN, INT32_MAX)),
                                       int32_t(std::clamp<int64_t>(int64_t(top) + height / 2, INT32_MIN, INT32_MAX)));
        left = std::clamp(left, m.Left, std::max(m.Left, m.Right - 1));
        top = std::clamp(top, m.Top, std::max(m.Top, m.Bottom - 1));
        AOwner->move(left, top);
        AOwner->setWindowState((AOwner->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    } else if (IsOnAnyMonitor(left, top, width, height)) {
        keepReachable(left, top, width, height);
        // A window that only touches a monitor, or shows a strip of itself
        // (its monitor has shrunk or gone since), is brought wholly back.
        if (!titleBarReachable(TRect{left, top, left + width, top + height}))
            bringOntoMonitor(left, top, width, height);
        const QRect outer(left, top, width, height);
        // Where the rules kept the stored corner, there to the screen's
        // pixel, and so the stored size; a size a pixel short of the minimum
        // is Qt's rounding of a frame that was at its minimum.
        if (units.Scaled() && left == logical.Left && top == logical.Top) {
            const bool sizeKept = std::abs(int64_t(width) - logical.Width) <= 1
                && std::abs(int64_t(height) - logical.Height) <= 1;
            FScreenBounds = QRect(QPoint(stored.Left, stored.Top),
                                  sizeKept ? QSize(stored.Width, stored.Height) : units.ToScreen(outer).size());
        }
        if (const std::optional<QMargins> margins = FinishedFrameMargins(AOwner)) {
            AOwner->setGeometry(outer.marginsRemoved(*margins));
            PlaceExactly();
        } else {
            // No frame yet: the outer bounds stand for the client's until the
            // window manager has finished the frame; then they are corrected.
            AOwner->move(left, top);
            AOwner->resize(width, height);
            if (!AOwner->windowFlags().testFlag(Qt::FramelessWindowHint)) {
                FPendingBounds = outer;
                FrameExtentsChangedEvent();
            }
        }
    }
    AOwner->installEventFilter(this);
}

bool TSaveFormInfo::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    QWidget *form = FForm.data();
    if (form && AWatched == form && AEvent->type() == QEvent::Close && form->isVisible()) {
        // A window that closes is hidden before it is freed, and a hidden
        // window's place is no longer the window manager's to tell.
        FClosing = Placement();
    }
    if (form && FPendingBounds.isValid()) {
        const QEvent::Type type = AEvent->type();
        if (AWatched == form) {
            if (type == QEvent::Show && !FExposeWatch && form->windowHandle()) {
                // The first exposure: a backstop for a window manager that
                // finishes the frame without a report after it.
                FExposeWatch = form->windowHandle();
                FExposeWatch->installEventFilter(this);
            }
            if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize
                || type == FrameExtentsChangedEvent())
                CorrectToFrame();
        } else if (AWatched == FExposeWatch && type == QEvent::Expose) {
            CorrectToFrame();
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}

void TSaveFormInfo::CorrectToFrame()
{
    QWidget *form = FForm.data();
    const std::optional<QMargins> margins = FinishedFrameMargins(form);
    if (!margins)
        return;
    const QRect outer = std::exchange(FPendingBounds, QRect());
    if (FExposeWatch)
        FExposeWatch->removeEventFilter(this);
    // Whatever else follows the frame (a minimum outer size) follows it first.
    QEvent finished(FrameExtentsChangedEvent());
    QCoreApplication::sendEvent(form, &finished);
    if (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    // Within the size limits the program set (the game's fixed client size,
    // a lesson's minimum), which win over the stored size.
    const QSize client = outer.marginsRemoved(*margins).size().expandedTo(QSize(0, 0)).boundedTo(
        form->maximumSize()).expandedTo(form->minimumSize());
    // As client geometry, which Qt hands the window manager with the frame
    // that has been verified: the frame then stands at the stored corner
    // wherever the window manager first put it.
    const QRect wanted(outer.topLeft() + QPoint(margins->left(), margins->top()), client);
    if (form->geometry() != wanted)
        form->setGeometry(wanted);
    PlaceExactly();
}

void TSaveFormInfo::PlaceExactly()
{
    if (FScreenBounds.isValid() && FForm && !(FForm->windowState() & Qt::WindowMaximized))
        PlaceNativeOuter(FForm.data(), FScreenBounds);
    FScreenBounds = QRect();
}

TSaveFormInfo::~TSaveFormInfo()
{
    try {
        SaveInfo();
    } catch (const std::exception &e) {
        DebugTrace(QStringLiteral("TSaveFormInfo.Destroy - %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        DebugTrace(QStringLiteral("TSaveFormInfo.Destroy - unknown exception"));
    }
}

bool TSaveFormInfo::Free(TSaveFormInfo *&AInfo)
{
    TSaveFormInfo *info = std::exchange(AInfo, nullptr);
    if (!info)
        return true;
    bool written = false;
    try {
        written = info->SaveInfo();
    } catch (const std::exception &) {
    }
    info->FForm = nullptr; // written once: the destructor has nothing left to write
    delete info;
    return written;
}

TSaveFormInfo::TPlacement TSaveFormInfo::Placement() const
{
    QWidget *form = FForm.data();
    const TUnits units(form);
    TPlacement p;
    p.Monitor = PlacedOuterBounds(form);
    p.Bounds = units.Scaled() ? NativeOuterBounds(form).value_or(units.ToScreen(p.Monitor)) : p.Monitor;
    p.Maximized = (form->windowState() & Qt::WindowMaximized) && WindowManagerMaximizes();
    return p;
}

bool TSaveFormInfo::SaveInfo()
{
    QWidget *form = FForm.data();
    if (!form)
        return true;
    // Closed and hidden since: as it was when it closed.
    const TPlacement p = FClosing && !form->isVisible() ? *FClosing : Placement();
    int width = p.Bounds.width();
    int height = p.Bounds.height();
    if (p.Maximized) {
        // A window manager maximizes to the work area, short of the monitor
        // by its panels; stored so, the window would not come back maximized.
        const TRect m = GetMonitorRect(p.Monitor.x() + p.Monitor.width() / 2, p.Monitor.y() + p.Monitor.height() / 2);
        const QRect monitor = TUnits(form).ToScreen(QRect(m.Left, m.Top, m.Right - m.Left, m.Bottom - m.Top));
        width = qMax(width, monitor.width());
        height = qMax(height, monitor.height());
    }
    // All four in one writing of the file: another program sees the
    // placement whole or not at all.
    return WriteIniIntegers(FileName(), FSection,
                            {{QStringLiteral("Left"), p.Bounds.x()},
                             {QStringLiteral("Top"), p.Bounds.y()},
                             {QStringLiteral("Width"), width},
                             {QStringLiteral("Height"), height}});
}
