// Stands in for the platform's file-replacing call (ReplaceFileW over a file written beside the old one, which keeps the old file's owner, ACL and attributes, or a write in place) and its writes that fail past a file-size limit: a temporary file, fsync(2) and rename(2), a write in place that puts the old bytes back, and SIGXFSZ ignored.
#pragma once

#include "foundation_export.h"

#include <QByteArray>
#include <QString>

// Writes AData to AFileName so that the file holds either its old bytes whole
// or AData whole. A link is followed and its target replaced, never the link.
// The data goes to a temporary file beside the target, which takes the old
// file's owner, group, mode, ACL and extended attributes and is renamed over
// it once written and synced. An existing writable file is written in place
// instead where a rename would change what it is (a second hard link, an
// owner, group or attribute the temporary file cannot take) or is not
// allowed (a sticky folder, a folder that takes no new file); its old bytes
// and length are then put back when the write fails.
// A target that is there but is not a regular file (a folder, a device, a
// pipe) is refused untouched. Returns an empty string on success, else why
// it failed: the system's text for the first failing call.
FOUNDATION_EXPORT QString SaveFileWhole(const QString &AFileName, const QByteArray &AData);

// Makes a write past the process's file-size limit fail with "File too
// large" rather than end the program with SIGXFSZ, unsaved text and all.
// For the whole process; the program calls it once at start.
FOUNDATION_EXPORT void IgnoreFileSizeSignal();
