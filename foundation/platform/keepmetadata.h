// Stands in for what the platform's file-replacing call (ReplaceFileW) carries from the old file to its replacement: owner and group, mode and ACL (libacl), extended attributes (libattr, by the system's /etc/xattr.conf).
#pragma once

#include <QByteArray>
#include <sys/stat.h>

// Gives the new file ANew (open as ANewHandle) the owner, group, mode, ACL
// and extended attributes of the file AOld, which AOldStat describes. False
// when any of them could not be given; the caller then must not put ANew in
// AOld's place, or the file would lose what it was.
bool KeepMetadata(const QByteArray &AOld, const struct stat &AOldStat, const QByteArray &ANew, int ANewHandle);
