/*
 * Tests the editor frame, its source widget and its line list. They check its initial ten lines
 * and its registration as the global editor and as the core's source of code, its options against
 * a stock QsciScintilla and lexer, unsmoothed drawing, the scroll-bar line tip, and how lines
 * split and join. They also cover the handlers for source-code and tool-bar packets, and loading
 * and saving files. The file tests check round trips in UTF-8 and CP949, that a file keeps its
 * line breaks, byte-order mark and encoding, and that a bad or non-regular file raises EFileError
 * while leaving the text and the modified flag as they were. Each test builds its own editor;
 * freeing it is checked to clear the global. Packet wraps one key and value in the TValueList that
 * the rp_ handlers take.
 */
#include "editorframe.h"
#include "hosttestsupport.h"
#include "messages.h"
#include "observerlist.h"
#include "packetcodes.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <sys/stat.h>
#include <Qsci/qscilexerjavascript.h>
#include <gtest/gtest.h>

namespace {

TValueList Packet(const QString &AKey, const QString &AValue)
{
    TValueList p;
    p.SetValues(AKey, AValue);
    return p;
}

} // namespace

TEST(EditorFrameTest, StartsWithTheTenLinesAndRegistersAsTheEditor)
{
    TfrEditor editor;
    EXPECT_EQ(GEditorFrame, &editor);
    EXPECT_EQ(editor.Lines().Count(), 10);
    EXPECT_EQ(editor.Lines().Strings(0), QStringLiteral("// Run 버턴을 클릭하면 한 번만 실행 됩니다."));
    EXPECT_EQ(editor.Lines().Strings(6), QStringLiteral("function loop() {"));
    EXPECT_EQ(editor.Lines().Strings(9), QString());
    // The initial lines are joined with CR LF, the same joining that Text() uses.
    EXPECT_EQ(EditorSourceText(), TfrEditor::InitialLines().join(QStringLiteral("\r\n")));
    // The core reaches the text through its ICore interface, under the method name as spelled
    // there.
    EXPECT_EQ(static_cast<ICore *>(TCore::Obj())->GetSouceCode(), EditorSourceText());
    // Only a lower bound is checked, so other observers may be registered too.
    EXPECT_GE(TCore::Obj()->View()->ObserverList()->Count(), 2);

    // The highlighter's three colours.
    EXPECT_EQ(editor.SynJScriptSyn->color(QsciLexerCPP::CommentLine), QColor(0, 128, 0));
    EXPECT_EQ(editor.SynJScriptSyn->color(QsciLexerCPP::Keyword), QColor(0, 0, 255));
    EXPECT_EQ(editor.SynJScriptSyn->color(QsciLexerCPP::DoubleQuotedString), QColor(128, 0, 0));
}

