/*
 * Tests that a whole-file save, and the INI helpers, refuse a name that is not a regular file, and
 * that saving a regular file keeps what makes it that file. That means its inode and hard links,
 * owner, group, mode, ACL and user attributes, with a link followed to its target. Two tests force
 * a write to fail, on a full tmpfs and past a file-size limit, and check that the old text
 * survives whole and that the error gives the cause. The helpers build scripts whose lines all
 * differ, mount a private tmpfs that its destructor detaches, and run a routine in a forked child
 * that reports through a pipe, so that a limit or a change of user never reaches the test process.
 * Tests skip when they lack the privileges or file-system features they need.
 */
#include "disk.h"
#include "savefile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <acl/libacl.h>
#include <functional>
#include <grp.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What kind of thing the name itself is (a link is not followed).
mode_t kindOf(const QString &APath)
{
    struct stat st {};
    // lstat reports a symbolic link as S_IFLNK rather than as the kind of its target. A name that
    // cannot be examined gives 0, which matches no file type, so a vanished name fails the
    // comparisons.
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A script of about ABytes, every line different, so that a file cut short
// or mixed from two saves shows.
QByteArray scriptText(qsizetype ABytes, char ATag)
{
    QByteArray text;
    for (int line = 0; text.size() < ABytes; ++line)
        text += QByteArray("// ") + ATag + ' ' + QByteArray::number(line) + "\nmove(10); turn(90);\n";
    // The last pass may overshoot, so the text is cut back to exactly ABytes.
    text.truncate(ABytes);
    return text;
}

// A tmpfs of the test's own, gone however the test ends.
class TTinyDisk
{
public:
    TTinyDisk(const QString &AFolder, const char *AOptions)
        : FFolder(QFile::encodeName(AFolder))
    {
        // The options string goes to tmpfs unchanged, so each test sets its own size and inode
        // limits there.
        FMounted = ::mount("tmpfs", FFolder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, AOptions) == 0;
        // errno is read at once, before any other call can overwrite it.
        FError = FMounted ? 0 : errno;
    }
    ~TTinyDisk()
    {
        // MNT_DETACH lets the unmount go through even while a file under the folder is still open.
        // A disk that never mounted is left alone.
        if (FMounted)
            ::umount2(FFolder.constData(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }
    // Meaningful only when Mounted() is false; after a mount that worked, the error stays 0.
    const char *Why() const { return std::strerror(FError); }

private:
    QByteArray FFolder;
    bool FMounted = false;
    int FError = 0;
};

// Runs AWork in a child process and returns what it reported, with its
// wait status. Only the routine under test runs there: the fork takes none
// of Qt's threads.
QByteArray inChild(const std::function<QByteArray()> &AWork, int &AStatus)
{
    // report[0] is the read end and report[1] the write end.
    int report[2];
    if (::pipe(report) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(report[0]);
        const QByteArray said = AWork();
        // A write that fails leaves the parent with an empty report. _exit then ends the child
        // without running the atexit handlers or flushing stdio it copied from the parent.
        if (::write(report[1], said.constData(), said.size()) < 0) {
        }
        ::_exit(0);
    }
    ::close(report[1]);
    QByteArray said;
    char buffer[512];
    // The parent has closed its write end, so read returns 0 only once the child's end is closed,
    // that is, when the child exits. EINTR is retried; any other error stops with what has arrived
    // so far.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            said.append(buffer, got);
        else if (errno != EINTR)
            break;
    }
    ::close(report[0]);
    // The status stays -1 if waitpid cannot collect the child.
    AStatus = -1;
    ::waitpid(child, &AStatus, 0);
    return said;
}

struct stat statOf(const QString &APath)
{
    // The struct is zero-initialised, so a name that cannot be examined gives all-zero fields.
    struct stat st {};
    ::stat(QFile::encodeName(APath).constData(), &st);
    return st;
}

} // namespace

TEST(SaveFile, APipeIsRefusedAndStaysThoughNamedByALink)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.js");
    const QString link = dir.filePath("link.js");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::symlink("pipe.js", QFile::encodeName(link).constData()), 0);
    // Both the pipe and a link naming it must be refused with an error that names the kind. The
    // checks below then confirm that neither name was turned into a regular file.
    for (const QString &path : {pipe, link}) {
        const QString error = SaveFileWhole(path, "new();\n");
        EXPECT_TRUE(error.contains("not a regular file")) << qPrintable(path) << ": " << qPrintable(error);
    }
    EXPECT_EQ(kindOf(pipe), S_IFIFO);
    EXPECT_EQ(kindOf(link), S_IFLNK);

    // A FormInfo.ini that is a pipe is neither waited on nor replaced.
    EXPECT_EQ(ReadIniInteger(pipe, "TfmMain", "Left", 7), 7);
    // Getting the default 7 back shows the pipe was not read for a value.
    EXPECT_FALSE(WriteIniInteger(pipe, "TfmMain", "Left", 1));
    EXPECT_EQ(kindOf(pipe), S_IFIFO);

    // A link to a regular file is saved through: the file changes, the link
    // stays a link, and no temporary file is left.
    const QString file = dir.filePath("prog.js");
    const QString fileLink = dir.filePath("prog-link.js");
    ASSERT_TRUE(WriteAll(file, "old();\n"));
    ASSERT_EQ(::symlink("prog.js", QFile::encodeName(fileLink).constData()), 0);
    EXPECT_EQ(SaveFileWhole(fileLink, "new();\n"), QString());
    EXPECT_EQ(kindOf(fileLink), S_IFLNK);
    EXPECT_EQ(ReadAll(file), "new();\n");
    // Hidden and system entries are listed too, so a temporary file left beside the four names
    // would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"link.js", "pipe.js", "prog-link.js", "prog.js"}));
}

