// Stands in for what the platform's file-replacing call (ReplaceFileW) carries from the old file to its replacement: owner and group, mode and ACL (libacl), extended attributes (libattr, by the system's /etc/xattr.conf).
#include "keepmetadata.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <unistd.h>

bool KeepMetadata(const QByteArray &AOld, const struct stat &AOldStat, const QByteArray &ANew, int ANewHandle)
{
    // The attributes are read through a descriptor of the very file that was
    // examined, not through a name that may have been swapped since.
    const int old = ::open(AOld.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (old < 0)
        return false;
    struct stat now {};
    bool kept = ::fstat(old, &now) == 0 && now.st_dev == AOldStat.st_dev && now.st_ino == AOldStat.st_ino;

    // Owner first: a change of owner clears the set-id bits and the
    // capabilities, which the steps after it set again. Only the superuser
    // may give a file to someone else, and a user only a group of theirs.
    struct stat fresh {};
    if (kept && ::fstat(ANewHandle, &fresh) != 0)
        kept = false;
    if (kept && (fresh.st_uid != now.st_uid || fresh.st_gid != now.st_gid))
        kept = ::fchown(ANewHandle, now.st_uid, now.st_gid) == 0;
    // The mode and the ACL, which the kernel keeps in system.posix_acl_access;
    // the copy also removes an ACL that the folder's default ACL gave ANew.
    if (kept)
        kept = ::perm_copy_fd(AOld.constData(), old, ANew.constData(), ANewHandle, nullptr) == 0;
    // The set-id and sticky bits, which an ACL does not hold.
    if (kept)
        kept = ::fchmod(ANewHandle, now.st_mode & 07777) == 0;
    // Every other attribute but those that /etc/xattr.conf says belong to
    // the place rather than the file (security.evm, an XFS's own) or to the
    // permissions just copied. A file system without attributes has none.
    if (kept)
        kept = ::attr_copy_fd(AOld.constData(), old, ANew.constData(), ANewHandle, nullptr, nullptr) == 0;
    ::close(old);
    return kept;
}