TEST(EditorFrameTest, HasItsListedOptionsAndTheComponentsDefaultsForEverythingElse)
{
    TfrEditor editor;
    TSourceEditor *ed = editor.moSrc;
    // Auto-indent, Tab as spaces, backspace unindents, the caret past the
    // end of a line.
    EXPECT_TRUE(ed->autoIndent());
    EXPECT_FALSE(ed->indentationsUseTabs());
    EXPECT_TRUE(ed->backspaceUnindents());
    // User-accessible virtual space lets the caret stand past the end of a line.
    EXPECT_EQ(ed->SendScintilla(QsciScintilla::SCI_GETVIRTUALSPACEOPTIONS),
              long(QsciScintilla::SCVS_USERACCESSIBLE));

    // A stock widget is the reference for every option the editor is expected to leave at its
    // default.
    const QsciScintilla plain;
    EXPECT_EQ(ed->tabWidth(), plain.tabWidth());
    EXPECT_EQ(ed->braceMatching(), plain.braceMatching());
    EXPECT_EQ(ed->tabIndents(), plain.tabIndents());
    EXPECT_EQ(ed->wrapMode(), plain.wrapMode());
    EXPECT_EQ(ed->eolMode(), plain.eolMode());
    for (const int message : {QsciScintilla::SCI_GETSCROLLWIDTH, QsciScintilla::SCI_GETSCROLLWIDTHTRACKING,
                              QsciScintilla::SCI_GETCARETLINEVISIBLE, QsciScintilla::SCI_GETINDENTATIONGUIDES,
                              QsciScintilla::SCI_GETVIEWWS, QsciScintilla::SCI_GETEDGEMODE})
        EXPECT_EQ(ed->SendScintilla(message), const_cast<QsciScintilla &>(plain).SendScintilla(message))
            << message;
    // The gutter's colours too, and the highlighter's beyond its three.
    for (const int message : {QsciScintilla::SCI_STYLEGETBACK, QsciScintilla::SCI_STYLEGETFORE})
        EXPECT_EQ(ed->SendScintilla(message, QsciScintilla::STYLE_LINENUMBER),
                  const_cast<QsciScintilla &>(plain).SendScintilla(message, QsciScintilla::STYLE_LINENUMBER))
            << message;
    const QsciLexerJavaScript stock;
    const QList<int> listed{QsciLexerCPP::Comment, QsciLexerCPP::CommentLine, QsciLexerCPP::CommentDoc,
                            QsciLexerCPP::CommentLineDoc, QsciLexerCPP::CommentDocKeyword,
                            QsciLexerCPP::CommentDocKeywordError, QsciLexerCPP::Keyword,
                            QsciLexerCPP::DoubleQuotedString, QsciLexerCPP::SingleQuotedString,
                            QsciLexerCPP::UnclosedString, QsciLexerCPP::RawString};
    // The background is compared for all 128 styles. The foreground is compared only for styles
    // outside the list, whose colours the editor's lexer may set itself.
    for (int style = 0; style < 128; ++style) {
        EXPECT_EQ(editor.SynJScriptSyn->paper(style), stock.paper(style)) << style;
        if (!listed.contains(style)) {
            EXPECT_EQ(editor.SynJScriptSyn->color(style), stock.color(style)) << style;
        }
    }
}

TEST(EditorFrameTest, EditorAndMessagePaneDrawTextWithoutSmoothing)
{
    TfrEditor editor;
    TfrMessages pane;
    TValueList message = Packet(PacketKey::Msg, QStringLiteral("* Error: x is not defined"));
    // The message gives the pane styled text to draw, so its check covers more than an empty view.
    pane.rp_Message(&message);
    for (QsciScintilla *view : {static_cast<QsciScintilla *>(editor.moSrc), pane.moMsg}) {
        // Smoothed glyph edges blend ink into paper; unsmoothed text shows
        // nothing but the styles' own colours, the gutter's included.
        QSet<QRgb> own;
        // Scintilla returns colours as BGR longs with red in the low byte: 0xFF0000 unpacks to
        // qRgb(0, 0, 255), pure blue.
        auto add = [&](long ABgr) { own << qRgb(ABgr & 0xFF, (ABgr >> 8) & 0xFF, (ABgr >> 16) & 0xFF); };
        add(view->SendScintilla(QsciScintilla::SCI_GETCARETFORE));
        for (int style = 0; style <= QsciScintilla::STYLE_MAX; ++style) {
            add(view->SendScintilla(QsciScintilla::SCI_STYLEGETFORE, style));
            add(view->SendScintilla(QsciScintilla::SCI_STYLEGETBACK, style));
        }
        view->resize(400, 200);
        // Any pixel of the grabbed viewport that is not one of the styles' colours, the caret's
        // included, counts as a blended edge.
        const QImage image = view->viewport()->grab().toImage();
        QSet<QRgb> blends;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!own.contains(image.pixel(x, y)))
                    blends << image.pixel(x, y);
        EXPECT_TRUE(blends.isEmpty()) << view->objectName().toStdString() << ": " << blends.size()
                                      << " colours of no style";
    }
}