TEST(SaveFile, ACharacterDeviceIsRefusedAndStays)
{
    // A node of the test's own with the null device's numbers: never the
    // system's, which a save that renames over it would replace.
    QTemporaryDir dir;
    const QString device = dir.filePath("null.js");
    // Making a device node takes privileges, so the test skips rather than fails without them.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs the superuser): " << std::strerror(errno);
    const QString error = SaveFileWhole(device, "new();\n");
    EXPECT_TRUE(error.contains("not a regular file")) << qPrintable(error);
    EXPECT_FALSE(WriteIniInteger(device, "TfmMain", "Left", 1));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Matching device numbers show the node is still the one made here, not a new node put in its
    // place.
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

TEST(SaveFile, AFullDiskWhileWritingInPlaceKeepsTheOldTextWholeAndSaysWhy)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Inodes for the folder, the script and a filler only: the save finds no
    // room for a temporary file and writes in place.
    TTinyDisk disk(folder, "size=256k,nr_inodes=3,mode=0755");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs the superuser or a run under unshare -rm): "
                     << disk.Why();
    const QString path = folder + "/prog.js";
    // The old text is 60 KiB, well under the 256k size, so it fits before the filler takes the
    // rest.
    const QByteArray oldText = scriptText(60 * 1024, 'o');
    ASSERT_TRUE(WriteAll(path, oldText));
    {
        // The filler takes the rest of the room.
        const int filler = ::open(QFile::encodeName(folder + "/filler").constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0) << std::strerror(errno);
        const QByteArray block(4096, 'f');
        // Writing goes on until the tmpfs has no block left and write returns -1.
        while (::write(filler, block.constData(), block.size()) > 0) {
        }
        ::close(filler);
    }
    const int another = ::open(QFile::encodeName(folder + "/another").constData(), O_WRONLY | O_CREAT, 0600);
    // With every inode taken, the save cannot create a temporary file beside the script.
    ASSERT_LT(another, 0) << "the disk still takes a new file";

    // At 120 KiB, twice the old text, the new text runs out of room partway through when written
    // in place.
    const QByteArray newText = scriptText(120 * 1024, 'n');
    const QString error = SaveFileWhole(path, newText);
    const QByteArray now = ReadAll(path);
    // Either whole text passes. A cut-off or mixed file differs in size or in the tagged line
    // numbers.
    EXPECT_TRUE(now == oldText || now == newText) << now.size() << " bytes, neither text";
    // This is the strerror text for ENOSPC.
    EXPECT_TRUE(error.contains("No space left on device")) << qPrintable(error);
}

