// The module's objects as the script sees them: wrappers, reads, writes and
// calls, with the checks that turn a learner's slip into a clear error.
#include "scriptobjects.h"

#include "diagnostics.h"

#include <QJSEngine>
#include <cmath>

using Protocol::TOp;
using Protocol::TOpKind;

namespace {

QString Shown(const QJSValue &AValue)
{
    return AValue.isString() ? QLatin1Char('"') + AValue.toString() + QLatin1Char('"') : AValue.toString();
}

const Protocol::TPropertyInfo *PropertyOf(const Protocol::TClassInfo &AClass, int AIndex)
{
    for (const Protocol::TPropertyInfo &P : AClass.Properties)
        if (P.Index == AIndex)
            return &P;
    return nullptr;
}

} // namespace

QStringList ScriptMethods(const Protocol::TClassInfo &AClass)
{
    QStringList Names;
    for (const Protocol::TMethodInfo &M : AClass.Methods)
        if (!Names.contains(M.Name))
            Names << M.Name;
    return Names;
}

void TScriptObjects::Bind(QJSEngine *AEngine, QJSValue AIdOf, QJSValue AWrap)
{
    FEngine = AEngine;
    FIdOf = std::move(AIdOf);
    FWrapFn = std::move(AWrap);
}

void TScriptObjects::Release()
{
    FIdOf = QJSValue();
    FWrapFn = QJSValue();
    FWrappers.clear();
    FSignatures.clear();
}

QJSValue TScriptObjects::FromPlain(const QVariant &AValue)
{
    if (AValue.metaType() == QMetaType::fromType<Protocol::TObjectRef>()) {
        const int Id = AValue.value<Protocol::TObjectRef>().Id;
        return Id < 0 ? QJSValue(QJSValue::NullValue) : Wrap(Id);
    }
    return ValueToScript(FEngine, AValue);
}

QJSValue TScriptObjects::Result(const Protocol::TAnswer &AAnswer)
{
    if (!AAnswer.Error.isEmpty()) {
        FEngine->throwError(AAnswer.Error);
        return {};
    }
    return FromPlain(AAnswer.Value);
}

bool TScriptObjects::CheckNumber(const QJSValue &AValue, const Protocol::TType &AType, const QString &AWhat)
{
    const QMetaType Type(AType.Object ? 0 : AType.MetaType);
    // A number too large for what the member does with it would be
    // converted or summed beyond an int's range: refuse it by the one rule.
    const QString FieldFault = WholeFieldsFault(AValue, Type, AWhat);
    if (FEngine->hasError())
        return false; // a getter of the program's threw: its error stands
    if (!FieldFault.isEmpty()) {
        FEngine->throwError(QJSValue::RangeError, FieldFault);
        return false;
    }
    if (!Protocol::IsNumberType(Type))
        return true;
    const double N = AValue.toNumber();
    if (FEngine->hasError())
        return false; // the program's own valueOf threw: its error stands, and nothing is written
    // A value that is no number (a misspelt name read as undefined, a text)
    // would arrive as 0 and move things without a word: say so instead.
    if (std::isnan(N)) {
        FEngine->throwError(QJSValue::TypeError, AWhat + QStringLiteral(" takes a number, not ") + Shown(AValue));
        return false;
    }
    if (const QString Fault = WholeNumberFault(N, Type, AWhat); !Fault.isEmpty()) {
        FEngine->throwError(QJSValue::RangeError, Fault);
        return false;
    }
    return true;
}

bool TScriptObjects::CheckObject(const QJSValue &AValue, const Protocol::TType &AType, const QString &AWhat)
{
    // An object of another class, or a value that is no object, would
    // arrive as nothing, and a test such as CheckCollision would say false
    // without a word: say what the member takes instead. null and undefined
    // do pass as nothing.
    if (FEngine->hasError())
        return false;
    if (!AType.Object || AValue.isNull() || AValue.isUndefined())
        return true;
    const int Id = AValue.isObject() ? FIdOf.call({AValue}).toInt() : -1;
    if (Cut())
        return false;
    QString Name;
    const Protocol::TClassInfo *C = Id >= 0 ? S->ClassOf(Id, &Name) : nullptr;
    if (C && (AType.Class.isEmpty() || C->Bases.contains(AType.Class)))
        return true;
    const QString Class = AType.Class.isEmpty() ? QStringLiteral("an object") : AType.Class;
    FEngine->throwError(QJSValue::TypeError, AWhat + QStringLiteral(" takes a ") + Class + QStringLiteral(", not ")
                                                 + (C ? Name : Shown(AValue)));
    return false;
}

