/*
 * Tests, with GoogleTest, the string, disk and geometry helpers and the form placement memory.
 * This covers ini integers read and written in place, monitor lookup over a layout supplied
 * through SetMonitorSource, and TSaveFormInfo restoring and saving a QWidget's outer bounds under
 * a section named after the form's class. Each PlacementTest points TSaveFormInfo at a
 * FormInfo.ini in a fresh temporary folder and puts the previous file name back afterwards.
 * Monitors swaps the monitor source for one scope, so it must be built before any TSaveFormInfo
 * whose placement it should affect. Tests seed a section with store(), build a form and its info,
 * then read frameGeometry at once or stored() after the info is destroyed.
 */
#include "disk.h"
#include "saveforminfo.h"
#include "strg.h"
#include "tavgraphics.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Form classes named as the system's windows: the section is the class name.
class TfmMain : public QWidget
{
    Q_OBJECT
};

// Every instance reads and writes the one section "TfmModule", so a later window comes back where
// an earlier one was saved.
class TfmModule : public QWidget
{
    Q_OBJECT
public:
    // The module windows free their placement memory in their destructor.
    std::unique_ptr<TSaveFormInfo> Info;
    // The info is also a QObject child of the form. Deleting it here, before QWidget's destructor
    // deletes the children, takes it out of the child list, so it is freed once.
    ~TfmModule() override { Info.reset(); }
};

