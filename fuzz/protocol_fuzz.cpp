// Feeds arbitrary bytes to the host's decoder of what a program's process
// sends, against a run's published objects, and to the program's readers of
// what the host sends. Nothing may crash, hang or read out of bounds; what
// the decoder accepts names only published objects and members, and encodes
// back to a frame it accepts again.
#include "protocol.h"

#include <cstdint>
#include <cstdlib>

using namespace Protocol;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Two objects: a sprite-like one with a plain, a read-only and an object
// property and two methods, and one of a class with nothing published.
const TSchema &Schema()
{
    static const TSchema S = [] {
        TSchema S;
        TClassInfo C;
        C.Name = QStringLiteral("TThing");
        C.Bases = QStringList{QStringLiteral("TThing"), QStringLiteral("QObject")};
        C.Properties << TPropertyInfo{QStringLiteral("Left"), 5, TType{QMetaType::Int, false, {}}, true, true}
                     << TPropertyInfo{QStringLiteral("Width"), 6, TType{QMetaType::Int, false, {}}, false, false}
                     << TPropertyInfo{QStringLiteral("Other"), 7, TType{0, true, QStringLiteral("TThing")}, true, false};
        TMethodInfo Move;
        Move.Name = QStringLiteral("Move");
        Move.Index = 9;
        Move.Params << TType{QMetaType::Int, false, {}};
        TMethodInfo Hit;
        Hit.Name = QStringLiteral("Hit");
        Hit.Index = 10;
        Hit.Params << TType{0, true, QStringLiteral("TThing")};
        Hit.Result = TType{QMetaType::Bool, false, {}};
        C.Methods << Move << Hit;
        TClassInfo Empty;
        Empty.Name = QStringLiteral("TEmpty");
        S.Classes << C << Empty;
        S.ObjectClass = {0, 1, 0};
        return S;
    }();
    return S;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *Bytes = reinterpret_cast<const char *>(data);
    std::vector<TOp> Ops;
    QString Error;
    if (DecodeOps(Bytes, size, Schema(), Ops, Error)) {
        TWriter W;
        for (const TOp &Op : Ops) {
            if (Op.Kind == TOpKind::Set || Op.Kind == TOpKind::Get || Op.Kind == TOpKind::Call) {
                check(Op.Obj >= 0 && size_t(Op.Obj) < Schema().ObjectClass.size());
                check(Schema().ObjectClass[size_t(Op.Obj)] == 0); // the empty class publishes nothing
            }
            if (Op.Kind == TOpKind::Set)
                check(Op.Member == 5 || Op.Member == 7);
            if (Op.Kind == TOpKind::Call)
                check(Op.Member == 9 || Op.Member == 10);
            WriteOp(W, Op);
        }
        std::vector<TOp> Again;
        check(DecodeOps(W.Data.constData(), size_t(W.Data.size()), Schema(), Again, Error));
        check(Again.size() == Ops.size());
    } else {
        check(Ops.empty() && !Error.isEmpty());
    }

    // The program's side: whatever the bytes, its readers stay in bounds.
    if (size > 0) {
        TReader R(Bytes + 1, size - 1);
        switch (data[0] % 3) {
        case 0: {
            TSetUp S;
            ReadSetUp(R, S);
            break;
        }
        case 1: {
            TAnswer A;
            ReadAnswer(R, A);
            break;
        }
        default: {
            TAnnouncement A;
            ReadAnnouncement(R, A);
            break;
        }
        }
    }
    return 0;
}
