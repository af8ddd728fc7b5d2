// The objects of one run at the host.
#include "runobjects.h"

#include "published.h"

int TRunObjects::Add(QObject *AObject, const QString &AName)
{
    if (!AObject)
        return -1;
    // A second Add of the same object returns its first id and only fills a name still empty, so
    // the first given name stays.
    for (size_t I = 0; I < FObjects.size(); ++I)
        if (FObjects[I].Obj == AObject) {
            if (!AName.isEmpty() && FObjects[I].Name.isEmpty())
                FObjects[I].Name = AName;
            return int(I);
        }
    const QMetaObject *M = AObject->metaObject();
    // FClasses and FSchema.Classes grow together, so a class's position in one is its index in the
    // other.
    auto C = std::find(FClasses.begin(), FClasses.end(), M);
    if (C == FClasses.end()) {
        FSchema.Classes << DescribeClass(M);
        C = FClasses.insert(FClasses.end(), M);
    }
    FObjects.push_back({AObject, AName.isEmpty() ? QString::fromLatin1(M->className()) : AName});
    // ObjectClass is indexed by object id, parallel to FObjects.
    FSchema.ObjectClass.push_back(qint32(C - FClasses.begin()));
    return int(FObjects.size() - 1);
}

QObject *TRunObjects::At(int AId) const
{
    // A freed object's QPointer reads null, so its id yields null like an unknown one.
    return AId >= 0 && size_t(AId) < FObjects.size() ? FObjects[size_t(AId)].Obj.data() : nullptr;
}

void TRunObjects::TakeNew(QList<Protocol::TClassInfo> &AClasses, QList<Protocol::TObjectInfo> &AObjects)
{
    // Only what was added since the last call is handed over; ids are never reused, so both told
    // counts only grow.
    AClasses = FSchema.Classes.mid(FToldClasses);
    FToldClasses = FSchema.Classes.size();
    for (; FToldObjects < FObjects.size(); ++FToldObjects)
        AObjects << Protocol::TObjectInfo{qint32(FToldObjects), FSchema.ObjectClass[FToldObjects],
                                          FObjects[FToldObjects].Name};
}
