// The program's kept copy of its reads.
#include "keptvalues.h"

bool TKeptValues::Find(int AId, int AProp, QVariant &AValue) const
{
    const auto O = FValues.find(AId);
    if (O == FValues.end())
        return false;
    const auto P = O->second.find(AProp);
    if (P == O->second.end())
        return false;
    AValue = P->second;
    return true;
}
