// A program process gone wrong, for the host to meet: it takes the run's
// set-up as the real one does, then sends what KB_BROKEN_MODE names and
// ignores every command.
//   garbage    bytes that are no operation
//   object     a write to an object the run never published
//   member     a call of a method the object does not publish
//   long       a frame longer than any the host takes
//   cut        half a frame, then the end of the process
//   flood      lines without end, as fast as the host takes them
#include "protocol.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void Send(const QByteArray &AData)
{
    for (qsizetype Done = 0; Done < AData.size();) {
        const ssize_t N = ::send(Protocol::KDataFd, AData.constData() + Done, size_t(AData.size() - Done), MSG_NOSIGNAL);
        if (N <= 0)
            ::_exit(0);
        Done += N;
    }
}

QByteArray Ops(const QList<Protocol::TOp> &AOps)
{
    Protocol::TWriter W;
    for (const Protocol::TOp &Op : AOps)
        Protocol::WriteOp(W, Op);
    return Protocol::Frame(W);
}

Protocol::TOp Print(const QString &AText)
{
    Protocol::TOp Op;
    Op.Kind = Protocol::TOpKind::Print;
    Op.Text = AText;
    return Op;
}

} // namespace

int main()
{
    // The set-up's frame, read and passed over.
    char Len[4];
    if (::recv(Protocol::KDataFd, Len, 4, MSG_WAITALL) != 4)
        return 1;
    Protocol::TReader R(Len, 4);
    QByteArray Rest(qsizetype(R.U32()), '\0');
    if (::recv(Protocol::KDataFd, Rest.data(), size_t(Rest.size()), MSG_WAITALL) != Rest.size())
        return 1;

    const QByteArray Mode = qgetenv("KB_BROKEN_MODE");
    Send(Ops({Print(QStringLiteral("broken ") + QString::fromLatin1(Mode))}));
    if (Mode == "garbage") {
        Send(QByteArray("\x06\x00\x00\x00\xff\xfe\xfd\xfc\xfb\xfa", 10));
    } else if (Mode == "object" || Mode == "member") {
        Protocol::TOp Op;
        Op.Kind = Mode == "object" ? Protocol::TOpKind::Set : Protocol::TOpKind::Call;
        Op.Obj = Mode == "object" ? 999 : 0;
        Op.Member = Mode == "object" ? 0 : 0; // no class publishes Qt's own first method
        Send(Ops({Op}));
    } else if (Mode == "long") {
        Send(QByteArray("\xf0\xff\xff\x7f", 4));
    } else if (Mode == "cut") {
        const QByteArray Frame = Ops({Print(QStringLiteral("never whole"))});
        Send(Frame.left(Frame.size() / 2));
        return 0;
    } else if (Mode == "flood") {
        const QByteArray Frame = Ops(QList<Protocol::TOp>(200, Print(QString(2000, u'f'))));
        for (;;)
            Send(Frame);
    }
    ::pause();
    return 0;
}
