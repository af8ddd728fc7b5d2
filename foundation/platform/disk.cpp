// Stands in for the platform's program-folder and ini-file routines; QSettings cannot keep the file as the system writes it (it rewrites it whole, sorted, with case-sensitive keys and its own escapes, and drops comments).
#include "disk.h"

#include "debugtrace.h"
#include "inttext.h"
#include "posixcalls.h"
#include "savefile.h"
#include "strg.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

// Only this much of an ini file is read: a bigger one is not ours, and
// what lies beyond is dropped when the file is next written.
constexpr qint64 MaxIniSize = 4 * 1024 * 1024;

std::mutex &iniMutex()
{
    static std::mutex m;
    return m;
}

// Keeps other processes out of the ini file between reading it and writing
// it back, so that every section another program wrote in between survives.
// The lock is on the file's folder, not the file: the file is replaced by a
// rename, so a lock on it would be left behind on the old one, and a lock
// file could not be made in a folder that takes no new files. A peer that
// holds the lock too long (a hung program) is waited for a while only; the
// file is then used without the lock, and the trace says so.
class TFolderLock
{
public:
    TFolderLock(const QString &AFileName, bool AExclusive)
    {
        const QByteArray folder = QFile::encodeName(QFileInfo(AFileName).absolutePath());
        if (folder.contains('\0'))
            return;
        FHandle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FHandle < 0)
            return;
        const int operation = (AExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (::flock(FHandle, operation) != 0) {
            const int error = errno;
            if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= giveUp) {
                if (error == EWOULDBLOCK)
                    DebugTrace(QStringLiteral("Disk - %1: another program holds its folder's lock; used without it")
                                   .arg(AFileName));
                ::close(std::exchange(FHandle, -1));
                return;
            }
            QThread::msleep(2);
        }
    }
    ~TFolderLock()
    {
        // Closing the last handle releases the lock.
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

private:
    int FHandle = -1;
};

// Names that would split or mislead a line are refused outright.
bool validName(const QString &Name, bool IsSection)
{
    if (Name.trimmed().isEmpty())
        return false;
    for (const QChar c : Name) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return false;
        if (IsSection ? c == u']' : (c == u'=' || c == u'['))
            return false;
    }
    if (!IsSection && Name.trimmed().startsWith(u';'))
        return false;
    return true;
}

enum class LoadResult { Missing, Loaded, Unreadable };

// Lines of the ini file; a file beyond MaxIniSize gives its lines that end
// within it, and ACut is then set.
LoadResult loadLines(const QString &FileName, QStringList &Lines, bool *ACut = nullptr)
{
    Lines.clear();
    if (ACut)
        *ACut = false;
    if (!QFileInfo::exists(FileName))
        return LoadResult::Missing;
    // Only a regular file is read: a pipe would wait for a writer, a device
    // may never end.
    const TOpenedFile opened = OpenRegularFileForReading(FileName);
    QFile file;
    if (opened.Handle < 0
        || !file.open(opened.Handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (opened.Handle >= 0)
            ::close(opened.Handle);
        return LoadResult::Unreadable;
    }
    QByteArray data = file.read(MaxIniSize + 1);
    if (file.error() != QFileDevice::NoError)
        return LoadResult::Unreadable;
    if (data.size() > MaxIniSize) {
        data.truncate(data.lastIndexOf('\n', MaxIniSize - 1) + 1);
        if (ACut)
            *ACut = true;
    }
    // The decoder drops a leading byte-order mark.
    QStringDecoder decode(QStringConverter::Utf8);
    const QString text = decode(data);
    Lines = text.split(u'\n');
    for (QString &line : Lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();
    return LoadResult::Loaded;
}

// "[name]" gives name; any other line gives a null string.
QString sectionOf(const QString &Line)
{
    const QString t = Line.trimmed();
    if (!t.startsWith(u'['))
        return QString();
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return QString();
    return t.mid(1, close - 1).trimmed();
}

bool isKeyLine(const QString &Line, const QString &Key, QString *Value = nullptr)
{
    const QString t = Line.trimmed();
    if (t.startsWith(u';'))
        return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0 || t.left(eq).trimmed().compare(Key, Qt::CaseInsensitive) != 0)
        return false;
    if (Value)
        *Value = t.mid(eq + 1).trimmed();
    return true;
}

// Index of the section's header line, -1 when absent; End is the index after
// its last line.
int findSection(const QStringList &Lines, const QString &Section, int &End)
{
    for (int i = 0; i < Lines.size(); ++i) {
        const QString name = sectionOf(Lines.at(i));
        if (name.isNull() || name.compare(Section, Qt::CaseInsensitive) != 0)
            continue;
        End = i + 1;
        while (End < Lines.size() && sectionOf(Lines.at(End)).isNull())
            ++End;
        return i;
    }
    End = -1;
    return -1;
}

// Of a file cut at MaxIniSize: the lines that can be read back (no bytes
// that were not text), no more than leave room for the keys being written,
// so that the file written stays within the limit and they are read next
// time. Returns how many lines are kept.
qsizetype keepReadable(QStringList &Lines)
{
    constexpr qint64 Room = 64 * 1024;
    qint64 size = 0;
    QStringList kept;
    for (const QString &line : std::as_const(Lines)) {
        if (line.contains(QChar::ReplacementCharacter))
            continue;
        size += line.toUtf8().size() + 1;
        if (size > MaxIniSize - Room)
            break;
        kept.append(line);
    }
    Lines = kept;
    return kept.size();
}

// Sets Key to Value in Section, adding the section and the key where missing.
void setKey(QStringList &Lines, const QString &Section, const QString &Key, int32_t Value)
{
    const QString line = Key + u'=' + QString::number(Value);
    int end = -1;
    const int header = findSection(Lines, Section, end);
    if (header < 0) {
        if (!Lines.isEmpty() && !Lines.last().trimmed().isEmpty())
            Lines.append(QString());
        Lines.append(u'[' + Section + u']');
        Lines.append(line);
        return;
    }
    for (int i = header + 1; i < end; ++i) {
        if (isKeyLine(Lines.at(i), Key)) {
            Lines[i] = line;
            return;
        }
    }
    // After the section's last non-blank line.
    int at = end;
    while (at > header + 1 && Lines.at(at - 1).trimmed().isEmpty())
        --at;
    Lines.insert(at, line);
}

} // namespace