TEST(EditorFrameTest, DraggingTheScrollBarShowsTheTopLine)
{
    TfrEditor editor;
    editor.resize(400, 200);
    editor.show();
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QString::number(i);
    // 200 short lines give the view enough to scroll.
    editor.Lines().SetText(many.join(u'\n'));
    QScrollBar *bar = editor.moSrc->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(41);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Line 42"));
    bar->setSliderDown(false);
}

TEST(EditorFrameTest, LinesTextJoinsWithCrLfAndSplitsAtAnyLineBreak)
{
    TfrEditor editor;
    TEditorLines &lines = editor.Lines();
    // CR LF, LF and a lone CR each end a line, giving four lines that Text() joins with CR LF.
    lines.SetText(QStringLiteral("a\r\nb\nc\rd"));
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.Text(), QStringLiteral("a\r\nb\r\nc\r\nd"));
    // A final break ends the last line; a second one makes an empty line.
    lines.SetText(QStringLiteral("a\nb\n"));
    EXPECT_EQ(lines.Text(), QStringLiteral("a\r\nb"));
    // The first break ends "a" and the second makes an empty line, so there are two lines, and
    // joining them gives "a\r\n".
    lines.SetText(QStringLiteral("a\n\n"));
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Text(), QStringLiteral("a\r\n"));
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.Text(), QString());
    // The global source text follows the editor's lines, so clearing them empties it too.
    EXPECT_EQ(EditorSourceText(), QString());
}

TEST(EditorFrameTest, AFreedEditorIsNoLongerReached)
{
    {
        TfrEditor editor;
        editor.Lines().SetText(QStringLiteral("text"));
        EXPECT_EQ(EditorSourceText(), QStringLiteral("text"));
    }
    // Destroying the frame clears the global, and the core then falls back to an empty text.
    EXPECT_EQ(GEditorFrame, nullptr);
    EXPECT_EQ(static_cast<ICore *>(TCore::Obj())->GetSouceCode(), QString());
}

TEST(EditorFrameTest, SourceCodeAndToolBarPackets)
{
    TfrEditor editor;
    TValueList code = Packet(QStringLiteral("Text"), QStringLiteral("function setup() {\r\n  x();\r\n}"));
    // The handler reads the "Text" value and splits it at its CR LF breaks.
    editor.rp_SetSourceCode(&code);
    EXPECT_EQ(editor.Lines().Count(), 3);
    EXPECT_EQ(editor.Lines().Strings(1), QStringLiteral("  x();"));
    TValueList none;
    // A packet with no "Text" value empties the editor.
    editor.rp_SetSourceCode(&none);
    EXPECT_EQ(editor.Lines().Count(), 0);

    editor.show();
    // Only the exact name "Module" shows the frame; "module", "Main" and an empty name hide it.
    // The pairs alternate so that each change is tested in both directions.
    for (const auto &[name, visible] : {std::pair{QStringLiteral("Module"), true},
                                        std::pair{QStringLiteral("module"), false},
                                        std::pair{QStringLiteral("Module"), true},
                                        std::pair{QStringLiteral("Main"), false},
                                        std::pair{QStringLiteral("Module"), true},
                                        std::pair{QString(), false}}) {
        TValueList p = Packet(QStringLiteral("Name"), name);
        editor.rp_SetToolBar(&p);
        EXPECT_EQ(editor.isVisible(), visible) << name.toStdString();
    }

    // Delivered through the bus, posted.
    HostView()->sp_SetSourceCode(QStringLiteral("one\ntwo"));
    ASSERT_TRUE(WaitFor([&] { return editor.Lines().Count() == 2; }));
    EXPECT_EQ(editor.Lines().Text(), QStringLiteral("one\r\ntwo"));
}

