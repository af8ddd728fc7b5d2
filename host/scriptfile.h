#pragma once

#include "kbhost_export.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

// A text file that cannot be read or written; the message names the file
// and says why.
class KBHOST_EXPORT EFileError : public std::runtime_error
{
public:
    explicit EFileError(const QString &AMessage);
    QString Message() const { return QString::fromUtf8(what()); }
};

// A script file's text that its encoding cannot hold; the message names the
// file, the first such character and its line.
class KBHOST_EXPORT EUnencodable : public EFileError
{
public:
    using EFileError::EFileError;
};

// Files larger than this are refused rather than loaded into the editor.
inline constexpr qint64 KMaxScriptFileSize = 16 * 1024 * 1024;

// How a script file writes its text: what Open found in it, so that Save
// writes it back alike. A new file is UTF-8 with line feeds and no mark.
struct KBHOST_EXPORT TTextFormat
{
    enum TEncoding { Utf8, Cp949 };
    TEncoding Encoding = Utf8;
    bool ByteOrderMark = false;  // UTF-8's EF BB BF before the text
    QString LineBreak = QStringLiteral("\n"); // LF, CR LF or CR

    bool operator==(const TTextFormat &) const = default;
};

// What a file on disk was when it was last read or written here, to tell
// whether another program has written it since. Empty for no file.
struct KBHOST_EXPORT TFileStamp
{
    bool Exists = false;
    quint64 Device = 0, Inode = 0;
    qint64 Size = 0, ModifiedNs = 0;

    bool operator==(const TFileStamp &) const = default;
    static TFileStamp Of(const QString &AFileName);
};

// The text of a script file: a regular file read as UTF-8 (a byte-order mark
// is skipped), else as CP949, the Korean Windows code page. AFormat, when
// given, receives the encoding, mark and line breaks found (the commonest
// of a mix), AStamp what the file was when read. Throws EFileError when the
// file is not a regular file, cannot be read, is too large or is text in
// neither.
KBHOST_EXPORT QString ReadScriptFile(const QString &AFileName, TTextFormat *AFormat = nullptr,
                                     TFileStamp *AStamp = nullptr);

// Writes ALines, each followed by AFormat's line break, in its encoding and
// with its mark, so that the file then holds its old text whole or the new
// text whole, in a folder that takes no new file too (see SaveFileWhole). A
// link is written through; a folder, a device or a pipe is refused. Throws
// EUnencodable, before anything is written, when the encoding cannot hold
// the text, and EFileError naming the file and the cause when it cannot be
// written.
KBHOST_EXPORT void WriteScriptFile(const QString &AFileName, const QStringList &ALines,
                                   const TTextFormat &AFormat);
