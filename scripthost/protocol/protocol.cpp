// The messages between the two ends of a run: their encoding, and the host's
// checks of what the program sends.
#include "protocol.h"

#include <cstring>

namespace Protocol {

// Every integer and floating type counts as a number; TWriter::Value sends each one as a double.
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

namespace {

// The leading byte of each encoded value; TReader::Value refuses any other byte.
enum class TTag : quint8 { Undefined = 0, Null = 1, False = 2, True = 3, Number = 4, Text = 5, List = 6, Map = 7, Object = 8 };

// Looks through lists and maps at any depth, so an object id hidden inside a list still counts.
bool HoldsObject(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<TObjectRef>())
        return true;
    if (V.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &E : *static_cast<const QVariantList *>(V.constData()))
            if (HoldsObject(E))
                return true;
    } else if (V.metaType() == QMetaType::fromType<QVariantMap>()) {
        for (const QVariant &E : *static_cast<const QVariantMap *>(V.constData()))
            if (HoldsObject(E))
                return true;
    }
    return false;
}

// Whether AValue may go to a member of type AType.
bool Fits(const QVariant &AValue, const TType &AType, const TSchema &ASchema)
{
    // A member that is not of an object type takes no object id anywhere in its value. A member of
    // an object type takes undefined, null, or the id of an object the schema knows.
    if (!AType.Object)
        return !HoldsObject(AValue);
    if (!AValue.isValid() || AValue.metaType() == QMetaType::fromType<std::nullptr_t>())
        return true;
    if (AValue.metaType() != QMetaType::fromType<TObjectRef>())
        return false;
    const qint32 Id = AValue.value<TObjectRef>().Id;
    // A negative class entry in ObjectClass marks an id with no object, and it is refused like an
    // id out of range.
    return Id >= 0 && size_t(Id) < ASchema.ObjectClass.size() && ASchema.ObjectClass[size_t(Id)] >= 0;
}

const TClassInfo *ClassOf(const TSchema &ASchema, qint32 AId)
{
    // Both the object id and its class index are bounds-checked, so a forged id yields null rather
    // than an access outside either table.
    if (AId < 0 || size_t(AId) >= ASchema.ObjectClass.size())
        return nullptr;
    const qint32 C = ASchema.ObjectClass[size_t(AId)];
    return C >= 0 && C < ASchema.Classes.size() ? &ASchema.Classes[C] : nullptr;
}

} // namespace

// ---- TWriter -------------------------------------------------------------------

void TWriter::U32(quint32 V)
{
    // Little-endian whatever the machine: 0x01020304 is written as the bytes 04 03 02 01.
    const char B[4] = {char(V), char(V >> 8), char(V >> 16), char(V >> 24)};
    Data.append(B, 4);
}

void TWriter::U64(quint64 V)
{
    U32(quint32(V));
    U32(quint32(V >> 32));
}

void TWriter::F64(double V)
{
    quint64 Bits;
    std::memcpy(&Bits, &V, 8);
    U64(Bits);
}

// The count is in UTF-16 code units, not bytes, so "hi" is written as the count 2 followed by 4
// bytes.
void TWriter::Text(const QString &V)
{
    U32(quint32(V.size()));
    // UTF-16 in the machine's order: both ends are on one machine.
    Data.append(reinterpret_cast<const char *>(V.utf16()), V.size() * 2);
}

