#pragma once

#include "foundation_export.h"

#include <QObject>
#include <QSize>

class QWidget;

// Holds a window's minimum outer size, frame included. Qt's minimum is on
// the client area, so it follows the frame once the window manager has
// finished it; until then the outer minimum stands for the client's. Made
// before the window's placement memory, so that the stored size is held to
// it from the start.
class FOUNDATION_EXPORT TOuterMinimum : public QObject
{
public:
    TOuterMinimum(QWidget *AForm, QSize AOuter);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void Apply(QWidget *AForm);

    QSize FOuter;
};