QString GetExecPath()
{
    QString path = QCoreApplication::instance()
                       ? QCoreApplication::applicationDirPath()
                       : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    IncludeTrailingChar(path, u'/');
    return path;
}

int32_t ReadIniInteger(const QString &FileName, const QString &Section, const QString &Key,
                       int32_t Default)
{
    try {
        if (!validName(Section, true) || !validName(Key, false))
            return Default;
        QStringList lines;
        {
            std::lock_guard lock(iniMutex());
            // A peer writing in place must not be read half way.
            const TFolderLock shared(FileName, false);
            if (loadLines(FileName, lines) != LoadResult::Loaded)
                return Default;
        }
        int end = -1;
        const int header = findSection(lines, Section, end);
        if (header < 0)
            return Default;
        for (int i = header + 1; i < end; ++i) {
            QString value;
            if (!isKeyLine(lines.at(i), Key, &value))
                continue;
            // A value in matching quotes reads without them.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
                && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            int32_t result = 0;
            return ParseInt32(value, result) ? result : Default;
        }
        return Default;
    } catch (...) {
        return Default;
    }
}

bool WriteIniInteger(const QString &FileName, const QString &Section, const QString &Key,
                     int32_t Value)
{
    return WriteIniIntegers(FileName, Section, {{Key, Value}});
}

bool WriteIniIntegers(const QString &FileName, const QString &Section,
                      const QList<QPair<QString, int32_t>> &Values)
{
    try {
        if (!validName(Section, true))
            return false;
        for (const auto &value : Values) {
            if (!validName(value.first, false))
                return false;
        }
        std::lock_guard lock(iniMutex());
        const TFolderLock exclusive(FileName, true);
        QStringList lines;
        bool cut = false;
        const LoadResult loaded = loadLines(FileName, lines, &cut);
        // A file we cannot read, or may not write, keeps what it holds.
        if (loaded == LoadResult::Unreadable)
            return false;
        if (loaded == LoadResult::Loaded && !QFileInfo(FileName).isWritable())
            return false;

        qsizetype kept = lines.size();
        if (cut)
            kept = keepReadable(lines);
        for (const auto &[key, value] : Values)
            setKey(lines, Section, key, value);

        // Whole or not at all: a window's placement is never left half
        // written, and a pipe or a device in the file's place stays.
        const QString failure = SaveFileWhole(FileName, lines.join(u'\n').toUtf8() + '\n');
        if (cut) {
            DebugTrace(failure.isEmpty()
                           ? QStringLiteral("WriteIniInteger - %1 was larger than 4 MiB; written back with the "
                                            "%2 lines of its first 4 MiB that could be read, the rest dropped")
                                 .arg(FileName).arg(kept)
                           : QStringLiteral("WriteIniInteger - %1 is larger than 4 MiB and could not be "
                                            "written back: %2").arg(FileName, failure));
        }
        return failure.isEmpty();
    } catch (...) {
        // The file keeps its old values.
    }
    return false;
}