namespace {

// Turns a left, top, width and height into a TRect of edges with right = L + W and bottom = T + H.
// For example, bounds(-1280, 0, 1280, 1024) gives a right edge of 0, the same as the primary's
// left edge.
TRect bounds(int L, int T, int W, int H)
{
    return TRect{L, T, L + W, T + H};
}

// Describes the monitors for one test and restores the screens after.
class Monitors
{
public:
    // Layout is captured by value, so the source stays valid after the argument is gone. When one
    // Monitors is nested in another, as in the gap case, the destructors run in reverse and each
    // puts back the source it replaced.
    explicit Monitors(QList<TRect> Layout)
    {
        FPrevious = SetMonitorSource([Layout] { return Layout; });
    }
    ~Monitors() { SetMonitorSource(FPrevious); }

private:
    TMonitorSource FPrevious;
};

// Gives an empty string when the file cannot be opened, for example when a folder stands at that
// path.
QString readAll(const QString &FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A failing ASSERT_TRUE here returns only from this helper; the calling test goes on.
void writeAll(const QString &FileName, const QByteArray &Data)
{
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

// A FormInfo.ini of the test's own in a fresh folder.
class PlacementTest : public ::testing::Test
{
protected:
    // Declared before ini because ini's initializer calls dir.filePath; members are built in
    // declaration order.
    QTemporaryDir dir;
    QString ini = dir.filePath("FormInfo.ini");
    QString previousFile;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The returned name is kept so that TearDown can restore it for the next test.
        previousFile = TSaveFormInfo::SetFileName(ini);
    }
    void TearDown() override { TSaveFormInfo::SetFileName(previousFile); }

    void store(const QString &Section, int L, int T, int W, int H)
    {
        WriteIniInteger(ini, Section, "Left", L);
        WriteIniInteger(ini, Section, "Top", T);
        WriteIniInteger(ini, Section, "Width", W);
        WriteIniInteger(ini, Section, "Height", H);
    }
    // Missing keys read as -1, so a section that was never written reads as QRect(-1, -1, -1, -1).
    QRect stored(const QString &Section)
    {
        return QRect(ReadIniInteger(ini, Section, "Left", -1), ReadIniInteger(ini, Section, "Top", -1),
                     ReadIniInteger(ini, Section, "Width", -1), ReadIniInteger(ini, Section, "Height", -1));
    }
};

// A primary monitor and a larger second one to its left.
const QList<TRect> TwoMonitors{bounds(0, 0, 1920, 1080), bounds(-1280, 0, 1280, 1024)};

} // namespace

// The empty string gains the character. A trailing backslash is not taken as the separator: "a\\"
// becomes "a\\/".
TEST(Strg, IncludeTrailingCharAddsTheCharacterOnlyWhenMissing)
{
    QString s;
    IncludeTrailingChar(s, u'/');
    EXPECT_EQ(s, "/");
    s = "/opt/app/";
    IncludeTrailingChar(s, u'/');
    EXPECT_EQ(s, "/opt/app/");
    s = "/opt/app";
    IncludeTrailingChar(s, u'/');
    EXPECT_EQ(s, "/opt/app/");
    s = "a\\";
    IncludeTrailingChar(s, u'/');
    EXPECT_EQ(s, "a\\/");
}

TEST(Strg, TrimTextRemovesOuterSpacesAndControlsOnly)
{
    // Only outer spaces, tabs, CR and LF go; the inner "\r\n\r\n" is kept as is.
    EXPECT_EQ(TrimText(" \r\n\t a \r\n\r\n b  \r\n "), "a \r\n\r\n b");
    EXPECT_EQ(TrimText(" \r\n  \r\n"), "");
    EXPECT_EQ(TrimText(""), "");
}

TEST(Disk, GetExecPathIsTheProgramsFolderWithOneTrailingSlash)
{
    const QString path = GetExecPath();
    EXPECT_EQ(path, QCoreApplication::applicationDirPath() + "/");
    EXPECT_FALSE(path.endsWith("//"));
    EXPECT_TRUE(QDir(path).exists());
}

// Both ends are closed: ranges that share only the value 10 overlap, while 10 and 11 do not.
TEST(TavGraphics, RangesOverlapIncludesBothEnds)
{
    EXPECT_TRUE(RangesOverlap(0, 10, 10, 20));
    EXPECT_TRUE(RangesOverlap(10, 20, 0, 10));
    EXPECT_FALSE(RangesOverlap(0, 10, 11, 20));
    EXPECT_FALSE(RangesOverlap(11, 20, 0, 10));
    EXPECT_TRUE(RangesOverlap(0, 10, 2, 5));
    EXPECT_TRUE(RangesOverlap(2, 5, 0, 10));
    EXPECT_TRUE(RangesOverlap(-20, -10, -10, 0));
    EXPECT_FALSE(RangesOverlap(-20, -11, -10, 0));

    // Both axes must overlap.
    EXPECT_TRUE(RectsOverlap(bounds(0, 0, 10, 10), bounds(10, 10, 5, 5)));
    // The corner-touching pair above overlaps on both axes. Here a gap of one row on y alone is
    // enough to say no.
    EXPECT_FALSE(RectsOverlap(bounds(0, 0, 10, 10), bounds(5, 11, 5, 5)));
    EXPECT_FALSE(RectsOverlap(bounds(0, 0, 10, 10), bounds(11, 5, 5, 5)));
}

// The second monitor ends at x = 0 and the primary starts there. The expectations treat the right
// edge as outside, so x = 0 belongs to the primary. At (-100, 1050) the point is 26 rows below the
// second monitor but 100 columns left of the primary, so the second wins. At (-10, 1060) it is 36
// rows from the second and 10 columns from the primary, so the primary wins.
TEST(TavGraphics, NearestMonitorOnADescribedLayout)
{
    Monitors layout(TwoMonitors);
    EXPECT_EQ(MonitorFromPoint(100, 100), 0);
    EXPECT_EQ(MonitorFromPoint(-1, 500), 1);
    EXPECT_EQ(MonitorFromPoint(0, 500), 0) << "right edge belongs to the next monitor";
    EXPECT_EQ(MonitorFromPoint(5000, 100), 0) << "far right: nearest is the primary";
    EXPECT_EQ(MonitorFromPoint(-5000, 2000), 1);
    EXPECT_EQ(MonitorFromPoint(-100, 1050), 1) << "below the second, closest to it";
    EXPECT_EQ(MonitorFromPoint(-10, 1060), 0) << "beside the primary, closest to it";
    EXPECT_EQ(GetMonitorRect(-100, 10), bounds(-1280, 0, 1280, 1024));
    EXPECT_EQ(GetMonitorRect(100, 5000), bounds(0, 0, 1920, 1080));

    // Equally near both: the lower index.
    Monitors gap({bounds(0, 0, 100, 100), bounds(201, 0, 100, 100)});
    // The first monitor's last column is 99. x = 150 is 51 pixels from both 99 and 201, so the tie
    // goes to index 0, while 149 and 151 are each one pixel nearer one side.
    EXPECT_EQ(MonitorFromPoint(149, 50), 0);
    EXPECT_EQ(MonitorFromPoint(150, 50), 0);
    EXPECT_EQ(MonitorFromPoint(151, 50), 1);
}

// Only the monitor under the centre is measured. (-8, -8, 1936, 1096) is centred at 960, 540 on
// the primary and is at least 1920 by 1080. (-1500, 0, 1400, 1100) is centred at -800, 550 on the
// second monitor and is at least 1280 by 1024.
TEST(TavGraphics, CoversMonitorNeedsBothSizesOfTheMonitorNearestTheCentre)
{
    Monitors layout(TwoMonitors);
    EXPECT_TRUE(CoversMonitor(0, 0, 1920, 1080));
    EXPECT_TRUE(CoversMonitor(-8, -8, 1936, 1096)) << "maximized bounds overhang by the frame";
    EXPECT_FALSE(CoversMonitor(0, 0, 2500, 1079)) << "wider only";
    EXPECT_FALSE(CoversMonitor(0, 0, 1919, 2000)) << "higher only";
    // Centred on the smaller second monitor.
    EXPECT_TRUE(CoversMonitor(-1280, 0, 1280, 1024));
    EXPECT_FALSE(CoversMonitor(-1280, 0, 1280, 1023));
    // A window centred on the second monitor is measured against it only.
    EXPECT_FALSE(CoversMonitor(-1280, 0, 1280, 1024 - 1));
    EXPECT_TRUE(CoversMonitor(-1500, 0, 1400, 1100));
}

// A rectangle whose edge lies on a monitor's edge counts as on it. -1761 - 480 ends at -1281, one
// column left of the second monitor, and a top of 1081 starts one row below the primary.
TEST(TavGraphics, IsOnAnyMonitorCountsTouchingEdges)
{
    Monitors layout(TwoMonitors);
    EXPECT_TRUE(IsOnAnyMonitor(1920, 0, 480, 600)) << "left edge on the primary's right edge";
    EXPECT_FALSE(IsOnAnyMonitor(1921, 0, 480, 600));
    EXPECT_TRUE(IsOnAnyMonitor(-1760, 100, 480, 600)) << "on the second monitor";
    EXPECT_FALSE(IsOnAnyMonitor(-1281 - 480, 100, 480, 600));
    EXPECT_FALSE(IsOnAnyMonitor(0, 1081, 100, 100)) << "below every monitor";

    // Extreme stored values neither wrap around nor crash.
    EXPECT_FALSE(IsOnAnyMonitor(INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX));
    EXPECT_TRUE(CoversMonitor(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX));
    EXPECT_FALSE(CoversMonitor(INT32_MIN, INT32_MIN, -1, -1));
    EXPECT_TRUE(IsOnAnyMonitor(INT32_MIN, 0, INT32_MAX, 10));
}

TEST(TavGraphics, NoMonitorsAtAllGivesNothingToCoverOrBeOn)
{
    // An empty layout makes the index -1 and the rectangle an empty TRect, and no bounds can cover
    // a monitor or lie on one.
    Monitors none({});
    EXPECT_EQ(MonitorFromPoint(0, 0), -1);
    EXPECT_EQ(GetMonitorRect(0, 0), TRect{});
    EXPECT_FALSE(CoversMonitor(0, 0, 1024, 768));
    EXPECT_FALSE(IsOnAnyMonitor(0, 0, 1024, 768));
}

TEST(TavGraphics, DefaultSourceIsTheApplicationsScreens)
{
    // With no Monitors in scope, the list is expected to follow QGuiApplication's screens one for
    // one.
    const QList<TRect> monitors = GetMonitorRects();
    ASSERT_EQ(monitors.size(), QGuiApplication::screens().size());
    const QRect g = QGuiApplication::screens().first()->geometry();
    EXPECT_EQ(monitors.first(), bounds(g.x(), g.y(), g.width(), g.height()));
}

TEST_F(PlacementTest, IniIntegersReadBackAndKeepTheRestOfTheFile)
{
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Left", 7), 7) << "no file";
    // The write creates the file with a comment, a section written in lower case, a key with
    // spaces and a hex value, a non-number, a quoted number and a value beyond int.
    writeAll(ini, "; kept comment\n[Other]\nLeft=5\nName=text\n\n[tfmmain]\nwidth = 0x10\nTop=abc\n"
                  "Height=\"300\"\nBig=99999999999\n");
    // Sections match without regard to case, so [tfmmain] answers for TfmMain, and "0x10" reads as
    // 16.
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Width", 0), 16) << "hex, names without case";
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Top", -3), -3) << "not an integer";
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Height", 0), 300);
    // 99999999999 does not fit an int, so the default comes back.
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Big", 1), 1) << "out of range";
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Left", 9), 9) << "other section's key";
    EXPECT_EQ(ReadIniInteger(ini, "Missing", "Left", 8), 8);

    WriteIniInteger(ini, "TfmMain", "Width", -1024);
    WriteIniInteger(ini, "TfmMain", "Left", 0);
    WriteIniInteger(ini, "TfmModule", "Top", 12);
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Width", 0), -1024);
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Left", 9), 0);
    EXPECT_EQ(ReadIniInteger(ini, "TfmModule", "Top", 0), 12);
    EXPECT_EQ(ReadIniInteger(ini, "Other", "Left", 0), 5);
    const QString text = readAll(ini);
    EXPECT_TRUE(text.startsWith("; kept comment\n[Other]\nLeft=5\nName=text\n")) << qPrintable(text);
    // The writes must leave the earlier lines unchanged, add one new [TfmModule] section and keep
    // a single Width key.
    EXPECT_EQ(text.count("Width"), 1);
    EXPECT_EQ(text.count("[TfmModule]"), 1);
}

TEST_F(PlacementTest, IniFailuresGiveDefaultsAndLoseNothing)
{
    // A folder in the file's place cannot be read or written.
    ASSERT_TRUE(QDir(dir.path()).mkdir("FormInfo.ini"));
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Left", 4), 4);
    EXPECT_FALSE(WriteIniInteger(ini, "TfmMain", "Left", 1));
    EXPECT_TRUE(QFileInfo(ini).isDir());

    // A folder that does not exist.
    const QString nowhere = dir.filePath("missing/FormInfo.ini");
    EXPECT_FALSE(WriteIniInteger(nowhere, "TfmMain", "Left", 1));
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_EQ(ReadIniInteger(nowhere, "TfmMain", "Left", 2), 2);

    // Names that would break the file's lines are refused.
    const QString other = dir.filePath("other.ini");
    writeAll(other, "[A]\nKey=1\n");
    // A section or key holding ']', '=' or a line break, or an empty section, would break the
    // file's lines. The writes must refuse them and leave the file byte for byte as it was.
    EXPECT_FALSE(WriteIniInteger(other, "A]\n[B", "Key", 2));
    WriteIniInteger(other, "A", "Key=3\nX", 4);
    WriteIniInteger(other, "", "Key", 5);
    EXPECT_EQ(readAll(other), "[A]\nKey=1\n");
    EXPECT_EQ(ReadIniInteger(other, "A", "Key", 0), 1);

    // Binary junk reads as missing and a write adds to it.
    const QString junk = dir.filePath("junk.ini");
    // The size 14 is given because the data holds a zero byte, which would otherwise end the C
    // string early.
    writeAll(junk, QByteArray("\xff\xfe\x00[\x01=\n]]]\n=\n[=", 14));
    EXPECT_EQ(ReadIniInteger(junk, "TfmMain", "Left", 6), 6);
    // Lines that make no sense are skipped on reading, and a write can still add a readable
    // section to the file.
    EXPECT_TRUE(WriteIniInteger(junk, "TfmMain", "Left", 11));
    EXPECT_EQ(ReadIniInteger(junk, "TfmMain", "Left", 6), 11);
}

TEST_F(PlacementTest, ReadOnlyFileKeepsItsValues)
{
    // Permission bits do not stop the superuser, so the check would be meaningless there.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    writeAll(ini, "[TfmMain]\nLeft=3\n");
    QFile::setPermissions(ini, QFile::ReadOwner);
    WriteIniInteger(ini, "TfmMain", "Left", 9);
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Left", 0), 3);
    // The owner gets write permission back once the check is done.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(PlacementTest, WritableFileInAFolderThatTakesNoNewFilesIsStillWritten)
{
    writeAll(ini, "[TfmMain]\nLeft=3\n");
    // LockFolder(path, true) is expected to stop new files in the folder while existing ones stay
    // writable.
    if (!LockFolder(dir.path(), true))
        GTEST_SKIP() << "cannot make the folder refuse new files here";
    WriteIniInteger(ini, "TfmMain", "Left", 9);
    WriteIniInteger(ini, "TfmModule", "Top", -4);
    // Results are only gathered while the folder is locked and checked after it is unlocked, so
    // that no check runs before the unlock.
    const int left = ReadIniInteger(ini, "TfmMain", "Left", 0);
    const int top = ReadIniInteger(ini, "TfmModule", "Top", 0);
    // A file that does not exist yet cannot be made there: nothing happens.
    const QString other = dir.filePath("Other.ini");
    WriteIniInteger(other, "TfmMain", "Left", 1);
    ASSERT_TRUE(LockFolder(dir.path(), false));
    EXPECT_EQ(left, 9);
    EXPECT_EQ(top, -4);
    EXPECT_FALSE(QFile::exists(other));
    // The folder must hold only FormInfo.ini, so a write in place must leave no other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"FormInfo.ini"});
}

TEST_F(PlacementTest, ProcessesWritingAtOnceLoseNoneOfEachOthersKeys)
{
    // Two programs of one folder, each writing its own section key by key,
    // each write reading the file and writing it back whole.
    constexpr int Keys = 150;
    // Each child writes 150 keys to its own section and reports through its exit code. _exit skips
    // the atexit handlers and static destructors of the copy that fork made of the test process.
    const auto writer = [this](const QString &Section) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool all = true;
            for (int i = 0; i < Keys; ++i)
                all &= WriteIniInteger(ini, Section, QString("Key%1").arg(i), i);
            _exit(all ? 0 : 1);
        }
        return pid;
    };
    const pid_t first = writer("First");
    const pid_t second = writer("Second");
    // fork returns -1 on failure, which these checks catch before waitpid.
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int lost = 0;
    for (const char *section : {"First", "Second"}) {
        for (int i = 0; i < Keys; ++i)
            lost += ReadIniInteger(ini, section, QString("Key%1").arg(i), -1) != i;
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * Keys << " keys";

    // A program that holds the lock and hangs: written all the same, and said.
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // An exclusive flock on the folder is held while writing. The write is expected to finish
    // anyway and to leave one trace line that mentions the lock.
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    TraceCapture trace;
    EXPECT_TRUE(WriteIniInteger(ini, "First", "Key0", -1));
    ::close(folder);
    EXPECT_EQ(ReadIniInteger(ini, "First", "Key0", 0), -1);
    ASSERT_EQ(trace.lines().size(), 1);
    EXPECT_TRUE(trace.lines().first().contains("lock")) << qPrintable(trace.lines().first());
}

TEST_F(PlacementTest, AnIniFileBeyondFourMiBIsUsedAsFarAsItIsReadAndSaysSoWhenWritten)
{
    // The file starts with a TfmModule section, grows past 5 MiB with 1000-byte lines and ends
    // with a Tail section.
    QByteArray data = "[TfmModule]\nLeft=5\n\n[Junk]\n";
    while (data.size() < 5 * 1024 * 1024)
        data += "Line=" + QByteArray(1000, 'x') + '\n';
    data += "[Tail]\nKey=1\n";
    writeAll(ini, data);
    EXPECT_EQ(ReadIniInteger(ini, "TfmModule", "Left", 0), 5);
    TraceCapture trace;
    // The write must keep what was read within 4 MiB, including TfmModule, and drop the Tail
    // section beyond it. It must also leave the file at 4 MiB or less and say so in one trace
    // line.
    EXPECT_TRUE(WriteIniInteger(ini, "TfmMain", "Left", 7));
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Left", 0), 7);
    EXPECT_EQ(ReadIniInteger(ini, "TfmModule", "Left", 0), 5);
    EXPECT_EQ(ReadIniInteger(ini, "Tail", "Key", 0), 0) << "beyond what is read";
    EXPECT_LE(QFileInfo(ini).size(), 4 * 1024 * 1024);
    ASSERT_EQ(trace.lines().size(), 1);
    EXPECT_TRUE(trace.lines().first().contains("larger than 4 MiB")) << qPrintable(trace.lines().first());

    // One line beyond the limit: nothing of it is used, the placement is.
    writeAll(ini, QByteArray(5 * 1024 * 1024, 'x'));
    EXPECT_TRUE(WriteIniInteger(ini, "TfmMain", "Left", 8));
    EXPECT_EQ(readAll(ini), "[TfmMain]\nLeft=8\n");

    // Bytes that are not text grow when read as text: they are not written
    // back, and the placement is read the next time.
    QByteArray junk;
    // The bytes from 0x80 to 0xBF are not valid UTF-8 on their own. Each one read as text turns
    // into a three-byte replacement character, which would make the file larger if written back.
    for (int i = 0; junk.size() < 5 * 1024 * 1024; ++i)
        junk += (i % 50 == 49) ? '\n' : char(0x80 + i % 64);
    writeAll(ini, junk);
    EXPECT_TRUE(WriteIniInteger(ini, "TfmMain", "Left", 9));
    EXPECT_EQ(ReadIniInteger(ini, "TfmMain", "Left", 0), 9);
    EXPECT_LE(QFileInfo(ini).size(), 4 * 1024 * 1024);
}

TEST_F(PlacementTest, FirstStartTakesTheDefaultsAndSavesOnFree)
{
    Monitors layout(TwoMonitors);
    TfmMain form;
    form.setGeometry(50, 60, 300, 200);
    // No section exists yet, so the default bounds (0, 0, 1024, 768) are applied to the outer
    // frame, replacing the geometry set above.
    auto info = std::make_unique<TSaveFormInfo>(&form, 0, 0, 1024, 768);
    EXPECT_EQ(info->Section(), "TfmMain");
    EXPECT_EQ(info->parent(), &form);
    EXPECT_EQ(form.frameGeometry(), QRect(0, 0, 1024, 768));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(QFile::exists(ini)) << "creating reads only";

    form.setGeometry(-1000, 20, 640, 480);
    // Destroying the info saves the form's current bounds, here on the second monitor at -1000.
    info.reset();
    EXPECT_EQ(stored("TfmMain"), QRect(-1000, 20, 640, 480));

    // The next window of the class comes back there.
    TfmMain again;
    TSaveFormInfo second(&again, 0, 0, 1024, 768);
    EXPECT_EQ(again.frameGeometry(), QRect(-1000, 20, 640, 480));
}

TEST_F(PlacementTest, SmallMonitorOrMonitorSizedBoundsMaximize)
{
    // The only monitor is 1024 by 768, so default bounds of the same size cover it and the form
    // opens maximized. Its normal size stays the 300 by 200 it had.
    Monitors small({bounds(0, 0, 1024, 768)});
    TfmMain form;
    form.setGeometry(10, 10, 300, 200);
    TSaveFormInfo info(&form, 0, 0, 1024, 768);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    EXPECT_EQ(form.size(), QSize(300, 200)) << "restores to its own size";

    // Larger in one direction only does not maximize.
    store("TfmModule", 0, 0, 2000, 700);
    TfmModule wide;
    TSaveFormInfo wideInfo(&wide, 0, 0, 480, 600);
    EXPECT_FALSE(wide.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(wide.frameGeometry(), QRect(0, 0, 2000, 700));
}

TEST_F(PlacementTest, StoredZeroSizesAreMissingButZeroPositionsAreReal)
{
    Monitors layout(TwoMonitors);
    // A stored width of 0 and a height of -5 count as missing, so 480 by 600 from the defaults is
    // used. The stored left and top of 0, 0 are real and replace the default 1024, 40.
    store("TfmModule", 0, 0, 0, -5);
    TfmModule form;
    form.setGeometry(300, 300, 100, 100);
    TSaveFormInfo info(&form, 1024, 40, 480, 600);
    EXPECT_EQ(form.frameGeometry(), QRect(0, 0, 480, 600));
}

TEST_F(PlacementTest, BoundsOnNoMonitorLeaveTheFormAlone)
{
    // Stored while a third monitor stood to the right; it has been unplugged.
    store("TfmModule", 1920 + 200, 100, 480, 600);
    Monitors layout(TwoMonitors);
    TfmModule form;
    form.setGeometry(30, 40, 200, 100);
    TSaveFormInfo info(&form, 0, 0, 480, 600);
    EXPECT_EQ(form.frameGeometry(), QRect(30, 40, 200, 100));

    // Touching the primary's right edge still counts as on it, and so it is
    // brought wholly onto it.
    store("TfmModule", 1920, 100, 480, 600);
    TfmModule touching;
    TSaveFormInfo touchingInfo(&touching, 0, 0, 480, 600);
    // The left edge lies on the primary's right edge, so the form is moved left by its width, to
    // 1920 - 480 = 1440.
    EXPECT_EQ(touching.frameGeometry(), QRect(1920 - 480, 100, 480, 600));
}

TEST_F(PlacementTest, BoundsShowingTooLittleToDragTheWindowAreBroughtOntoTheMonitor)
{
    Monitors layout(TwoMonitors);
    // The form has a minimum of 480 by 600; each call seeds the section, builds a fresh form and
    // returns where it ended up.
    const auto place = [this](int L, int T, int W, int H) {
        store("TfmModule", L, T, W, H);
        TfmModule form;
        form.setMinimumSize(480, 600);
        TSaveFormInfo info(&form, 0, 0, 480, 600);
        return form.frameGeometry();
    };
    // At 1900 only 20 columns show, so the right edge is brought to 1920. At 1800, 120 columns
    // show and the bounds are kept.
    EXPECT_EQ(place(1900, 100, 480, 600), QRect(1440, 100, 480, 600)) << "a 20-pixel strip";
    EXPECT_EQ(place(1800, 100, 480, 600), QRect(1800, 100, 480, 600)) << "enough shows: as stored";
    // A top of 1070 leaves 10 rows on the primary, so the form moves up until its bottom is at
    // 1080, which gives a top of 480.
    EXPECT_EQ(place(100, 1070, 480, 600), QRect(100, 480, 480, 600)) << "no room for the title bar";
    // The right edge at -1260 leaves 20 columns on the second monitor, so the left edge is moved
    // to that monitor's left edge, -1280.
    EXPECT_EQ(place(-1740, 100, 480, 600), QRect(-1280, 100, 480, 600)) << "a strip on the second";
    // Held to the form's minimum first, then measured.
    EXPECT_EQ(place(1860, 100, 1, 1), QRect(1440, 100, 480, 600));
}

TEST_F(PlacementTest, HostileValuesStillGiveAWindowWhoseTitleBarCanBeReached)
{
    Monitors layout(TwoMonitors);
    // Beyond what X11 can map, and the top above every monitor.
    store("TfmModule", -2000000000, -200, 2147483647, 800);
    TfmModule form;
    TSaveFormInfo info(&form, 0, 0, 480, 600);
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.frameGeometry(), QRect(-32767, 0, 32767, 800));

    // Large enough to cover: maximized on the monitor nearest the centre.
    store("TfmModule", -2000000000, -200, 2147483647, 100000);
    TfmModule covering;
    TSaveFormInfo coveringInfo(&covering, 0, 0, 480, 600);
    EXPECT_TRUE(covering.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(covering.pos(), QPoint(-1280, 0));

    // Only the top is brought down; the rest is as stored.
    store("TfmModule", 100, -50, 480, 600);
    TfmModule high;
    TSaveFormInfo highInfo(&high, 0, 0, 480, 600);
    EXPECT_EQ(high.frameGeometry(), QRect(100, 0, 480, 600));
}

TEST_F(PlacementTest, AMaximizedWindowIsStoredAsLargeAsItsMonitor)
{
    // A window manager's maximized bounds stop short of the monitor by its
    // panels; stored so, the window would come back unmaximized.
    Monitors layout(TwoMonitors);
    QRect frame;
    {
        TfmMain form;
        TSaveFormInfo info(&form, 0, 0, 1024, 768);
        // The bounds set here stand for a window manager's maximized bounds, which stop short of
        // 1920 by 1080.
        form.setGeometry(0, 30, 1900, 1000);
        form.setWindowState(Qt::WindowMaximized);
        frame = form.frameGeometry();
    }
    // The frame is checked to be narrower than the monitor, so the stored 1920 by 1080 below can
    // only come from the monitor's size.
    ASSERT_LT(frame.width(), 1920);
    EXPECT_EQ(stored("TfmMain"), QRect(frame.x(), frame.y(), 1920, 1080));
    TfmMain again;
    TSaveFormInfo info(&again, 0, 0, 1024, 768);
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST_F(PlacementTest, ModuleWindowsShareOneSection)
{
    Monitors layout(TwoMonitors);
    {
        TfmModule first;
        first.Info = std::make_unique<TSaveFormInfo>(&first, 1024, 0, 480, 600);
        EXPECT_EQ(first.frameGeometry(), QRect(1024, 0, 480, 600));
        // Only the position changes; the 480 by 600 from the defaults stays. The Info is destroyed
        // with the form at the end of this scope, and that saves the bounds.
        first.move(1200, 50);
    }
    TfmModule second;
    second.Info = std::make_unique<TSaveFormInfo>(&second, 0, 0, 480, 600);
    // The second window reads the section the first one saved, not its own defaults at 0, 0.
    EXPECT_EQ(second.frameGeometry(), QRect(1200, 50, 480, 600));
}

TEST_F(PlacementTest, UnreadableFileGivesDefaultsAndNothingBreaks)
{
    Monitors layout(TwoMonitors);
    // A folder at the ini path makes the file unreadable and unwritable, so the defaults apply and
    // the folder stays in place.
    ASSERT_TRUE(QDir(dir.path()).mkdir("FormInfo.ini"));
    {
        TfmMain form;
        TSaveFormInfo info(&form, 10, 20, 800, 600);
        EXPECT_EQ(form.frameGeometry(), QRect(10, 20, 800, 600));
    }
    EXPECT_TRUE(QFileInfo(ini).isDir());

    // A form without placement memory of its own is harmless too.
    TSaveFormInfo orphan(nullptr, 0, 0, 100, 100);
    orphan.SaveInfo();
    EXPECT_TRUE(orphan.Section().isEmpty());
}

TEST_F(PlacementTest, AFormThatForgetsToFreeItStillSavesUnderItsOwnClass)
{
    Monitors layout(TwoMonitors);
    {
        auto *form = new TfmMain;
        new TSaveFormInfo(form, 0, 0, 1024, 768);
        form->setGeometry(5, 6, 700, 500);
        // QWidget's destructor deletes the children when the form's dynamic type is already
        // QWidget. The second check below makes sure nothing was saved under that name.
        delete form; // frees the placement memory as its child
    }
    EXPECT_EQ(stored("TfmMain"), QRect(5, 6, 700, 500));
    EXPECT_EQ(stored("QWidget"), QRect(-1, -1, -1, -1));
}

TEST_F(PlacementTest, ShownWindowsStoreTheirOuterBoundsAndMaximizedOnesReopenMaximized)
{
    // The real screens here: the window manager decides maximized bounds.
    {
        TfmMain form;
        // This uses the real screens rather than a Monitors layout.
        TSaveFormInfo info(&form, 20, 30, 400, 300);
        form.show();
        ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
        info.SaveInfo();
        const QRect outer = form.frameGeometry();
        EXPECT_EQ(stored("TfmMain"), outer);
        // The default 400 by 300 applies to the outer frame, title bar and borders included.
        EXPECT_EQ(outer.size(), QSize(400, 300)) << "outer size, frame included";
        form.showMaximized();
        // Not asserted: a platform that does not maximize is skipped below.
        static_cast<void>(WaitFor([&] { return form.frameGeometry().width() > 400; }));
    }
    const QRect saved = stored("TfmMain");
    const QRect screen = QGuiApplication::screens().first()->geometry();
    // If the maximized bounds that were saved do not reach the screen's size, the reopen check
    // cannot hold, so the test is skipped.
    if (saved.width() < screen.width() || saved.height() < screen.height())
        GTEST_SKIP() << "this platform does not maximize to the screen's size";
    TfmMain again;
    TSaveFormInfo info(&again, 0, 0, 1024, 768);
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

#include "tst_placement.moc"