bool TScriptObjects::Plain(const QJSValue &AValue, const Protocol::TType &AType, const QString &AWhat, QVariant &AOut)
{
    QString Fault;
    AOut = ArgFromScript(AValue, AType, FIdOf, Fault);
    if (Fault.isEmpty())
        return true;
    if (!FEngine->hasError())
        FEngine->throwError(QJSValue::TypeError, AWhat + QStringLiteral(" takes ") + Fault);
    return false;
}

bool TScriptObjects::Send(const TOp &AOp, const QString &AWhat)
{
    if (FLink.Queue(AOp) != TLink::TQueued::TooLong)
        return true;
    FEngine->throwError(QJSValue::RangeError, AWhat + QStringLiteral(" takes a value shorter than this one"));
    return false;
}

QJSValue TScriptObjects::Get(int AId, int AProp)
{
    QString Name;
    const Protocol::TClassInfo *C = S->ClassOf(AId, &Name);
    const Protocol::TPropertyInfo *P = C ? PropertyOf(*C, AProp) : nullptr;
    if (!P)
        return {};
    if (P->Notifies) {
        // What the program did itself must be carried out before a kept value serves.
        FLink.Poll(!FLink.AllCarried());
        if (QVariant Kept; FLink.AllCarried() && S->Kept.Find(AId, AProp, Kept))
            return FromPlain(Kept);
    }
    TOp Op;
    Op.Kind = TOpKind::Get;
    Op.Obj = AId;
    Op.Member = AProp;
    Protocol::TAnswer A;
    if (!FLink.Request(Op, A))
        return {};
    if (A.Keep && A.Error.isEmpty())
        S->Kept.Put(AId, AProp, A.Value);
    return Result(A);
}

void TScriptObjects::Set(int AId, int AProp, const QJSValue &AValue)
{
    QString Name;
    const Protocol::TClassInfo *C = S->ClassOf(AId, &Name);
    const Protocol::TPropertyInfo *P = C ? PropertyOf(*C, AProp) : nullptr;
    if (!P)
        return;
    const QString What = Name + QLatin1Char('.') + P->Name;
    if (!CheckNumber(AValue, P->Type, What) || Cut())
        return;
    TOp Op;
    Op.Kind = TOpKind::Set;
    Op.Obj = AId;
    Op.Member = AProp;
    // Writes go without waiting, for speed; one that fails stops the run,
    // and is reported with no line: the program has gone on from it.
    if (Plain(AValue, P->Type, What, Op.Value) && !Cut())
        Send(Op, What);
}

int TScriptObjects::MethodFor(const Protocol::TClassInfo &AClass, const QString &AName, int AArgc)
{
    const QString Key = QString::number(quintptr(&AClass)) + QLatin1Char('/') + AName + QLatin1Char('/')
                        + QString::number(AArgc);
    if (auto It = FMethodCache.constFind(Key); It != FMethodCache.cend())
        return *It;
    // Exact argument count first; then the shortest that takes them all (the
    // rest get empty values); then the longest that takes fewer.
    int Exact = -1, Longer = -1, Shorter = -1;
    const auto &Ms = AClass.Methods;
    // Most derived first, as C++ would find it.
    for (qsizetype I = Ms.size() - 1; I >= 0; --I) {
        if (Ms[I].Name != AName)
            continue;
        const int C = int(Ms[I].Params.size());
        if (C == AArgc && Exact < 0)
            Exact = int(I);
        else if (C > AArgc && (Longer < 0 || C < Ms[Longer].Params.size()))
            Longer = int(I);
        else if (C < AArgc && (Shorter < 0 || C > Ms[Shorter].Params.size()))
            Shorter = int(I);
    }
    const int Found = Exact >= 0 ? Exact : Longer >= 0 ? Longer : Shorter;
    FMethodCache.insert(Key, Found);
    return Found;
}

