#pragma once

// Values between the script and the host. What crosses to the host is never
// a script value: objects travel as their ids in the run, everything else as
// a plain value (protocol.h).
#include "protocol.h"
#include "wholenumbers.h"

#include <QJSValue>
#include <QMetaType>
#include <QVariant>

class QJSEngine;


// What the prelude makes of a value for a member or parameter of AType
// before it leaves the script (prelude.js, plain()): "n" a number, "s" a
// text, "b" true or false, "m" an object of numbers, "o" an engine object
// (followed by its class's name), "v" a number, a text or true or false.
QString ScriptKind(const Protocol::TType &AType);

// The one rule for whole numbers from a script: a member of an integer type
// takes a finite number from -KWholeLimit to KWholeLimit (within the type's
// own range, where that is narrower), its fraction converted as ever; the
// modules' arithmetic on such numbers cannot overflow. Empty when ANumber
// keeps the rule, else the RangeError's text for the member AWhat. A
// member of any other type takes any number.
QString WholeNumberFault(double ANumber, QMetaType AType, const QString &AWhat);
// The same rule for the number fields of AValue handed to a map-valued
// member: our classes take maps only as rectangles of whole numbers (a
// sprite's HitArea). The first field's fault, named AWhat.Field; empty for
// a member of another type.
QString WholeFieldsFault(const QJSValue &AValue, QMetaType AType, const QString &AWhat);

// AValue as the plain value for a member of AType: an object as its id (none
// for a value that is not one of the run's objects), anything else as
// undefined, null, a boolean, a number, a text, a list or a map. AIdOf maps a
// wrapper to its object id. AFault, when set, says what the member takes
// instead ("a number, a text or true/false, not a function").
QVariant ArgFromScript(const QJSValue &AValue, const Protocol::TType &AType, const QJSValue &AIdOf, QString &AFault);

// A plain result as a script value (objects are wrapped by the caller).
QJSValue ValueToScript(QJSEngine *AEngine, const QVariant &AValue);
