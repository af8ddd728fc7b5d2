#pragma once

// The program's kept copy of its reads. A property whose change announcement
// (its notify signal) fires for every way it can change is read from the host
// once; its value is then kept until the host announces a change of the
// object. While an operation of the run may still be on its way to the host
// or being carried out there, the kept values may be behind it, so none is
// served then. The host decides what may be kept (keptreads.h).
#include <QVariant>
#include <unordered_map>

class TKeptValues
{
public:
    bool Find(int AId, int AProp, QVariant &AValue) const;
    void Put(int AId, int AProp, const QVariant &AValue) { FValues[AId][AProp] = AValue; }
    void Forget(int AId) { FValues.erase(AId); }

private:
    std::unordered_map<int, std::unordered_map<int, QVariant>> FValues;
};