bool TWriter::Value(const QVariant &V, int ADepth)
{
    // Past KMaxDepth a nested value is written as undefined and false is returned. Callers combine
    // results with &=, so one such value makes the whole message report false while still staying
    // well-formed.
    if (ADepth > KMaxDepth) {
        U8(quint8(TTag::Undefined));
        return false;
    }
    const int Id = V.metaType().id();
    if (!V.isValid()) {
        U8(quint8(TTag::Undefined));
    } else if (Id == QMetaType::Nullptr) {
        U8(quint8(TTag::Null));
    } else if (Id == QMetaType::Bool) {
        U8(quint8(V.toBool() ? TTag::True : TTag::False));
    } else if (IsNumberType(V.metaType())) {
        U8(quint8(TTag::Number));
        F64(V.toDouble());
    } else if (Id == QMetaType::QString) {
        U8(quint8(TTag::Text));
        Text(*static_cast<const QString *>(V.constData()));
    } else if (V.metaType() == QMetaType::fromType<TObjectRef>()) {
        U8(quint8(TTag::Object));
        I32(V.value<TObjectRef>().Id);
    } else if (Id == QMetaType::QVariantMap || Id == QMetaType::QVariantHash) {
        // A QVariantHash is converted to a QVariantMap, so its keys go out in sorted order.
        const QVariantMap M = V.toMap();
        U8(quint8(TTag::Map));
        U32(quint32(M.size()));
        bool Ok = true;
        for (auto It = M.cbegin(); It != M.cend(); ++It) {
            Text(It.key());
            Ok &= Value(It.value(), ADepth + 1);
        }
        return Ok;
    } else if (Id == QMetaType::QVariantList || Id == QMetaType::QStringList) {
        const QVariantList L = V.toList();
        U8(quint8(TTag::List));
        U32(quint32(L.size()));
        bool Ok = true;
        for (const QVariant &E : L)
            Ok &= Value(E, ADepth + 1);
        return Ok;
    } else if (V.canConvert<QString>()) {
        U8(quint8(TTag::Text));
        Text(V.toString());
    } else {
        U8(quint8(TTag::Undefined));
        return false;
    }
    return true;
}

void TWriter::Type(const TType &T)
{
    I32(T.MetaType);
    U8(T.Object);
    Text(T.Class);
}

void TWriter::Class(const TClassInfo &C)
{
    Text(C.Name);
    U32(quint32(C.Bases.size()));
    for (const QString &B : C.Bases)
        Text(B);
    U32(quint32(C.Properties.size()));
    for (const TPropertyInfo &P : C.Properties) {
        Text(P.Name);
        I32(P.Index);
        Type(P.Type);
        U8(P.Writable);
        U8(P.Notifies);
    }
    U32(quint32(C.Methods.size()));
    for (const TMethodInfo &M : C.Methods) {
        Text(M.Name);
        I32(M.Index);
        U32(quint32(M.Params.size()));
        for (const TType &T : M.Params)
            Type(T);
        Type(M.Result);
    }
}

void TWriter::Object(const TObjectInfo &O)
{
    I32(O.Id);
    I32(O.Class);
    Text(O.Name);
}

// ---- TReader -------------------------------------------------------------------

bool TReader::Take(void *AOut, size_t ASize)
{
    // Once a read falls short, FOk stays false and every later read yields zeros. Callers
    // therefore check Ok() after a run of reads, not after each one.
    if (!FOk || size_t(End - P) < ASize) {
        FOk = false;
        std::memset(AOut, 0, ASize);
        return false;
    }
    std::memcpy(AOut, P, ASize);
    P += ASize;
    return true;
}

quint8 TReader::U8()
{
    quint8 V;
    Take(&V, 1);
    return V;
}

quint32 TReader::U32()
{
    unsigned char B[4];
    Take(B, 4);
    return quint32(B[0]) | quint32(B[1]) << 8 | quint32(B[2]) << 16 | quint32(B[3]) << 24;
}

quint64 TReader::U64()
{
    // Lo is read in its own statement because the two operands of | may be evaluated in either
    // order, and the low half must come first.
    const quint64 Lo = U32();
    return Lo | quint64(U32()) << 32;
}

double TReader::F64()
{
    const quint64 Bits = U64();
    double V;
    std::memcpy(&V, &Bits, 8);
    return V;
}

// Refuses a count larger than the remaining bytes could hold at AMinSize each: with 10 bytes left
// and AMinSize 5, more than 2 fails. This keeps a forged count from driving a reserve or a long
// loop.
quint32 TReader::Count(size_t AMinSize)
{
    const quint32 N = U32();
    if (FOk && AMinSize > 0 && N > size_t(End - P) / AMinSize)
        FOk = false;
    return FOk ? N : 0;
}

QString TReader::Text()
{
    const quint32 N = Count(2);
    if (!FOk)
        return {};
    // The string is sized to N code units and filled straight from the buffer; it is dropped if
    // the bytes ran short.
    QString S(qsizetype(N), Qt::Uninitialized);
    Take(S.data(), size_t(N) * 2);
    return FOk ? S : QString();
}