TEST(EditorFrameTest, FilesRoundTripAsUtf8)
{
    QTemporaryDir dir;
    TfrEditor editor;
    TEditorLines &lines = editor.Lines();
    const QString path = dir.filePath(QStringLiteral("prog.js"));

    lines.SetText(QStringLiteral("// 깜빡이기\nfunction loop() {\n}\n\n"));
    // Four lines, the last one empty, are written with an LF after each, which gives the "}\n\n"
    // ending.
    lines.SaveToFile(path);
    EXPECT_EQ(ReadAll(path), QStringLiteral("// 깜빡이기\nfunction loop() {\n}\n\n").toUtf8());
    lines.Clear();
    lines.LoadFromFile(path);
    // The reloaded lines are the same four; joined with CR LF, the empty last line leaves a final
    // "\r\n".
    EXPECT_EQ(lines.Text(), QStringLiteral("// 깜빡이기\r\nfunction loop() {\r\n}\r\n"));

    // Windows line ends and a byte-order mark read the same.
    const QString windows = dir.filePath(QStringLiteral("windows.js"));
    // The mark is dropped on reading and CR LF breaks lines, leaving two lines.
    ASSERT_TRUE(WriteAll(windows, QByteArray("\xEF\xBB\xBF") + QStringLiteral("가\r\nb\r\n").toUtf8()));
    lines.LoadFromFile(windows);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Strings(0), QStringLiteral("가"));

    // An empty editor writes an empty file.
    lines.Clear();
    lines.SaveToFile(path);
    // With no lines, nothing is written, not even a single line break.
    EXPECT_EQ(ReadAll(path), QByteArray());
}

TEST(EditorFrameTest, BadFilesRaiseAndLeaveTheEditorAsItWas)
{
    QTemporaryDir dir;
    TfrEditor editor;
    TEditorLines &lines = editor.Lines();
    lines.SetText(QStringLiteral("keep\nme"));

    EXPECT_THROW(lines.LoadFromFile(dir.filePath(QStringLiteral("missing.js"))), EFileError);
    EXPECT_THROW(lines.LoadFromFile(dir.path()), EFileError);
    const QString latin1 = dir.filePath(QStringLiteral("latin1.js"));
    ASSERT_TRUE(WriteAll(latin1, QByteArray("caf\xE9\n")));
    try {
        lines.LoadFromFile(latin1);
        ADD_FAILURE() << "non-UTF-8 text was loaded";
    } catch (const EFileError &E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("UTF-8")));
    }
    // A NUL would end the editor's text there, and the next save would cut
    // the file short: UTF-16 text without a byte-order mark is refused.
    const QString utf16 = dir.filePath(QStringLiteral("utf16.js"));
    // The explicit length of 14 keeps every NUL byte, which the literal alone would stop at.
    ASSERT_TRUE(WriteAll(utf16, QByteArray("v\0a\0r\0 \0x\0;\0\n\0", 14)));
    EXPECT_THROW(lines.LoadFromFile(utf16), EFileError);
    const QString huge = dir.filePath(QStringLiteral("huge.js"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing makes the file one byte longer than the limit without writing any text.
        ASSERT_TRUE(f.resize(KMaxScriptFileSize + 1));
    }
    EXPECT_THROW(lines.LoadFromFile(huge), EFileError);
    // None of the failed loads above changed the editor's text.
    EXPECT_EQ(lines.Text(), QStringLiteral("keep\r\nme"));

    // Writing into a missing folder fails and leaves an existing file whole.
    EXPECT_THROW(lines.SaveToFile(dir.filePath(QStringLiteral("no/such/dir/x.js"))), EFileError);
    // A folder's own path cannot be saved to as a file.
    EXPECT_THROW(lines.SaveToFile(dir.path()), EFileError);
}

