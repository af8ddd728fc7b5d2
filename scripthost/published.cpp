// What the program may use of the module's classes.
#include "published.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace {

// Qt's own classes are named Q...; the module's, T....
bool IsQtClass(const QMetaObject *AMeta)
{
    // Only a name that starts with 'Q' followed by a capital letter counts as Qt's, so "QObject"
    // matches while "TPinBoard" and a name like "Qt..." do not.
    const char *N = AMeta->className();
    return N[0] == 'Q' && N[1] >= 'A' && N[1] <= 'Z';
}

// The nearest of AMeta's classes that is one of Qt's.
const QMetaObject *QtBase(const QMetaObject *AMeta)
{
    // Climbs the superclass chain until the first Qt class; null when no class in the chain is
    // Qt's.
    while (AMeta && !IsQtClass(AMeta))
        AMeta = AMeta->superClass();
    return AMeta;
}

Protocol::TType TypeOf(QMetaType AType)
{
    Protocol::TType T;
    T.MetaType = AType.id();
    // A QObject pointer type becomes an object type; its class name is filled only when the meta
    // type carries a meta object, otherwise Class stays empty, meaning any object.
    if (AType.flags().testFlag(QMetaType::PointerToQObject)) {
        T.Object = true;
        if (const QMetaObject *M = AType.metaObject())
            T.Class = QString::fromLatin1(M->className());
    }
    return T;
}

} // namespace

int FirstOwnProperty(const QMetaObject *AMeta)
{
    const QMetaObject *Q = QtBase(AMeta);
    // Indexes count inherited members first, so the Qt base's count is the first index past its
    // members; with no Qt base every property counts.
    return Q ? Q->propertyCount() : 0;
}

int FirstOwnMethod(const QMetaObject *AMeta)
{
    const QMetaObject *Q = QtBase(AMeta);
    return Q ? Q->methodCount() : 0;
}

Protocol::TClassInfo DescribeClass(const QMetaObject *M)
{
    Protocol::TClassInfo C;
    C.Name = QString::fromLatin1(M->className());
    // Starts from M itself, so Bases holds the class's own name first and then each superclass up
    // to the root.
    for (const QMetaObject *B = M; B; B = B->superClass())
        C.Bases << QString::fromLatin1(B->className());
    for (int I = FirstOwnProperty(M); I < M->propertyCount(); ++I) {
        const QMetaProperty P = M->property(I);
        // A class may declare a name again over its base's: the most derived one counts.
        if (!P.isReadable() || !P.isScriptable() || M->indexOfProperty(P.name()) != I)
            continue;
        C.Properties << Protocol::TPropertyInfo{QString::fromLatin1(P.name()), I, TypeOf(P.metaType()), P.isWritable(),
                                                P.hasNotifySignal()};
    }
    for (int I = FirstOwnMethod(M); I < M->methodCount(); ++I) {
        const QMetaMethod Q = M->method(I);
        if (Q.access() != QMetaMethod::Public || Q.methodType() == QMetaMethod::Signal
            || Q.methodType() == QMetaMethod::Constructor || Q.parameterCount() > 10)
            continue;
        Protocol::TMethodInfo Info;
        Info.Name = QString::fromLatin1(Q.name());
        Info.Index = I;
        for (int A = 0; A < Q.parameterCount(); ++A)
            Info.Params << TypeOf(Q.parameterMetaType(A));
        const QMetaType R = Q.returnMetaType();
        // A void or invalid return leaves Result at MetaType 0, so Returns() answers false.
        if (R.isValid() && R.id() != QMetaType::Void)
            Info.Result = TypeOf(R);
        C.Methods << Info;
    }
    return C;
}
