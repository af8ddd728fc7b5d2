#pragma once

// What the program may use of the module's classes: their published
// properties and public methods, described for the program's process.
#include "protocol.h"

struct QMetaObject;

// The script sees the members that the module's own classes declare (their
// published properties and public methods), not everything that Qt's base
// classes carry: the first property and method index that is the module's.
int FirstOwnProperty(const QMetaObject *AMeta);
int FirstOwnMethod(const QMetaObject *AMeta);

Protocol::TClassInfo DescribeClass(const QMetaObject *AMeta);