TEST(EditorFrameTest, ChangedMeansTypedSinceTheLastLoadOrSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prog.js"));
    TfrEditor editor;
    TEditorLines &lines = editor.Lines();
    // Each call types one "x" into the widget and reports the modified flag that follows.
    const auto type = [&] {
        QTest::keyClicks(editor.moSrc, QStringLiteral("x"));
        return lines.Modified();
    };
    EXPECT_FALSE(lines.Modified()) << "the initial lines";
    EXPECT_TRUE(type());
    // Saving, loading, clearing and setting text by packet each clear the flag, and typing sets it
    // again each time.
    lines.SaveToFile(path);
    EXPECT_FALSE(lines.Modified());
    EXPECT_TRUE(type());
    lines.LoadFromFile(path);
    EXPECT_FALSE(lines.Modified());
    EXPECT_TRUE(type());
    lines.Clear();
    EXPECT_FALSE(lines.Modified());
    EXPECT_TRUE(type());
    TValueList code = Packet(QStringLiteral("Text"), QStringLiteral("lesson();"));
    editor.rp_SetSourceCode(&code);
    EXPECT_FALSE(lines.Modified());
    // A load that fails keeps the changes.
    EXPECT_TRUE(type());
    // The load fails before anything is replaced, so the flag typed in just before stays set.
    EXPECT_THROW(lines.LoadFromFile(dir.filePath(QStringLiteral("missing.js"))), EFileError);
    EXPECT_TRUE(lines.Modified());
}

TEST(EditorFrameTest, KoreanWindowsFilesOpenAndOnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    TfrEditor editor;
    TEditorLines &lines = editor.Lines();
    // CP949 as Windows tools write it, with a letter (똠) that EUC-KR lacks.
    const QString korean = dir.filePath(QStringLiteral("korean.js"));
    // CP949 bytes with CR LF breaks, as a Windows tool writes them.
    const QByteArray bytes("// \x8C\x63\xB9\xE6 \xC7\xD1\xB1\xDB\r\nprint(\"\xBE\xC8\xB3\xE7\");\r\n");
    ASSERT_TRUE(WriteAll(korean, bytes));
    lines.LoadFromFile(korean);
    // The final CR LF ends the last line without adding an empty one.
    EXPECT_EQ(lines.Text(), QStringLiteral("// 똠방 한글\r\nprint(\"안녕\");"));
    // Saved back as it was: CP949 with CR LF.
    lines.SaveToFile(korean);
    // Saving writes back the same bytes, the encoding and the final CR LF included.
    EXPECT_EQ(ReadAll(korean), bytes);

    // A pipe, a device and a folder are refused at once, without waiting for
    // a writer or reading forever.
    lines.SetText(QStringLiteral("keep"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.js"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO, a character device with endless data, and a folder are each expected to be refused
    // for what they are.
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        try {
            lines.LoadFromFile(path);
            ADD_FAILURE() << path.toStdString() << " was read";
        } catch (const EFileError &E) {
            EXPECT_TRUE(E.Message().contains(QStringLiteral("not a regular file"))) << E.what();
        }
    }
    EXPECT_EQ(lines.Text(), QStringLiteral("keep"));
}

TEST(EditorFrameTest, FilesAreSavedWithTheLineBreaksMarkAndEncodingTheyWereOpenedWith)
{
    QTemporaryDir dir;
    TfrEditor editor;
    TEditorLines &lines = editor.Lines();
    const QString path = dir.filePath(QStringLiteral("prog.js"));
    const QByteArray mark("\xEF\xBB\xBF");
    // A line typed in the middle takes the file's line break too; a mix
    // keeps the commonest.
    const QByteArray typed = QStringLiteral("// 새 줄").toUtf8();
    // Each pair is the file as written and the bytes expected after a line is typed and the file
    // saved. The last has two CR LF breaks and one LF, so CR LF, the commonest, is used
    // throughout.
    const QList<std::pair<QByteArray, QByteArray>> cases{
        {mark + "a();\r\n\r\nb();\r\n", mark + "a();\r\n" + typed + "\r\nb();\r\n"},
        {"a();\r\rb();\r", "a();\r" + typed + "\rb();\r"},
        {mark + "a();\n\nb();\n", mark + "a();\n" + typed + "\nb();\n"},
        {"a();\r\n\r\nb();\n", "a();\r\n" + typed + "\r\nb();\r\n"},
    };
    for (const auto &[opened, saved] : cases) {
        ASSERT_TRUE(WriteAll(path, opened));
        lines.LoadFromFile(path);
        editor.moSrc->setCursorPosition(1, 0);
        editor.moSrc->insert(QString::fromUtf8(typed));
        lines.SaveToFile(path);
        EXPECT_EQ(ReadAll(path), saved) << opened.toHex().constData();
    }

    // A Korean (CP949) file that is given a character CP949 lacks is not
    // saved, rather than saved with a question mark in its place.
    const QByteArray korean("// \xC7\xD1\xB1\xDB\r\n");
    ASSERT_TRUE(WriteAll(path, korean));
    lines.LoadFromFile(path);
    // The appended emoji lies outside CP949.
    editor.moSrc->append(QStringLiteral("\nprint(\"😀\");"));
    try {
        lines.SaveToFile(path);
        ADD_FAILURE() << "saved text that CP949 cannot hold";
    } catch (const EUnencodable &E) {
        // The message gives the code point and the one-based line where it stands.
        EXPECT_TRUE(E.Message().contains(QStringLiteral("U+1F600, line 2"))) << E.what();
    }
    EXPECT_EQ(ReadAll(path), korean);
    // The file keeps its old bytes, and the text stays marked as changed.
    EXPECT_TRUE(lines.Modified());

    // A text that is no file's is new: UTF-8, line feeds, no mark.
    lines.SetText(QStringLiteral("// 새 파일\r\nx();"));
    lines.SaveToFile(path);
    EXPECT_EQ(ReadAll(path), QStringLiteral("// 새 파일\nx();\n").toUtf8());
}

TEST(EditorFrameTest, AWritableFileInAFolderThatTakesNoNewFilesIsSavedInPlace)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/prog.js");
    ASSERT_TRUE(WriteAll(path, "old();\n"));
    if (!LockFolder(folder, true))
        GTEST_SKIP() << "cannot make the folder refuse new files here";
    TfrEditor editor;
    editor.Lines().SetText(QStringLiteral("new();"));
    // The file already exists and can be written, so the save needs no new file in the folder.
    EXPECT_NO_THROW(editor.Lines().SaveToFile(path));
    // A name that does not yet exist there would need a new file, which the locked folder refuses.
    EXPECT_THROW(editor.Lines().SaveToFile(folder + QStringLiteral("/other.js")), EFileError);
    LockFolder(folder, false);
    EXPECT_EQ(ReadAll(path), QByteArray("new();\n"));
}

