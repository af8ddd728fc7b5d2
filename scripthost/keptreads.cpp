// The host's side of the kept reads.
#include "keptreads.h"

#include <QMetaMethod>
#include <QMetaProperty>

bool TKeptWatch::Keep(QObject *AObject, int AId, const QMetaProperty &AProp)
{
    if (!AProp.hasNotifySignal())
        return false;
    const QPair<QObject *, int> Signal(AObject, AProp.notifySignalIndex());
    if (!FConnected.contains(Signal)) {
        static const QMetaMethod Slot = staticMetaObject.method(staticMetaObject.indexOfSlot("Changed()"));
        if (!connect(AObject, AProp.notifySignal(), this, Slot))
            return false;
        if (!FIds.contains(AObject))
            connect(AObject, &QObject::destroyed, this, [this, AObject] {
                // A freed object reads as gone: nothing of it may be served any more.
                const int Id = FIds.take(AObject);
                FConnected.removeIf([AObject](const QPair<QObject *, int> &C) { return C.first == AObject; });
                FForget(Id);
            });
        FConnected.insert(Signal);
        FIds.insert(AObject, AId);
    }
    return true;
}

void TKeptWatch::Changed()
{
    const auto It = FIds.constFind(sender());
    if (It != FIds.cend())
        FForget(*It);
}
