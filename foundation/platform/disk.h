// Stands in for the platform's program-folder and ini-file routines; QSettings cannot keep the file as the system writes it (it rewrites it whole, sorted, with case-sensitive keys and its own escapes, and drops comments).
#pragma once

#include "foundation_export.h"

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

// The running program's folder with one trailing "/". Inside a module
// library this is the host program's folder. Not cached: callers ask each
// time they build a path.
FOUNDATION_EXPORT QString GetExecPath();

// The integer under Key in Section of the ini file FileName, or Default when
// the file, the section or the key is missing, the value is not an integer
// (a "0x" prefix reads as hexadecimal), or the file cannot be read. Of a file
// beyond 4 MiB only the lines within its first 4 MiB are read. Section
// and key names are compared without regard to case. Never fails.
FOUNDATION_EXPORT int32_t ReadIniInteger(const QString &FileName, const QString &Section,
                                         const QString &Key, int32_t Default);

// Stores Value as decimal text under Key in Section, creating the file and
// the section when they are missing and keeping every other line. Other
// processes are kept out of the file from reading it to writing it back, so
// that what they write at the same time survives. Of a file beyond 4 MiB only
// the lines within it are kept, which the debug trace says. A write
// that cannot be done (no permission, a full disk, an unreadable file, a
// pipe or a device in its place, a name that would break the file's lines)
// leaves the file as it was; false then.
FOUNDATION_EXPORT bool WriteIniInteger(const QString &FileName, const QString &Section,
                                       const QString &Key, int32_t Value);

// Stores every key of Values in Section as WriteIniInteger does, in one
// reading and writing of the file, so that another program sees all of them
// or none.
FOUNDATION_EXPORT bool WriteIniIntegers(const QString &FileName, const QString &Section,
                                        const QList<QPair<QString, int32_t>> &Values);
