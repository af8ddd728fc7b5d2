#pragma once

// The module's objects as the script sees them: a wrapper per object with
// its properties and methods as the host published them, and the reads,
// writes and calls that those wrappers make, checked here and carried out by
// the host.
#include "link.h"
#include "values.h"

#include <QHash>
#include <QJSValue>

class QJSEngine;

// The names of the public methods of AClass the script may call, each once.
QStringList ScriptMethods(const Protocol::TClassInfo &AClass);

class TScriptObjects
{
public:
    TScriptObjects(std::shared_ptr<TRunState> AState, TLink &ALink) : S(std::move(AState)), FLink(ALink) {}

    // AIdOf and AWrap are the prelude's: wrapper to id, and wrapper maker.
    void Bind(QJSEngine *AEngine, QJSValue AIdOf, QJSValue AWrap);
    // Drops every script value; before the engine goes.
    void Release();

    // For each of the methods ANames of AClass, the kinds (ScriptKind) of the
    // parameters of the overload that a call with n arguments reaches, by n
    // up to the most parameters any of them takes: the prelude converts a
    // call's arguments by them.
    QJSValue Signatures(const Protocol::TClassInfo &AClass, const QStringList &ANames);
    // The wrapper of object AId, made on first use; null for an unknown id.
    QJSValue Wrap(int AId);
    QJSValue Get(int AId, int AProp);
    void Set(int AId, int AProp, const QJSValue &AValue);
    QJSValue Call(int AId, const QString &AName, const QJSValue &AArgs);

private:
    // Throws the answer's error into the script, or turns its value into a script value.
    QJSValue Result(const Protocol::TAnswer &AAnswer);
    QJSValue FromPlain(const QVariant &AValue);
    // False, with a TypeError thrown, when a number is wanted and AValue is
    // none; with a RangeError, when AValue (or a number field of it) breaks
    // the rule for whole numbers (values.h).
    bool CheckNumber(const QJSValue &AValue, const Protocol::TType &AType, const QString &AWhat);
    // False, with a TypeError thrown, when an object of the parameter's class
    // is wanted and AValue is none.
    bool CheckObject(const QJSValue &AValue, const Protocol::TType &AType, const QString &AWhat);
    // AValue as the plain value the host takes for AType; false, with a
    // TypeError thrown, when it has none.
    bool Plain(const QJSValue &AValue, const Protocol::TType &AType, const QString &AWhat, QVariant &AOut);
    // Queues AOp; false, with a RangeError thrown, for a value too long to send.
    bool Send(const Protocol::TOp &AOp, const QString &AWhat);
    // The position in AClass.Methods of the method the script calls as AName with AArgc arguments; -1 for none.
    int MethodFor(const Protocol::TClassInfo &AClass, const QString &AName, int AArgc);
    // After the program's own code ran (a valueOf, a getter): whether the
    // run is being stopped. A call or write would be dropped now anyway.
    bool Cut() const { return S->Interrupting(); }

    std::shared_ptr<TRunState> S;
    TLink &FLink;
    QJSEngine *FEngine = nullptr;
    QJSValue FIdOf;
    QJSValue FWrapFn;
    QHash<int, QJSValue> FWrappers;
    QHash<QString, int> FMethodCache;
    QHash<const Protocol::TClassInfo *, QJSValue> FSignatures; // of every method, by class
};
