#pragma once

#include "foundation_export.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWindow>
#include <optional>

class QWidget;

// Remembers a form's outer Left, Top, Width and Height in "FormInfo.ini" in
// the program folder, in a section named after the form's class. Made by the
// form on its first show, as the form's child: it reads and applies the
// stored placement at once, and writes the form's bounds when it is freed,
// which the form does in its destructor while it still has its final bounds.
class FOUNDATION_EXPORT TSaveFormInfo : public QObject
{
    Q_OBJECT

public:
    // The four integers are the defaults of the keys that are missing; a
    // stored width or height of 0 (or below) counts as missing. A stored size
    // that covers its monitor maximizes the form on that monitor; stored
    // bounds on no monitor leave the form where and as it was. The size is
    // held within the form's own limits (its minimum size, set before, as an
    // outer size); sizes beyond 32767 are cut to it, and bounds that do not
    // show enough of the window on a monitor to drag it by its title bar are
    // brought wholly onto the monitor nearest them, so that a hostile or
    // stale file still gives a window that can be used.
    // Made before the form's native window exists, so that it opens there.
    TSaveFormInfo(QWidget *AOwner, int ALeft, int ATop, int AWidth, int AHeight);
    ~TSaveFormInfo() override;

    // Writes the form's current outer bounds where the window system has
    // them (as they were when it closed, for a form hidden since), a form
    // that the window manager maximized at least as large as its monitor, in
    // one writing of the file; nothing when it has no form. False when the
    // file could not be written (a folder that takes no file, a full disk).
    bool SaveInfo();

    // Frees AInfo and sets it to nullptr, writing the placement as freeing
    // always does; false when that write failed. For an owner that reports
    // the failure, which the destructor cannot.
    static bool Free(TSaveFormInfo *&AInfo);

    // GetExecPath() + "FormInfo.ini", or the file a test put in its place.
    static QString FileName();

    // For tests only: the section (the form's class name as it was when this
    // was made), and another file in place of "FormInfo.ini"; an empty name
    // restores it. SetFileName returns the name it replaces.
    QString Section() const { return FSection; }
    static QString SetFileName(const QString &AFileName);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // Once the window manager has finished the frame: the outer bounds
    // applied as client bounds made exact, unless the window is maximized.
    void CorrectToFrame();
    // Puts the frame at FScreenBounds, in the screen's pixels, once.
    void PlaceExactly();
    class TUnits;

    // What is written: the outer bounds as the window system has them, and
    // whether the window manager has really maximized it.
    struct TPlacement
    {
        QRect Bounds;  // in the screen's pixels
        QRect Monitor; // the same in Qt's units, to find its monitor
        bool Maximized = false;
    };
    TPlacement Placement() const;

    QPointer<QWidget> FForm;
    // Taken when the form closes, while it is still mapped.
    std::optional<TPlacement> FClosing;
    QString FSection;
    // The outer bounds applied before the window had a frame; set again once
    // the frame is finished, so that the window does not grow by its frame at
    // every start, and stands where it was even when its first mapping put
    // it elsewhere.
    QRect FPendingBounds;
    QPointer<QWindow> FExposeWatch;
    // The stored bounds in the screen's pixels when Qt scales and the rules
    // kept them, to be applied exactly once the frame is finished.
    QRect FScreenBounds;
};
