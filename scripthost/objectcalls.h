#pragma once

// The program's reads, writes and calls carried out on the module's objects,
// on the user-interface thread, with the values converted between their
// plain form (protocol.h) and the members' Qt types.
#include "protocol.h"

class TRunObjects;
class QMetaProperty;
class QObject;

namespace ObjectCalls {

// Reads property AProp of object AId into AAnswer (a freed object reads as
// undefined). AProperty, AObject: what was read, for keeping.
void Read(TRunObjects &AObjects, int AId, int AProp, Protocol::TAnswer &AAnswer);
// Writes AValue; the error an object's setter threw, or empty.
QString Write(TRunObjects &AObjects, int AId, int AProp, const QVariant &AValue);
// Calls method AMethod; its result into AAnswer when given. The error the
// method threw, or empty.
QString Call(TRunObjects &AObjects, int AId, int AMethod, const QVariantList &AArgs, Protocol::TAnswer *AAnswer);

} // namespace ObjectCalls