QVariant TReader::Value(int ADepth)
{
    if (ADepth > KMaxDepth) {
        FOk = false;
        return {};
    }
    switch (TTag(U8())) {
    case TTag::Undefined:
        return {};
    case TTag::Null:
        return QVariant::fromValue(nullptr);
    case TTag::False:
        return false;
    case TTag::True:
        return true;
    case TTag::Number:
        return F64();
    case TTag::Text:
        return Text();
    case TTag::List: {
        // Each element takes at least its tag byte, hence the minimum of 1; each map entry takes
        // at least a 4-byte key length plus a tag, hence 5.
        const quint32 N = Count(1);
        QVariantList L;
        L.reserve(qsizetype(N));
        for (quint32 I = 0; I < N && FOk; ++I)
            L << Value(ADepth + 1);
        return L;
    }
    case TTag::Map: {
        const quint32 N = Count(5);
        QVariantMap M;
        for (quint32 I = 0; I < N && FOk; ++I) {
            const QString K = Text();
            M.insert(K, Value(ADepth + 1));
        }
        return M;
    }
    case TTag::Object:
        return QVariant::fromValue(TObjectRef{I32()});
    }
    FOk = false;
    return {};
}

TType TReader::Type()
{
    TType T;
    T.MetaType = I32();
    T.Object = U8() != 0;
    T.Class = Text();
    return T;
}

TClassInfo TReader::Class()
{
    TClassInfo C;
    C.Name = Text();
    // Minimum sizes follow the encoding in TWriter::Class. A base is at least a 4-byte text count.
    // A property is at least 19 bytes: 4 for its name, 4 for its index, 9 for its type and 2
    // flags. A method is at least 21 bytes: 4 for its name, 4 for its index, 4 for its parameter
    // count and 9 for its result type.
    for (quint32 I = 0, N = Count(4); I < N && Ok(); ++I)
        C.Bases << Text();
    for (quint32 I = 0, N = Count(19); I < N && Ok(); ++I) {
        TPropertyInfo P;
        P.Name = Text();
        P.Index = I32();
        P.Type = Type();
        P.Writable = U8() != 0;
        P.Notifies = U8() != 0;
        C.Properties << P;
    }
    for (quint32 I = 0, N = Count(21); I < N && Ok(); ++I) {
        TMethodInfo M;
        M.Name = Text();
        M.Index = I32();
        for (quint32 J = 0, K = Count(9); J < K && Ok(); ++J)
            M.Params << Type();
        M.Result = Type();
        C.Methods << M;
    }
    return C;
}

TObjectInfo TReader::Object()
{
    TObjectInfo O;
    O.Id = I32();
    O.Class = I32();
    O.Name = Text();
    return O;
}

// ---- messages ------------------------------------------------------------------

qint64 MemoryLimit()
{
    bool Ok = false;
    const qint64 Mb = qEnvironmentVariable("KB_SCRIPT_MEMORY_LIMIT_MB").toLongLong(&Ok);
    // The default is 1024 MB, that is 1073741824 bytes. The bound below 2^40 MB keeps the product
    // under 2^60 bytes, clear of qint64 overflow.
    return (Ok && Mb > 0 && Mb < (qint64(1) << 40) ? Mb : 1024) * 1024 * 1024;
}

// A frame is a 4-byte little-endian length followed by the message, the length excluding its own 4
// bytes.
QByteArray Frame(const TWriter &AMessage)
{
    TWriter F;
    F.U32(quint32(AMessage.Data.size()));
    return F.Data + AMessage.Data;
}

void WriteSetUp(TWriter &W, const TSetUp &S)
{
    W.U8(quint8(THostMessage::SetUp));
    W.U32(quint32(S.Classes.size()));
    for (const TClassInfo &C : S.Classes)
        W.Class(C);
    W.U32(quint32(S.Objects.size()));
    for (const TObjectInfo &O : S.Objects)
        W.Object(O);
    W.U32(quint32(S.Named.size()));
    for (const auto &[Name, Id] : S.Named) {
        W.Text(Name);
        W.I32(Id);
    }
    W.U32(quint32(S.FunctionHosts.size()));
    for (qint32 Id : S.FunctionHosts)
        W.I32(Id);
    W.Text(S.Code);
    W.U8(S.Keys);
    W.U64(quint64(S.MemoryLimit));
}