QJSValue TScriptObjects::Call(int AId, const QString &AName, const QJSValue &AArgs)
{
    QString ObjName;
    const Protocol::TClassInfo *C = S->ClassOf(AId, &ObjName);
    if (!C)
        return {};
    const int Argc = std::min(AArgs.property("length").toInt(), 10);
    const int Found = MethodFor(*C, AName, Argc);
    if (Found < 0) {
        FEngine->throwError(QJSValue::TypeError, ObjName + QLatin1Char('.') + AName + QStringLiteral(" is not a function"));
        return {};
    }
    // A copy: answers may describe more classes meanwhile.
    const Protocol::TMethodInfo M = C->Methods[Found];
    const QString Shown = S->FunctionHosts.contains(AId) ? AName + QStringLiteral("()") : ObjName + QLatin1Char('.') + AName;
    for (int I = 0; I < M.Params.size() && I < Argc; ++I)
        if (!CheckNumber(AArgs.property(quint32(I)), M.Params[I], Shown) || Cut()
            || !CheckObject(AArgs.property(quint32(I)), M.Params[I], Shown))
            return {};
    TOp Op;
    Op.Kind = TOpKind::Call;
    Op.Obj = AId;
    Op.Member = M.Index;
    for (int I = 0; I < M.Params.size(); ++I) {
        QVariant A;
        if (I < Argc && !Plain(AArgs.property(quint32(I)), M.Params[I], Shown, A))
            return {};
        Op.Args << A;
        if (Cut())
            return {};
    }
    // A call that returns nothing goes without waiting, as a write does:
    // the calls and reads after it come after it at the host. One that
    // fails stops the run and is reported on the line that made it.
    if (!M.Returns()) {
        Op.Line = CurrentLine(FEngine);
        Send(Op, Shown);
        return {};
    }
    Protocol::TAnswer A;
    return FLink.Request(Op, A) ? Result(A) : QJSValue();
}

QJSValue TScriptObjects::Signatures(const Protocol::TClassInfo &AClass, const QStringList &ANames)
{
    QJSValue All = FEngine->newArray(uint(ANames.size()));
    for (int N = 0; N < ANames.size(); ++N) {
        int Most = 0;
        for (const Protocol::TMethodInfo &M : AClass.Methods)
            if (M.Name == ANames[N])
                Most = std::max(Most, int(M.Params.size()));
        Most = std::min(Most, 10); // Call takes no more
        QJSValue ByCount = FEngine->newArray(uint(Most + 1));
        for (int C = 0; C <= Most; ++C) {
            const int Found = MethodFor(AClass, ANames[N], C);
            const QList<Protocol::TType> Params = Found >= 0 ? AClass.Methods[Found].Params : QList<Protocol::TType>();
            QJSValue Kinds = FEngine->newArray(uint(Params.size()));
            for (int P = 0; P < Params.size(); ++P)
                Kinds.setProperty(quint32(P), ScriptKind(Params[P]));
            ByCount.setProperty(quint32(C), Kinds);
        }
        All.setProperty(quint32(N), ByCount);
    }
    return All;
}

QJSValue TScriptObjects::Wrap(int AId)
{
    if (auto It = FWrappers.constFind(AId); It != FWrappers.cend())
        return *It;
    QString Name;
    const Protocol::TClassInfo *C = S->ClassOf(AId, &Name);
    if (!C)
        return QJSValue(QJSValue::NullValue);
    QStringList Props, Methods, Kinds;
    QList<int> Indexes;
    QList<bool> Writable;
    for (const Protocol::TPropertyInfo &P : C->Properties) {
        Props << P.Name;
        Indexes << P.Index;
        Writable << P.Writable;
        Kinds << ScriptKind(P.Type);
    }
    for (const QString &MN : ScriptMethods(*C))
        if (!Props.contains(MN))
            Methods << MN;
    QJSValue P = FEngine->newArray(uint(Props.size())), X = FEngine->newArray(uint(Props.size())),
             W = FEngine->newArray(uint(Props.size())), K = FEngine->newArray(uint(Props.size())),
             Ms = FEngine->newArray(uint(Methods.size()));
    for (int I = 0; I < Props.size(); ++I) {
        P.setProperty(quint32(I), Props[I]);
        X.setProperty(quint32(I), Indexes[I]);
        W.setProperty(quint32(I), bool(Writable[I]));
        K.setProperty(quint32(I), Kinds[I]);
    }
    for (int I = 0; I < Methods.size(); ++I)
        Ms.setProperty(quint32(I), Methods[I]);
    auto Sig = FSignatures.constFind(C);
    if (Sig == FSignatures.cend())
        Sig = FSignatures.insert(C, Signatures(*C, Methods));
    QJSValue Wrapper = FWrapFn.call({AId, Name, P, X, W, K, Ms, *Sig});
    FWrappers.insert(AId, Wrapper);
    return Wrapper;
}
