// The program's reads, writes and calls carried out on the module's objects.
#include "objectcalls.h"

#include "runobjects.h"

#include <QColor>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <exception>

namespace {

// The message Guarded gives when a member throws something that is not a std::exception, so that
// the program still gets a non-empty error.
const QString KObjectFailed = QStringLiteral("the object failed");

// The storage a call or write needs for one argument.
struct TArgSlot
{
    QVariant Value;
    QObject *Object = nullptr;
    // What the argument vector of a write or call points at: &Object for an object parameter,
    // otherwise Value itself or its storage. A slot must outlive the metacall that reads through
    // Data, which is why Call keeps its slots on its own stack.
    void *Data = nullptr;
};

// Fills ASlot with AValue as a parameter of AType wants it. An object of
// another class than the parameter names passes as none; a value that cannot
// be converted as the type's empty value.
void ArgToQt(const TRunObjects &AObjects, const QVariant &AValue, QMetaType AType, TArgSlot &Slot)
{
    // Only a TObjectRef whose id AObjects resolves becomes an object; a number, a string or a
    // reference to a freed object passes as null.
    if (AType.flags().testFlag(QMetaType::PointerToQObject)) {
        QObject *O = AValue.metaType() == QMetaType::fromType<Protocol::TObjectRef>()
                         ? AObjects.At(AValue.value<Protocol::TObjectRef>().Id)
                         : nullptr;
        // A parameter type with no meta-object skips the class check; otherwise a reference to an
        // object outside that class becomes null.
        if (O && AType.metaObject() && !O->metaObject()->inherits(AType.metaObject()))
            O = nullptr;
        Slot.Object = O;
        Slot.Data = &Slot.Object;
        return;
    }
    Slot.Value = AValue;
    // A value that already has the parameter's type, or any value for a QVariant parameter, goes
    // in unchanged. One that fails to convert goes in as the type's default, e.g. the string "abc"
    // for an int parameter passes as 0.
    if (AType != QMetaType::fromType<QVariant>() && Slot.Value.metaType() != AType && !Slot.Value.convert(AType))
        Slot.Value = QVariant(AType);
    Slot.Data = AType == QMetaType::fromType<QVariant>() ? static_cast<void *>(&Slot.Value) : Slot.Value.data();
}

// A value read from an object, as its plain form.
QVariant Plain(TRunObjects &AObjects, QVariant AValue)
{
    const QMetaType T = AValue.metaType();
    // An object pointer that was read becomes a reference by the id AObjects.Add gives it, which
    // the program later hands back through ArgToQt.
    if (T.flags().testFlag(QMetaType::PointerToQObject)) {
        QObject *O = *static_cast<QObject *const *>(AValue.constData());
        return QVariant::fromValue(Protocol::TObjectRef{AObjects.Add(O)});
    }
    switch (T.id()) {
    case QMetaType::QColor:
        return AValue.value<QColor>().name();
    case QMetaType::QPoint:
    case QMetaType::QPointF: {
        const QPointF P = AValue.toPointF();
        return QVariantMap{{"x", P.x()}, {"y", P.y()}};
    }
    case QMetaType::QSize: {
        const QSize Z = AValue.toSize();
        return QVariantMap{{"Width", Z.width()}, {"Height", Z.height()}};
    }
    case QMetaType::QRect: {
        const QRect Q = AValue.toRect();
        // Right and Bottom are one past the last pixel. QRect(10, 20, 30, 40) gives Right 40 and
        // Bottom 60, where QRect::right() would give 39.
        return QVariantMap{{"Left", Q.left()}, {"Top", Q.top()},
                           {"Right", Q.left() + Q.width()}, {"Bottom", Q.top() + Q.height()}};
    }
    default:
        break;
    }
    // Enum values reach the program as their int value, not as the enum type.
    if (T.flags().testFlag(QMetaType::IsEnumeration))
        AValue.convert(QMetaType::fromType<int>());
    return AValue;
}

// Runs AFn and gives an empty string when it returns normally, or the text of whatever it threw,
// so no exception passes into the caller.
template <typename F>
QString Guarded(F &&AFn)
{
    try {
        AFn();
    } catch (const std::exception &E) {
        return QString::fromUtf8(E.what());
    } catch (...) {
        return KObjectFailed;
    }
    return {};
}

} // namespace

void ObjectCalls::Read(TRunObjects &AObjects, int AId, int AProp, Protocol::TAnswer &AAnswer)
{
    QObject *O = AObjects.At(AId);
    // AObjects.At gives null for an id with no live object; AAnswer is then left as the caller
    // passed it.
    if (!O)
        return;
    AAnswer.Error = Guarded([&] { AAnswer.Value = Plain(AObjects, O->metaObject()->property(AProp).read(O)); });
}

QString ObjectCalls::Write(TRunObjects &AObjects, int AId, int AProp, const QVariant &AValue)
{
    QObject *O = AObjects.At(AId);
    if (!O)
        return {};
    return Guarded([&] {
        const QMetaProperty P = O->metaObject()->property(AProp);
        TArgSlot Slot;
        ArgToQt(AObjects, AValue, P.metaType(), Slot);
        // An object property is written as a QVariant of the property's own pointer type made from
        // Slot.Object, because ArgToQt leaves Slot.Value empty for it.
        P.write(O, P.metaType().flags().testFlag(QMetaType::PointerToQObject) ? QVariant(P.metaType(), &Slot.Object)
                                                                             : Slot.Value);
    });
}

QString ObjectCalls::Call(TRunObjects &AObjects, int AId, int AMethod, const QVariantList &AArgs,
                          Protocol::TAnswer *AAnswer)
{
    QObject *O = AObjects.At(AId);
    if (!O)
        return {};
    return Guarded([&] {
        const QMetaMethod M = O->metaObject()->method(AMethod);
        // Index 0 is the return value and indices 1 to 10 are the arguments. Arguments past the
        // tenth, or past the method's parameter count, are not passed.
        TArgSlot Slots[11];
        void *Argv[11] = {};
        QVariant Ret;
        const QMetaType RT = M.returnMetaType();
        // The return value is only captured when the caller asked for an answer and the method's
        // return type is a real, non-void type.
        const bool Returns = AAnswer && RT.isValid() && RT.id() != QMetaType::Void;
        if (Returns) {
            if (RT == QMetaType::fromType<QVariant>()) {
                Argv[0] = &Ret;
            } else {
                Ret = QVariant(RT);
                Argv[0] = Ret.data();
            }
        }
        for (qsizetype I = 0; I < AArgs.size() && I < 10 && I < M.parameterCount(); ++I) {
            ArgToQt(AObjects, AArgs[I], M.parameterMetaType(int(I)), Slots[I + 1]);
            Argv[I + 1] = Slots[I + 1].Data;
        }
        // Invokes the method at once on this thread, with the argument vector built above.
        QMetaObject::metacall(O, QMetaObject::InvokeMetaMethod, AMethod, Argv);
        if (Returns)
            AAnswer->Value = Plain(AObjects, std::move(Ret));
    });
}