bool ReadSetUp(TReader &R, TSetUp &S)
{
    // The message-kind byte that WriteSetUp puts first is not read here. A class is at least 16
    // bytes (a name count and three list counts), an object 12 bytes, and a named entry 8 bytes.
    for (quint32 I = 0, N = R.Count(16); I < N && R.Ok(); ++I)
        S.Classes << R.Class();
    for (quint32 I = 0, N = R.Count(12); I < N && R.Ok(); ++I)
        S.Objects << R.Object();
    for (quint32 I = 0, N = R.Count(8); I < N && R.Ok(); ++I) {
        const QString Name = R.Text();
        S.Named << qMakePair(Name, R.I32());
    }
    for (quint32 I = 0, N = R.Count(4); I < N && R.Ok(); ++I)
        S.FunctionHosts << R.I32();
    S.Code = R.Text();
    S.Keys = R.U8();
    S.MemoryLimit = qint64(R.U64());
    // AtEnd makes trailing bytes a failure as well as short ones.
    return R.Ok() && R.AtEnd();
}

void WriteAnswer(TWriter &W, const TAnswer &A)
{
    W.U8(quint8(THostMessage::Answer));
    W.U32(A.Seq);
    W.Text(A.Error);
    W.Value(A.Value);
    W.U8(A.Keep);
    W.U32(quint32(A.Forget.size()));
    for (qint32 Id : A.Forget)
        W.I32(Id);
    W.U32(quint32(A.NewClasses.size()));
    for (const TClassInfo &C : A.NewClasses)
        W.Class(C);
    W.U32(quint32(A.NewObjects.size()));
    for (const TObjectInfo &O : A.NewObjects)
        W.Object(O);
}

bool ReadAnswer(TReader &R, TAnswer &A)
{
    A.Seq = R.U32();
    A.Error = R.Text();
    A.Value = R.Value();
    A.Keep = R.U8() != 0;
    for (quint32 I = 0, N = R.Count(4); I < N && R.Ok(); ++I)
        A.Forget << R.I32();
    for (quint32 I = 0, N = R.Count(16); I < N && R.Ok(); ++I)
        A.NewClasses << R.Class();
    for (quint32 I = 0, N = R.Count(12); I < N && R.Ok(); ++I)
        A.NewObjects << R.Object();
    return R.Ok() && R.AtEnd();
}

void WriteAnnouncement(TWriter &W, const TAnnouncement &A)
{
    W.U8(quint8(THostMessage::Announcement));
    W.U64(A.Carried);
    W.U32(quint32(A.Forget.size()));
    for (qint32 Id : A.Forget)
        W.I32(Id);
    W.U8(A.Keys);
}

bool ReadAnnouncement(TReader &R, TAnnouncement &A)
{
    A.Carried = R.U64();
    for (quint32 I = 0, N = R.Count(4); I < N && R.Ok(); ++I)
        A.Forget << R.I32();
    A.Keys = R.U8();
    return R.Ok() && R.AtEnd();
}

// Returns false when a value could not be fully encoded; the operation is still written, with
// undefined in place of that value.
bool WriteOp(TWriter &W, const TOp &AOp)
{
    W.U8(quint8(AOp.Kind));
    bool Ok = true;
    switch (AOp.Kind) {
    case TOpKind::Set:
        W.I32(AOp.Obj);
        W.I32(AOp.Member);
        Ok = W.Value(AOp.Value);
        break;
    case TOpKind::Get:
        W.I32(AOp.Obj);
        W.I32(AOp.Member);
        W.U32(AOp.Seq);
        break;
    case TOpKind::Sync:
        W.U32(AOp.Seq);
        break;
    case TOpKind::Call:
        W.I32(AOp.Obj);
        W.I32(AOp.Member);
        W.I32(AOp.Line);
        W.U32(AOp.Seq);
        W.U32(quint32(AOp.Args.size()));
        for (const QVariant &A : AOp.Args)
            Ok &= W.Value(A);
        break;
    case TOpKind::Print:
        W.Text(AOp.Text);
        break;
    case TOpKind::Report:
        W.I32(AOp.Line);
        W.Text(AOp.Text);
        W.Text(AOp.Text2);
        break;
    case TOpKind::Pin:
        W.I32(AOp.Member);
        W.U8(AOp.Flag);
        break;
    case TOpKind::Shutdown:
        W.U32(AOp.Count);
        W.U8(AOp.Flag);
        break;
    case TOpKind::ShutdownBegins:
    case TOpKind::Ended:
        break;
    }
    return Ok;
}