TEST(SaveFile, AFileSizeLimitFailsTheSaveWithoutEndingTheProgram)
{
    QTemporaryDir dir;
    const QByteArray oldText = scriptText(10 * 1024, 'o');
    const QByteArray newText = scriptText(120 * 1024, 'n');
    // Saved beside, and, where the test can lock a folder, in place.
    QStringList paths{dir.filePath("prog.js")};
    const QString locked = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(WriteAll(locked + "/prog.js", oldText));
    if (LockFolder(locked, true))
        paths << locked + "/prog.js";
    ASSERT_TRUE(WriteAll(paths.first(), oldText));

    int status = 0;
    const QByteArray errors = inChild(
        [&] {
            // A 50 KiB limit falls between the old 10 KiB text and the new 120 KiB one, so only
            // the new text goes past it.
            const rlimit limit{50 * 1024, 50 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return QByteArray("setrlimit failed");
            // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default. The
            // assertion below checks that the child was not ended by a signal.
            IgnoreFileSizeSignal();
            QByteArray said;
            for (const QString &path : paths)
                said += SaveFileWhole(path, newText).toUtf8() + '\n';
            return said;
        },
        status);
    // The parent took the lock before the fork, so the parent releases it after the child is done.
    if (paths.size() > 1)
        LockFolder(locked, false);

    ASSERT_FALSE(WIFSIGNALED(status)) << "the save ended the program with signal " << WTERMSIG(status);
    const QList<QByteArray> lines = errors.split('\n');
    // The split keeps a trailing empty item: "a\nb\n" gives three items, so a full report has more
    // items than paths.
    ASSERT_GE(lines.size(), paths.size()) << errors.constData();
    for (int i = 0; i < paths.size(); ++i) {
        // "File too large" is the strerror text for EFBIG.
        EXPECT_TRUE(lines.at(i).contains("File too large")) << qPrintable(paths.at(i)) << ": " << lines.at(i).constData();
        EXPECT_EQ(ReadAll(paths.at(i)), oldText) << qPrintable(paths.at(i));
    }
}

TEST(SaveFile, EveryNameOfAFileWithASecondHardLinkShowsTheNewText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prog.js");
    const QString other = dir.filePath("backup-name.js");
    ASSERT_TRUE(WriteAll(path, "old();\n"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = statOf(path).st_ino;
    EXPECT_EQ(SaveFileWhole(path, "new();\n"), QString());
    EXPECT_EQ(ReadAll(other), "new();\n");
    // The same inode shows the text went into the existing file. Had a new file been renamed over
    // it, backup-name.js would still hold the old text.
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(statOf(path).st_nlink, nlink_t(2));
}

TEST(SaveFile, AnOrdinaryUserKeepsTheOwnerAndGroupOfAFileTheGroupMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to make another user's file and save as an ordinary user";
    constexpr uid_t saver = 4001, owner = 4002;
    constexpr gid_t group = 4001;
    QTemporaryDir dir;
    // The ordinary user has to be able to enter the temporary folder to reach the two below it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // A folder anyone may write, where a rename would make the file the
    // saver's; and a sticky one, where renaming over another's file is not
    // allowed at all.
    QStringList paths;
    for (const auto &[name, mode] : {std::pair{"open", 0777}, std::pair{"sticky", 01777}}) {
        const QString folder = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        const QString path = folder + "/prog.js";
        ASSERT_TRUE(WriteAll(path, "old();\n"));
        // The saver is not the owner but belongs to the file's group, and mode 0664 lets that
        // group write.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
        paths << path;
    }
    int status = 0;
    const QByteArray errors = inChild(
        [&] {
            const gid_t groups[] = {group};
            // setgroups and setresgid need the superuser, so they come before setresuid gives it
            // up.
            if (::setgroups(1, groups) != 0 || ::setresgid(group, group, group) != 0
                || ::setresuid(saver, saver, saver) != 0)
                return QByteArray("could not become the ordinary user");
            QByteArray said;
            for (const QString &path : paths)
                said += SaveFileWhole(path, "new();\n").toUtf8() + '\n';
            return said;
        },
        status);
    ASSERT_TRUE(WIFEXITED(status));
    // Two empty lines mean both saves returned no error.
    EXPECT_EQ(errors, "\n\n");
    for (const QString &path : paths) {
        const struct stat st = statOf(path);
        EXPECT_EQ(ReadAll(path), "new();\n") << qPrintable(path);
        EXPECT_EQ(st.st_uid, owner) << qPrintable(path);
        EXPECT_EQ(st.st_gid, group) << qPrintable(path);
        // The mask 07777 keeps the setuid, setgid and sticky bits as well as the permissions.
        EXPECT_EQ(st.st_mode & 07777, mode_t(0664)) << qPrintable(path);
    }
}

TEST(SaveFile, AnACLEntryAndAUserAttributeStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prog.js");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_TRUE(WriteAll(path, "old();\n"));
    if (::setxattr(name.constData(), "user.origin", "lesson 2", 8, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    // The ACL adds a named user, which needs a mask entry, so a mode alone could not carry it.
    acl_t acl = ::acl_from_text("u::rw-,u:4002:rw-,g::r--,m::rw-,o::r--");
    ASSERT_NE(acl, nullptr);
    const int set = ::acl_set_file(name.constData(), ACL_TYPE_ACCESS, acl);
    ::acl_free(acl);
    if (set != 0)
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);

    EXPECT_EQ(SaveFileWhole(path, "new();\n"), QString());
    EXPECT_EQ(ReadAll(path), "new();\n");
    char origin[32] = {};
    // getxattr returns the value's length, 8. The buffer is zero-filled, so the stored value,
    // which has no NUL, reads back as a C string.
    EXPECT_EQ(::getxattr(name.constData(), "user.origin", origin, sizeof origin), 8);
    EXPECT_STREQ(origin, "lesson 2");
    acl = ::acl_get_file(name.constData(), ACL_TYPE_ACCESS);
    ASSERT_NE(acl, nullptr);
    // TEXT_NUMERIC_IDS prints the user as a number, so the text does not depend on which names the
    // system knows.
    char *text = ::acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    EXPECT_STREQ(text, "user::rw-,user:4002:rw-,group::r--,mask::rw-,other::r--");
    ::acl_free(text);
    ::acl_free(acl);

    // Nor does a file gain the entries of its folder's default ACL, set
    // after it was made, which a new file would take.
    const QString plain = dir.filePath("plain.js");
    ASSERT_TRUE(WriteAll(plain, "old();\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(plain).constData(), 0644), 0);
    acl = ::acl_from_text("u::rwx,u:4003:rwx,g::r-x,m::rwx,o::r-x");
    // The default ACL is set on the folder after plain.js exists. Only a file created there
    // afterwards would take its entries.
    ASSERT_EQ(::acl_set_file(QFile::encodeName(dir.path()).constData(), ACL_TYPE_DEFAULT, acl), 0);
    ::acl_free(acl);
    EXPECT_EQ(SaveFileWhole(plain, "new();\n"), QString());
    acl = ::acl_get_file(QFile::encodeName(plain).constData(), ACL_TYPE_ACCESS);
    ASSERT_NE(acl, nullptr);
    text = ::acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    // Only the three base entries, matching 0644, show that the save did not create the file anew
    // in that folder.
    EXPECT_STREQ(text, "user::rw-,group::r--,other::r--");
    ::acl_free(text);
    ::acl_free(acl);
}
