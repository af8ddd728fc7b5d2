/*
 * Keeps a window's outer size, frame included, at or above FOuter by setting Qt's client-area
 * minimum to FOuter less the frame margins. An event filter on the window recomputes this on show,
 * move, resize and frame-extent changes. Until the frame is known, FOuter itself stands as the
 * client minimum.
 */
#include "outerminimum.h"

#include "windowframe.h"

#include <QEvent>
#include <QWidget>

TOuterMinimum::TOuterMinimum(QWidget *AForm, QSize AOuter)
    : QObject(AForm), FOuter(AOuter)
{
    // Applies until FinishedFrameMargins reports margins, so the window is never smaller than the
    // outer size.
    AForm->setMinimumSize(AOuter);
    Apply(AForm);
    FrameExtentsChangedEvent();
    AForm->installEventFilter(this);
}

bool TOuterMinimum::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const QEvent::Type T = AEvent->type();
    if (T == QEvent::Show || T == QEvent::Move || T == QEvent::Resize || T == FrameExtentsChangedEvent())
        Apply(static_cast<QWidget *>(AWatched));
    // Returning false lets the window handle every event as usual.
    return false;
}

void TOuterMinimum::Apply(QWidget *AForm)
{
    const std::optional<QMargins> margins = FinishedFrameMargins(AForm);
    if (!margins)
        return;
    // With outer 800x600 and margins 1, 30, 1, 1 (left, top, right, bottom), the client minimum is
    // 798x569; qMax keeps it from going below zero.
    const QSize client(qMax(0, FOuter.width() - margins->left() - margins->right()),
                       qMax(0, FOuter.height() - margins->top() - margins->bottom()));
    // Setting the minimum only when it differs avoids redoing it on each move and resize this
    // filter sees.
    if (AForm->minimumSize() != client)
        AForm->setMinimumSize(client);
}