bool DecodeOps(const char *AData, size_t ASize, const TSchema &ASchema, std::vector<TOp> &AOps, QString &AError)
{
    TReader R(AData, ASize);
    const size_t First = AOps.size();
    // Dropping back to First removes only the operations this call added, so the caller's vector
    // is left as it was on any fault.
    auto Fault = [&](const QString &AWhy) {
        AOps.resize(First);
        AError = AWhy;
        return false;
    };
    while (!R.AtEnd()) {
        TOp Op;
        // Any byte is cast here; bytes that name no kind reach the default branch and are refused.
        Op.Kind = TOpKind(R.U8());
        const TClassInfo *C = nullptr;
        switch (Op.Kind) {
        case TOpKind::Set:
        case TOpKind::Get: {
            Op.Obj = R.I32();
            Op.Member = R.I32();
            if (Op.Kind == TOpKind::Set)
                Op.Value = R.Value();
            else
                Op.Seq = R.U32();
            // A short read falls through to the check after the switch, which reports it as a
            // cut-off operation.
            if (!R.Ok())
                break;
            if (!(C = ClassOf(ASchema, Op.Obj)))
                return Fault(QStringLiteral("an unknown object"));
            const TPropertyInfo *P = nullptr;
            // The member is looked up by its Index among the class's published properties; if none
            // matches, the write or read is refused.
            for (const TPropertyInfo &Q : C->Properties)
                if (Q.Index == Op.Member)
                    P = &Q;
            if (!P)
                return Fault(QStringLiteral("an unpublished property"));
            if (Op.Kind == TOpKind::Set && (!P->Writable || !Fits(Op.Value, P->Type, ASchema)))
                return Fault(QStringLiteral("a write the property does not take"));
            // Seq 0 is reserved for operations that want no answer, so a read must carry a nonzero
            // Seq.
            if (Op.Kind == TOpKind::Get && Op.Seq == 0)
                return Fault(QStringLiteral("a read without its number"));
            break;
        }
        case TOpKind::Call: {
            Op.Obj = R.I32();
            Op.Member = R.I32();
            Op.Line = R.I32();
            Op.Seq = R.U32();
            for (quint32 I = 0, N = R.Count(1); I < N && R.Ok(); ++I)
                Op.Args << R.Value();
            if (!R.Ok())
                break;
            if (!(C = ClassOf(ASchema, Op.Obj)))
                return Fault(QStringLiteral("an unknown object"));
            const TMethodInfo *M = nullptr;
            for (const TMethodInfo &Q : C->Methods)
                if (Q.Index == Op.Member)
                    M = &Q;
            if (!M)
                return Fault(QStringLiteral("an unpublished method"));
            // Seq must be nonzero exactly when the method returns a value. The line must be -1 or
            // more, and the argument count must equal the parameter count before each argument is
            // checked against its type.
            if (Op.Args.size() != M->Params.size() || (Op.Seq != 0) != M->Returns() || Op.Line < -1)
                return Fault(QStringLiteral("a call the method does not take"));
            for (qsizetype I = 0; I < Op.Args.size(); ++I)
                if (!Fits(Op.Args[I], M->Params[I], ASchema))
                    return Fault(QStringLiteral("an argument the method does not take"));
            break;
        }
        case TOpKind::Print:
            Op.Text = R.Text();
            break;
        case TOpKind::Report:
            Op.Line = R.I32();
            Op.Text = R.Text();
            Op.Text2 = R.Text();
            if (R.Ok() && Op.Line < -1)
                return Fault(QStringLiteral("a report on no line"));
            break;
        case TOpKind::Pin:
            Op.Member = R.I32();
            Op.Flag = R.U8() != 0;
            // Pins are numbered 0 to 19; anything outside that range is refused.
            if (R.Ok() && (Op.Member < 0 || Op.Member >= 20))
                return Fault(QStringLiteral("a pin the board does not have"));
            break;
        case TOpKind::Shutdown:
            Op.Count = R.U32();
            Op.Flag = R.U8() != 0;
            break;
        case TOpKind::ShutdownBegins:
        case TOpKind::Ended:
            break;
        case TOpKind::Sync:
            Op.Seq = R.U32();
            if (R.Ok() && Op.Seq == 0)
                return Fault(QStringLiteral("a request without its number"));
            break;
        default:
            return Fault(QStringLiteral("an unknown operation"));
        }
        // One check covers a short read in any branch that did not return a fault of its own.
        if (!R.Ok())
            return Fault(QStringLiteral("a cut-off operation"));
        AOps.push_back(std::move(Op));
    }
    return true;
}

} // namespace Protocol
