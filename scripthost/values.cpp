// Values between the script and Qt.
#include "values.h"

#include <QColor>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

// True only for pointers to QObject-derived classes; ArgFromScript, ArgToQt and ResultFromQt all
// use it to decide that a value travels as an object id rather than as a QVariant.
bool IsObjectPointer(QMetaType AType)
{
    return AType.flags().testFlag(QMetaType::PointerToQObject);
}

// Bool and QString are left out, so CheckNumber lets true or a text through to such members
// unchecked.
bool IsNumberType(QMetaType AType)
{
    switch (AType.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString ScriptKind(QMetaType AType)
{
    // Checked first, so an object pointer is never read as "n" or "v"; a pointer type with no
    // meta-object gives a bare "o".
    if (IsObjectPointer(AType))
        return QLatin1Char('o') + (AType.metaObject() ? QString::fromLatin1(AType.metaObject()->className()) : QString());
    if (IsNumberType(AType))
        return QStringLiteral("n");
    switch (AType.id()) {
    case QMetaType::QString:
        return QStringLiteral("s");
    case QMetaType::Bool:
        return QStringLiteral("b");
    case QMetaType::QVariantMap:
        return QStringLiteral("m");
    default:
        return QStringLiteral("v");
    }
}

namespace {

// Inclusive bounds, held as doubles so that a script's number is compared without any conversion.
struct TWholeRange
{
    double Min;
    double Max;
};

// The numbers a member of AType takes whole; none for a type that is not an integer.
std::optional<TWholeRange> WholeRange(QMetaType AType)
{
    constexpr double L = KWholeLimit;
    switch (AType.id()) {
    // The 32- and 64-bit types are all held to KWholeLimit rather than their own range; only the
    // narrower ones use theirs.
    case QMetaType::Int: case QMetaType::Long: case QMetaType::LongLong:
        return TWholeRange{-L, L};
    case QMetaType::UInt: case QMetaType::ULong: case QMetaType::ULongLong:
        return TWholeRange{0, L};
    case QMetaType::Short:
        return TWholeRange{-32768, 32767};
    case QMetaType::UShort:
        return TWholeRange{0, 65535};
    case QMetaType::Char: case QMetaType::SChar:
        return TWholeRange{-128, 127};
    case QMetaType::UChar:
        return TWholeRange{0, 255};
    default:
        return std::nullopt;
    }
}

} // namespace

QString WholeNumberFault(double ANumber, QMetaType AType, const QString &AWhat)
{
    const std::optional<TWholeRange> R = WholeRange(AType);
    // A fraction within the range converts as it always has; NaN fails both tests.
    if (!R || (ANumber >= R->Min && ANumber <= R->Max))
        return {};
    // For a short given 40000 this reads "AWhat takes a whole number from -32768 to 32767, not
    // 40000"; the bounds print with no decimals and the number as the script would show it.
    return AWhat + QStringLiteral(" takes a whole number from %1 to %2, not ").arg(R->Min, 0, 'f', 0).arg(R->Max, 0, 'f', 0)
           + QJSValue(ANumber).toString();
}

QString WholeFieldsFault(const QJSValue &AValue, QMetaType AType, const QString &AWhat)
{
    // Only number fields are checked, each against int's range; text or nested fields pass, and
    // the first fault found in iteration order is the one returned.
    if (AType != QMetaType::fromType<QVariantMap>() || !AValue.isObject())
        return {};
    for (QJSValueIterator It(AValue); It.hasNext();) {
        It.next();
        if (const QJSValue V = It.value(); V.isNumber())
            if (QString F = WholeNumberFault(V.toNumber(), QMetaType::fromType<int>(), AWhat + QLatin1Char('.') + It.name());
                !F.isEmpty())
                return F;
    }
    return {};
}

TScriptArg ArgFromScript(const QJSValue &AValue, QMetaType AType, const QJSValue &AIdOf)
{
    TScriptArg A;
    A.Type = AType;
    if (IsObjectPointer(AType)) {
        A.IsObject = true;
        // A value that is no object, or a wrapper that AIdOf does not know, ends as an id below
        // zero, which ArgToQt turns into a null object.
        A.ObjectId = AValue.isObject() ? AIdOf.call({AValue}).toInt() : -1;
        return A;
    }
    // Value stays invalid, so no value of this engine is carried to the UI thread.
    if (AType == QMetaType::fromType<QJSValue>()) // values of this engine stay here
        return A;
    // Only toVariant happens here; conversion to AType waits for ArgToQt on the UI thread.
    A.Value = AValue.toVariant();
    return A;
}

TScriptArg MissingArg(QMetaType AType)
{
    return {AType, {}, -1, IsObjectPointer(AType)};
}

void ArgToQt(TRunState &S, const TScriptArg &AArg, TArgSlot &Slot)
{
    if (AArg.IsObject) {
        // An id that no longer names an object gives null here.
        QObject *O = S.ObjectAt(AArg.ObjectId);
        // Only an object of the class that the parameter names is passed.
        if (O && AArg.Type.metaObject() && !O->metaObject()->inherits(AArg.Type.metaObject()))
            O = nullptr;
        Slot.Object = O;
        // Data points at the pointer held in Slot, so Slot must outlive the metacall or write that
        // uses it.
        Slot.Data = &Slot.Object;
        return;
    }
    Slot.Value = AArg.Value;
    // A QVariant parameter takes the value as it came; any other type is converted only when its
    // type differs.
    if (AArg.Type != QMetaType::fromType<QVariant>() && Slot.Value.metaType() != AArg.Type
        && !Slot.Value.convert(AArg.Type))
        Slot.Value = QVariant(AArg.Type); // what cannot be converted arrives as the type's empty value
    Slot.Data = AArg.Type == QMetaType::fromType<QVariant>() ? static_cast<void *>(&Slot.Value) : Slot.Value.data();
}

QVariant PropertyValue(TRunState &S, const TScriptArg &AArg, TArgSlot &Slot)
{
    ArgToQt(S, AArg, Slot);
    // An object is written as a QVariant of the property's own pointer type, built from the
    // pointer that ArgToQt checked.
    return AArg.IsObject ? QVariant(AArg.Type, &Slot.Object) : Slot.Value;
}

void ResultFromQt(TRunState &S, QVariant AValue, TUiResult &R)
{
    const QMetaType T = AValue.metaType();
    if (IsObjectPointer(T)) {
        QObject *O = *static_cast<QObject *const *>(AValue.constData());
        R.IsObject = true;
        // Only the object's id in the run crosses back to the worker, where Result wraps it.
        R.ObjectId = S.AddObject(O);
        return;
    }
    switch (T.id()) {
    case QMetaType::QColor:
        R.Value = AValue.value<QColor>().name();
        return;
    case QMetaType::QPoint:
    case QMetaType::QPointF: {
        const QPointF P = AValue.toPointF();
        R.Value = QVariantMap{{"x", P.x()}, {"y", P.y()}};
        return;
    }
    case QMetaType::QSize: {
        const QSize Z = AValue.toSize();
        R.Value = QVariantMap{{"Width", Z.width()}, {"Height", Z.height()}};
        return;
    }
    case QMetaType::QRect: {
        const QRect Q = AValue.toRect();
        // Right and Bottom are one past QRect's own: Left 10 and width 5 give Right 15, where
        // QRect::right() gives 14.
        R.Value = QVariantMap{{"Left", Q.left()}, {"Top", Q.top()},
                              {"Right", Q.left() + Q.width()}, {"Bottom", Q.top() + Q.height()}};
        return;
    }
    default:
        break;
    }
    // An enumeration reaches the script as its int value, not as a name.
    if (T.flags().testFlag(QMetaType::IsEnumeration))
        AValue.convert(QMetaType::fromType<int>());
    R.Value = std::move(AValue);
}

QJSValue ValueToScript(QJSEngine *AEngine, const QVariant &AValue)
{
    // An empty QVariant, such as an argument left out, becomes undefined.
    if (!AValue.isValid())
        return {};
    return AEngine->toScriptValue(AValue);
}