TEST(EditorFrameTest, EndStopsAtLastNonBlankFirstAndTabLinesUpWithTheLineAbove)
{
    TfrEditor editor;
    editor.show();
    TSourceEditor *ed = editor.moSrc;
    // The text runs to column 17 ("42;" ends there), followed by three spaces that take the line
    // to 20.
    editor.Lines().SetText(QStringLiteral("var  answer = 42;   \nx"));
    ed->setCursorPosition(0, 0);
    QTest::keyClick(ed, Qt::Key_End);
    int line = 0, index = 0;
    ed->getCursorPosition(&line, &index);
    // The first End stops after the last non-blank character, at 17.
    EXPECT_EQ(index, 17);
    QTest::keyClick(ed, Qt::Key_End);
    ed->getCursorPosition(&line, &index);
    // A second End goes on to the true end of the line, at 20.
    EXPECT_EQ(index, 20);

    // On the second line, after "x": Tab goes under "answer".
    ed->setCursorPosition(1, 1);
    QTest::keyClick(ed, Qt::Key_Tab);
    // "answer" starts at column 5 on the line above, so Tab from column 1 adds four spaces.
    EXPECT_EQ(editor.Lines().Strings(1), QStringLiteral("x    "));
    // Past the words above, an ordinary indent of spaces.
    ed->setCursorPosition(1, 5);
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_FALSE(editor.Lines().Strings(1).contains(QLatin1Char('\t')));
    EXPECT_GT(editor.Lines().Strings(1).size(), 5);
}
