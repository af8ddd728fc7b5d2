#include "scriptfile.h"

#include "posixcalls.h"
#include "savefile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

EFileError::EFileError(const QString &AMessage)
    : std::runtime_error(AMessage.toStdString())
{
}

namespace {

// Only a regular file is read: a pipe would block the program until someone
// writes to it, a device may never end.
int OpenRegularFile(const QString &AFileName)
{
    const TOpenedFile opened = OpenRegularFileForReading(AFileName);
    if (opened.NotRegular)
        throw EFileError(QStringLiteral("Cannot open \"%1\": it is not a regular file (a folder, a "
                                        "device or a pipe).")
                             .arg(AFileName));
    if (opened.Handle < 0)
        throw EFileError(QStringLiteral("Cannot open \"%1\": %2").arg(AFileName, opened.Error));
    return opened.Handle;
}

// ICU's "cp949" is IBM's code page; Windows tools write Microsoft's.
const char *const KCp949 = "windows-949";
const QByteArray KByteOrderMark("\xEF\xBB\xBF");

// The text of a file's bytes: UTF-8 (a byte-order mark dropped), else the
// Korean Windows code page. Nothing when it is neither, or holds a NUL, at
// which the editor's text would end.
std::optional<QString> DecodeText(const QByteArray &AData, TTextFormat::TEncoding &AEncoding)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(AData);
    AEncoding = TTextFormat::Utf8;
    if (!utf8.hasError() && !text.contains(QChar(0)))
        return text;
    QStringDecoder korean(KCp949, QStringDecoder::Flag::Stateless);
    if (!korean.isValid())
        return std::nullopt;
    text = korean(AData);
    AEncoding = TTextFormat::Cp949;
    if (korean.hasError() || text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

// The line break the text uses most; a line feed when it has none.
QString CommonestLineBreak(const QString &AText)
{
    qsizetype crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText.at(i) == u'\r') {
            if (i + 1 < AText.size() && AText.at(i + 1) == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (AText.at(i) == u'\n') {
            ++lf;
        }
    }
    if (crlf > lf && crlf >= cr)
        return QStringLiteral("\r\n");
    if (cr > lf && cr > crlf)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

// AText in the Korean code page, or nothing when the code page cannot hold
// all of it: a character it lacks, or one that only a look-alike stands for
// and that would read back as another.
std::optional<QByteArray> EncodeCp949(const QString &AText)
{
    QStringEncoder encoder(KCp949, QStringEncoder::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    const QByteArray data = encoder(AText);
    if (encoder.hasError())
        return std::nullopt;
    QStringDecoder decoder(KCp949, QStringDecoder::Flag::Stateless);
    if (decoder(data) != AText || decoder.hasError())
        return std::nullopt;
    return data;
}

[[noreturn]] void ThrowUnencodable(const QString &AFileName, const QStringList &ALines)
{
    for (int line = 0; line < ALines.size(); ++line) {
        const QString &text = ALines.at(line);
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(i, length);
            if (!EncodeCp949(character)) {
                const char32_t code = character.toUcs4().value(0);
                throw EUnencodable(QStringLiteral("\"%1\" is Korean (CP949) text, which cannot hold \"%2\" "
                                                  "(U+%3, line %4).")
                                       .arg(AFileName, character,
                                            QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'),
                                            QString::number(line + 1)));
            }
            i += length;
        }
    }
    throw EUnencodable(QStringLiteral("\"%1\" is Korean (CP949) text, which cannot hold this text.").arg(AFileName));
}

TFileStamp StampOf(const struct stat &st)
{
    TFileStamp stamp;
    stamp.Exists = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

} // namespace

TFileStamp TFileStamp::Of(const QString &AFileName)
{
    struct stat st {};
    return ::stat(QFile::encodeName(AFileName).constData(), &st) == 0 ? StampOf(st) : TFileStamp();
}

QString ReadScriptFile(const QString &AFileName, TTextFormat *AFormat, TFileStamp *AStamp)
{
    QFile file;
    if (!file.open(OpenRegularFile(AFileName), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw EFileError(QStringLiteral("Cannot open \"%1\": %2").arg(AFileName, file.errorString()));
    // Taken before reading, so that a write during the read shows as a change.
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0)
        throw EFileError(QStringLiteral("Cannot read \"%1\": %2").arg(AFileName, QString::fromLocal8Bit(std::strerror(errno))));
    const TFileStamp stamp = StampOf(st);
    if (file.size() > KMaxScriptFileSize)
        throw EFileError(QStringLiteral("\"%1\" is too large to edit (%2 bytes).")
                             .arg(AFileName)
                             .arg(file.size()));
    const QByteArray data = file.read(KMaxScriptFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read \"%1\": %2").arg(AFileName, file.errorString()));
    if (data.size() > KMaxScriptFileSize)
        throw EFileError(QStringLiteral("\"%1\" is too large to edit.").arg(AFileName));

    // Decoding with replacement characters would lose the file's text on the
    // next save; refuse a file that is not text in either encoding.
    TTextFormat format;
    const std::optional<QString> text = DecodeText(data, format.Encoding);
    if (!text)
        throw EFileError(QStringLiteral("\"%1\" is neither UTF-8 nor Korean (CP949) text.").arg(AFileName));
    format.ByteOrderMark = format.Encoding == TTextFormat::Utf8 && data.startsWith(KByteOrderMark);
    format.LineBreak = CommonestLineBreak(*text);
    if (AFormat)
        *AFormat = format;
    if (AStamp)
        *AStamp = stamp;
    return *text;
}

void WriteScriptFile(const QString &AFileName, const QStringList &ALines, const TTextFormat &AFormat)
{
    QString text;
    for (const QString &line : ALines)
        text += line + AFormat.LineBreak;
    QByteArray data;
    if (AFormat.Encoding == TTextFormat::Cp949) {
        const std::optional<QByteArray> encoded = EncodeCp949(text);
        if (!encoded)
            ThrowUnencodable(AFileName, ALines);
        data = *encoded;
    } else {
        data = (AFormat.ByteOrderMark ? KByteOrderMark : QByteArray()) + text.toUtf8();
    }
    const QString error = SaveFileWhole(AFileName, data);
    if (!error.isEmpty())
        throw EFileError(QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, error));
}
