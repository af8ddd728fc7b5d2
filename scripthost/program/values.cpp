// Values between the script and the host.
#include "values.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <optional>

QString ScriptKind(const Protocol::TType &AType)
{
    if (AType.Object)
        return QLatin1Char('o') + AType.Class;
    // Object parameters give "o" followed by the class name, so a parameter of class Led gives
    // "oLed". Any type that IsNumberType accepts gives "n" before the switch is reached. The rest
    // give one letter, with "v" for anything else. The prelude converts a call's arguments by
    // these letters.
    const QMetaType T(AType.MetaType);
    if (Protocol::IsNumberType(T))
        return QStringLiteral("n");
    switch (AType.MetaType) {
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

struct TWholeRange
{
    // Both bounds are inclusive.
    double Min;
    double Max;
};

// The numbers a member of AType takes whole; none for a type that is not an integer.
std::optional<TWholeRange> WholeRange(QMetaType AType)
{
    // Int, Long and LongLong all share ±KWholeLimit, and the unsigned ones share 0 to KWholeLimit,
    // whatever the type's width.
    constexpr double L = KWholeLimit;
    switch (AType.id()) {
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
    // An empty result means no fault. For example, 300 for UChar gets the range {0, 255}, fails
    // 300 <= 255, and gives "<AWhat> takes a whole number from 0 to 255, not 300".
    const std::optional<TWholeRange> R = WholeRange(AType);
    // A fraction within the range converts as it always has; NaN fails both tests.
    if (!R || (ANumber >= R->Min && ANumber <= R->Max))
        return {};
    return AWhat + QStringLiteral(" takes a whole number from %1 to %2, not ").arg(R->Min, 0, 'f', 0).arg(R->Max, 0, 'f', 0)
           + QJSValue(ANumber).toString();
}

QString WholeFieldsFault(const QJSValue &AValue, QMetaType AType, const QString &AWhat)
{
    // Only a map parameter given a script object is checked. Each number field is held to the int
    // range and named AWhat.field. Other fields are skipped, and the first fault wins.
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

namespace {

QVariant PlainOf(const QJSValue &AValue, const QJSValue &AIdOf, int ADepth, QString &AFault)
{
    if (AValue.isUndefined())
        return {};
    if (AValue.isNull())
        return QVariant::fromValue(nullptr);
    if (AValue.isBool())
        return AValue.toBool();
    if (AValue.isNumber())
        return AValue.toNumber();
    if (AValue.isString())
        return AValue.toString();
    // This test comes after the primitives, so a number or text is accepted at any depth. Only an
    // object nested deeper than KMaxDepth faults.
    if (ADepth > Protocol::KMaxDepth) {
        AFault = QStringLiteral("a value nested less deep than this one");
        return {};
    }
    if (!AValue.isObject() || AValue.isCallable()) {
        // A symbol, a function: nothing a member of the module could hold.
        AFault = QStringLiteral("a number, a text or true/false, not ")
                 + (AValue.isCallable() ? QStringLiteral("a function") : QStringLiteral("a symbol"));
        return {};
    }
    // A wrapper, which AIdOf maps to an id of 0 or more, is not walked into.
    if (const int Id = AIdOf.call({AValue}).toInt(); Id >= 0)
        return AValue.toString(); // an object where a plain value is wanted: its name, as ever
    // A Date becomes its time value as a number.
    if (AValue.isDate())
        return AValue.toNumber();
    if (AValue.isArray()) {
        QVariantList L;
        // A hole in the array converts as undefined, which is an invalid QVariant.
        const quint32 N = AValue.property(QStringLiteral("length")).toUInt();
        for (quint32 I = 0; I < N && AFault.isEmpty(); ++I)
            L << PlainOf(AValue.property(I), AIdOf, ADepth + 1, AFault);
        return L;
    }
    QVariantMap M;
    // After the first fault, conversion stops. The partial map or list is returned, but
    // ArgFromScript throws it away.
    for (QJSValueIterator It(AValue); It.hasNext() && AFault.isEmpty();) {
        It.next();
        M.insert(It.name(), PlainOf(It.value(), AIdOf, ADepth + 1, AFault));
    }
    return M;
}

} // namespace

QVariant ArgFromScript(const QJSValue &AValue, const Protocol::TType &AType, const QJSValue &AIdOf, QString &AFault)
{
    if (AType.Object) {
        // A value that is not a wrapper gives a null reference and no fault. CheckObject is what
        // rejects a missing object.
        const int Id = AValue.isObject() ? AIdOf.call({AValue}).toInt() : -1;
        return Id >= 0 ? QVariant::fromValue(Protocol::TObjectRef{Id}) : QVariant::fromValue(nullptr);
    }
    QVariant V = PlainOf(AValue, AIdOf, 0, AFault);
    return AFault.isEmpty() ? V : QVariant();
}

QJSValue ValueToScript(QJSEngine *AEngine, const QVariant &AValue)
{
    // An invalid QVariant, as from an undefined value, comes back as undefined.
    if (!AValue.isValid())
        return {};
    return AEngine->toScriptValue(AValue);
}
