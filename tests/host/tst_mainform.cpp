/*
 * Tests the host's main window. A GoogleTest fixture creates and shows a TfmMain for each test,
 * with the placement file moved into a temporary folder and application exceptions gathered into a
 * list. Tests drive the form the way a user does: tool bar packets sent through HostView, links
 * handed to the web pane's navigation check, and menu actions and button clicks, with modal
 * dialogs answered by handlers set up beforehand. Much of the work arrives as posted events, so
 * tests pump the event loop or poll with WaitFor before checking the window's mode, the editor's
 * lines and the files on disk.
 */
#include "appexception.h"
#include "caption.h"
#include "editorframe.h"
#include "hosttestsupport.h"
#include "mainform.h"
#include "messages.h"
#include "observerlist.h"
#include "saveforminfo.h"
#include "testsupport.h"
#include "toolbars.h"
#include "web.h"
#include "xibutton.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

KB_WEB_ENGINE_SANITIZER_OPTIONS

namespace {

// A sample file in the test program's Samples folder, removed afterwards.
class Sample
{
public:
    // The path is the program folder plus "Samples/" plus AName, so a name like "sub/x.js" lands
    // in a subfolder, which mkpath creates first. If the file cannot be opened, nothing is
    // written, and the test then meets a missing sample.
    Sample(const QString &AName, const QByteArray &AData)
        : FPath(GetExecPath() + QStringLiteral("Samples/") + AName)
    {
        QDir().mkpath(QFileInfo(FPath).absolutePath());
        QFile f(FPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(AData);
    }
    // Only the file is removed; folders that mkpath created stay behind, which is why the
    // subfolder test removes "Samples/sub" itself.
    ~Sample() { QFile::remove(FPath); }

private:
    QString FPath;
};

// Types a file name into the dialog, as the user would, and confirms it.
void Choose(QFileDialog *ADialog, const QString &APath)
{
    // The folder is set and only the bare name is typed, so the dialog itself joins them and
    // applies its default suffix.
    ADialog->setDirectory(QFileInfo(APath).absolutePath());
    // The line edit is found by its object name in the widget-based dialog; if it is absent, the
    // ASSERT returns from Choose only, and the test goes on to fail on its own checks.
    auto *edit = ADialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QFileInfo(APath).fileName());
    // The cast reaches QDialog's public accept slot; the virtual call still runs QFileDialog's own
    // accept, which reads the typed name.
    static_cast<QDialog *>(ADialog)->accept();
}

class MainFormTest : public ::testing::Test
{
protected:
    // The order matters: the web engine environment is set before the form builds its view, and
    // the placement file and exception handler are swapped in before the form exists, so its
    // start-up already uses them. The previous values are kept for TearDown.
    void SetUp() override
    {
        PrepareWebEngineEnvironmentForTests();
        FIniFile = FDir.filePath(QStringLiteral("FormInfo.ini"));
        FPreviousIni = TSaveFormInfo::SetFileName(FIniFile);
        // Each exception's what() text is appended, so tests can check that none was raised, or
        // which one was.
        FPreviousHandler = SetApplicationOnException([this](const std::exception &E) {
            Exceptions << QString::fromUtf8(E.what());
        });
        Form = new TfmMain;
        Form->show();
    }

    void TearDown() override
    {
        // Any module window still open is closed, and the QPointer is polled until the window is
        // deleted, before the module is finalized and the form freed.
        if (QPointer<TModuleInterface> window = TModule::Obj()->CurrentModule()) {
            window->close();
            EXPECT_TRUE(WaitFor([&] { return window.isNull(); }));
        }
        TModule::Obj()->Finalize();
        // Form may already be nullptr after a test deleted it; deleting nullptr does nothing.
        delete Form;
        // Restores the two hooks in the reverse order of SetUp.
        SetApplicationOnException(FPreviousHandler);
        TSaveFormInfo::SetFileName(FPreviousIni);
    }

    static void PrepareWebEngineEnvironmentForTests()
    {
        // An empty value counts as unset here, so only a non-empty value already in the
        // environment is kept.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    // Follows a link as the web pane does and lets the posted packets arrive.
    void Follow(const QString &AURL)
    {
        // The check returns true for links it takes over, so this asserts that AURL is such a
        // link. A second event pass then delivers what the handlers of the first pass posted.
        ASSERT_TRUE(Form->frWeb->WebBrowserBeforeNavigate2(AURL));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void SendToolBar(const QString &AName)
    {
        // The name is sent twice; only the second send happens while a ToolBarRecorder exists, and
        // the wait ends once that recorder has seen any name.
        HostView()->sp_SetToolBar(AName);
        ToolBarRecorder waiter;
        HostView()->sp_SetToolBar(AName);
        ASSERT_TRUE(WaitFor([&] { return !waiter.Names.isEmpty(); }));
    }

    bool InModuleMode() const
    {
        // Module mode needs all five conditions: module bar and editor shown, main bar and web
        // pane hidden, and a menu set. InMainMode negates each one, so an unknown tool bar name,
        // which hides every pane, satisfies neither.
        return !Form->frToolBarModule->isHidden() && Form->frToolBarMain->isHidden()
               && !Form->frEditor->isHidden() && Form->frWeb->isHidden() && Form->Menu() != nullptr;
    }

    bool InMainMode() const
    {
        return Form->frToolBarModule->isHidden() && !Form->frToolBarMain->isHidden()
               && Form->frEditor->isHidden() && !Form->frWeb->isHidden() && Form->Menu() == nullptr;
    }

    // Holds the placement file and the files the tests write; it is removed with the fixture.
    QTemporaryDir FDir;
    QString FIniFile;
    QString FPreviousIni;
    TExceptionEvent FPreviousHandler;
    // Filled by the handler installed in SetUp, in the order the exceptions were raised.
    QStringList Exceptions;
    TfmMain *Form = nullptr;
};

} // namespace

TEST_F(MainFormTest, StartsInMainModeWithItsFramesOnTheBus)
{
    // fmMain is the global pointer to the main window; it must be this form.
    EXPECT_EQ(fmMain, Form);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kitebench"));
    EXPECT_TRUE(InMainMode());
    EXPECT_TRUE(Form->frMessages->isHidden());
    EXPECT_TRUE(Form->Splitter->isHidden());
    EXPECT_TRUE(Form->frCaption->isHidden());
    EXPECT_EQ(GEditorFrame, Form->frEditor);
    EXPECT_NE(Form->SaveFormInfo(), nullptr);
    EXPECT_EQ(Form->SaveFormInfo()->Section(), QStringLiteral("TfmMain"));

    // Oldest first: core, module tool bar, main tool bar, messages, editor,
    // web pane, banner, then the main window.
    TObserverList *list = TCore::Obj()->View()->ObserverList();
    // The eight expected observers are compared with the last eight entries. For example, with n =
    // 10, expected[0] must be entry 2 and expected[7] entry 9; the ASSERT keeps n - 8 from going
    // negative.
    const int n = list->Count();
    ASSERT_GE(n, 8);
    const QList<QObject *> expected{TCore::Obj(),       Form->frToolBarModule, Form->frToolBarMain,
                                    Form->frMessages,   Form->frEditor,        Form->frWeb,
                                    Form->frCaption,    Form};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list->Observers(n - expected.size() + i), expected[i]) << i;

    // Another show does not read the placement again.
    TSaveFormInfo *info = Form->SaveFormInfo();
    // A second show must reuse the existing placement object, not create a new one.
    Form->hide();
    Form->show();
    EXPECT_EQ(Form->SaveFormInfo(), info);
}

TEST_F(MainFormTest, ModeTable)
{
    SendToolBar(QStringLiteral("Module"));
    EXPECT_TRUE(InModuleMode());
    // In module mode the window's menu is the module tool bar's MainMenu, with "File" as its first
    // action.
    EXPECT_EQ(Form->Menu(), Form->frToolBarModule->MainMenu);
    EXPECT_EQ(Form->Menu()->actions().value(0)->text(), QStringLiteral("File"));

    // A report shows the message pane; "Module" again leaves it.
    HostView()->sp_Message(QStringLiteral("note"));
    SendToolBar(QStringLiteral("Module"));
    EXPECT_FALSE(Form->frMessages->isHidden());
    EXPECT_FALSE(Form->Splitter->isHidden());
    // Under the editor, 180 pixels high, the bar right above it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(Form->frMessages->height(), 180);
    // The handle reaches a pixel into each neighbour to be easier to grab;
    // what shows is its contents.
    const QRect bar = Form->Splitter->contentsRect().translated(Form->Splitter->pos());
    // The three visible pixels of the bar sit directly on top of the message pane: bar.bottom() +
    // 1 equals its top.
    EXPECT_EQ(bar.height(), 3);
    EXPECT_EQ(bar.bottom() + 1, Form->frMessages->geometry().top());
    EXPECT_GT(Form->frMessages->geometry().top(), Form->frEditor->geometry().bottom());

    SendToolBar(QStringLiteral("Main"));
    EXPECT_TRUE(InMainMode());
    EXPECT_TRUE(Form->frMessages->isHidden());
    EXPECT_TRUE(Form->Splitter->isHidden());
    // Going back to "Main" also empties the message lines, not just hides them.
    EXPECT_TRUE(Form->frMessages->Lines().isEmpty());

    // Names are matched exactly: lower-case "main", "module" and an empty name select neither
    // mode, and each hides both bars, the web pane and the editor and drops the menu.
    for (const QString &other : {QStringLiteral("main"), QStringLiteral("module"), QString()}) {
        SCOPED_TRACE(other.toStdString());
        SendToolBar(other);
        EXPECT_TRUE(Form->frToolBarMain->isHidden());
        EXPECT_TRUE(Form->frToolBarModule->isHidden());
        EXPECT_TRUE(Form->frWeb->isHidden());
        EXPECT_TRUE(Form->frEditor->isHidden());
        EXPECT_EQ(Form->Menu(), nullptr);
    }
}

TEST_F(MainFormTest, PanesStandInTheirOrderFromTopToBottom)
{
    SendToolBar(QStringLiteral("Module"));
    HostView()->sp_Message(QStringLiteral("note"));
    ASSERT_TRUE(WaitFor([&] { return !Form->frMessages->isHidden(); }));
    // Shown beside the rest only here, to see where they stand.
    Form->frToolBarMain->show();
    Form->frCaption->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    const QList<QWidget *> order{Form->Menu(),   Form->frToolBarMain, Form->frToolBarModule, Form->frCaption,
                                 Form->frEditor, Form->Splitter,      Form->frMessages};
    // Maps each widget's visible area into the form's coordinates, so panes in different parents
    // can be compared.
    const auto area = [&](QWidget *AWidget) {
        // What shows of the bar is its contents; it reaches into both panes.
        const QRect r = AWidget == Form->Splitter ? AWidget->contentsRect() : AWidget->rect();
        return r.translated(AWidget->mapTo(Form, QPoint(0, 0)));
    };
    // The first pane starts at the form's top, each following one starts exactly one pixel below
    // the previous one's bottom, and the last reaches the form's bottom: no gaps, no overlaps,
    // nothing empty.
    EXPECT_EQ(area(order.first()).top(), 0);
    for (int i = 1; i < order.size(); ++i) {
        EXPECT_FALSE(area(order[i]).isEmpty()) << i;
        EXPECT_EQ(area(order[i]).top(), area(order[i - 1]).bottom() + 1) << i;
    }
    EXPECT_EQ(area(order.last()).bottom(), Form->height() - 1);
}

TEST_F(MainFormTest, APlacementThatCannotBeWrittenOnDestructionIsTraced)
{
    const QString line = QStringLiteral("[QX] TfmMain.Destroy - FreeAndNil(FSaveFormInfo)");
    {
        // With a writable placement file, destruction must not trace the line. This capture ends
        // before the second one begins.
        TraceCapture trace;
        delete Form;
        Form = nullptr;
        EXPECT_FALSE(trace.lines().contains(line));
    }
    // No folder to hold the file.
    TSaveFormInfo::SetFileName(FDir.filePath(QStringLiteral("missing/FormInfo.ini")));
    Form = new TfmMain;
    Form->show();
    TraceCapture trace;
    delete Form;
    Form = nullptr;
    EXPECT_TRUE(trace.lines().contains(line)) << trace.lines().join(u'|').toStdString();
}

TEST_F(MainFormTest, OnlyLinksHoldingTheSchemeAreCancelled)
{
    TfrWeb *web = Form->frWeb;
    EXPECT_FALSE(web->WebBrowserBeforeNavigate2(QStringLiteral("file:///opt/Kitebench/index.html")));
    EXPECT_FALSE(web->WebBrowserBeforeNavigate2(QStringLiteral("https://example.org/kb:/x")));
    EXPECT_FALSE(web->WebBrowserBeforeNavigate2(QStringLiteral("about:blank")));
    EXPECT_TRUE(web->WebBrowserBeforeNavigate2(QStringLiteral("KB://a/b/DoesNotExist")));
    EXPECT_TRUE(web->WebBrowserBeforeNavigate2(QStringLiteral("Kb://a/b/DoesNotExist")));
    EXPECT_TRUE(web->WebBrowserBeforeNavigate2(QStringLiteral("https://x.org/?go=kb://a/b/DoesNotExist")));
    // Module DoesNotExist cannot load, yet no exception arises and no module window remains.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Exceptions.isEmpty());
    EXPECT_EQ(TModule::Obj()->CurrentModule(), nullptr);
}

TEST_F(MainFormTest, LinkOpensTheModuleAndLoadsItsSample)
{
    const Sample sample(QStringLiteral("Mixed Case 예제.js"), "// sample\nfunction setup() {}\n");
    // The percent-encoded path decodes to the sample's file name above, so the name is decoded as
    // UTF-8 before it is looked up.
    Follow(QStringLiteral("KB://kitebench/open/Good/Mixed%20Case%20%EC%98%88%EC%A0%9C.js"));
    TModuleInterface *window = TModule::Obj()->CurrentModule();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The module window has no parent, so it is a separate top-level window.
    EXPECT_EQ(window->parentWidget(), nullptr);
    // The editor joins lines with "\r\n" and drops the final newline: "// sample\nfunction setup()
    // {}\n" reads back as "// sample\r\nfunction setup() {}".
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("// sample\r\nfunction setup() {}"));
    ASSERT_TRUE(WaitFor([&] { return InModuleMode(); }));

    // Closing the window brings main mode back.
    Form->frToolBarModule->btClose->Click();
    ASSERT_TRUE(WaitFor([&] { return InMainMode(); }));
    EXPECT_EQ(TModule::Obj()->CurrentModule(), nullptr);
    EXPECT_TRUE(Exceptions.isEmpty());
}

TEST_F(MainFormTest, LinkWithoutSampleOrModuleEmptiesTheEditor)
{
    const QString links[] = {
        QStringLiteral("kb://a/b/Good"),          QStringLiteral("kb://a/b/Good/"),
        QStringLiteral("kb://a/b/Good/Missing.js"), QStringLiteral("kb://a/b/Good/.."),
        QStringLiteral("kb://a/b"),
    };
    // Each link starts from "old text", so an empty editor afterwards shows that the link cleared
    // it. Any module window it opened is closed and awaited before the next link.
    for (const QString &link : links) {
        SCOPED_TRACE(link.toStdString());
        GEditorFrame->Lines().SetText(QStringLiteral("old text"));
        Follow(link);
        EXPECT_EQ(GEditorFrame->Lines().Count(), 0);
        if (QPointer<TModuleInterface> window = TModule::Obj()->CurrentModule()) {
            window->close();
            ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
        }
    }
    // kb://a/b names no module: lib.so was tried, nothing is held.
    EXPECT_FALSE(TModule::Obj()->IsLoaded());
    EXPECT_TRUE(Exceptions.isEmpty());
}

TEST_F(MainFormTest, SampleNamesReachSubfoldersOfSamplesButNeverLeaveIt)
{
    // The guard is declared before both samples, so it runs after they have removed their files;
    // rmdir only removes an empty folder.
    const auto removeSub = qScopeGuard([] { QDir().rmdir(GetExecPath() + QStringLiteral("Samples/sub")); });
    const Sample inner(QStringLiteral("sub/x.js"), "inner();\n");
    const Sample top(QStringLiteral("x.js"), "top();\n");
    // This file sits in the program folder itself, one level above Samples, so it is reachable
    // only through "..".
    const QString outside = GetExecPath() + QStringLiteral("x.js");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("outside();\n");
    }
    const auto removeOutside = qScopeGuard([&] { QFile::remove(outside); });

    // The "\" of a sample name is a folder separator.
    GEditorFrame->Lines().SetText(QStringLiteral("old text"));
    // %5C is an encoded backslash, so the name becomes "sub\x.js" and reads the inner file, not
    // the top one.
    Follow(QStringLiteral("kb://a/b/DoesNotExist/sub%5Cx.js"));
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("inner();"));

    // Out of the folder, a folder, and a NUL that would cut the name short:
    // refused as a missing sample is.
    for (const QString &name : {QStringLiteral("..\\x.js"), QStringLiteral("\\etc\\passwd"), QStringLiteral("sub\\"),
                                QStringLiteral("sub\\..\\..\\x.js"), QStringLiteral("x.js%00.txt")}) {
        SCOPED_TRACE(name.toStdString());
        GEditorFrame->Lines().SetText(QStringLiteral("old text"));
        Follow(QStringLiteral("kb://a/b/DoesNotExist/") + name);
        EXPECT_EQ(GEditorFrame->Lines().Count(), 0);
    }
    EXPECT_TRUE(Exceptions.isEmpty());
}

TEST_F(MainFormTest, ModuleThatCannotLoadStillGetsItsSampleAndTheHostStaysInMainMode)
{
    const Sample sample(QStringLiteral("Lonely.js"), "lonely();\n");
    // Three module names that fail to load in different ways; the sample is loaded all the same,
    // and no exception is raised.
    for (const QString &module : {QStringLiteral("DoesNotExist"), QStringLiteral("NotALib"),
                                  QStringLiteral("NoExport")}) {
        SCOPED_TRACE(module.toStdString());
        GEditorFrame->Lines().Clear();
        Follow(QStringLiteral("kb://a/b/%1/Lonely.js").arg(module));
        EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("lonely();"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(InMainMode());
    }
    EXPECT_TRUE(Exceptions.isEmpty());
}

TEST_F(MainFormTest, ExceptionsWhileOpeningGoToTheApplicationAndSkipTheSample)
{
    const Sample sample(QStringLiteral("Skipped.js"), "skipped();\n");
    GEditorFrame->Lines().SetText(QStringLiteral("before"));
    Follow(QStringLiteral("kb://a/b/Throws/Skipped.js"));
    // The module "Throws" fails while being created; its exception reaches the application
    // handler, and the sample is not read.
    EXPECT_EQ(Exceptions, QStringList{QStringLiteral("CreateModule failed on purpose")});
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("before"));
    EXPECT_TRUE(InMainMode());

    // A sample that exists but is not text: the module is open, the editor
    // keeps what it had.
    const Sample binary(QStringLiteral("Binary.js"), QByteArray("\xFF\xFE\x00\x01", 4));
    Follow(QStringLiteral("kb://a/b/Good/Binary.js"));
    EXPECT_NE(TModule::Obj()->CurrentModule(), nullptr);
    // One exception from the first link and one from the binary sample; the second one names
    // UTF-8.
    ASSERT_EQ(Exceptions.size(), 2);
    EXPECT_TRUE(Exceptions.last().contains(QStringLiteral("UTF-8")));
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("before"));
}

TEST_F(MainFormTest, RunAndStopReachTheOpenModuleOnly)
{
    // A link with no sample opens module Good without touching the editor.
    Follow(QStringLiteral("kb://a/b/Good"));
    QPointer<TModuleInterface> window = TModule::Obj()->CurrentModule();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return InModuleMode(); }));
    HostView()->sp_Message(QStringLiteral("old report"));
    ASSERT_TRUE(WaitFor([&] { return !Form->frMessages->isHidden(); }));

    GEditorFrame->Lines().SetText(QStringLiteral("a\nb"));
    Form->frToolBarModule->btRun->Click();
    Form->frToolBarModule->btStop->Click();
    GEditorFrame->Lines().Clear();
    Form->frToolBarModule->btRun->Click();
    // The module window logs each call in its Log property: SetCore when it opens, then Start with
    // the editor text joined by "\r\n", Stop, and Start with an empty editor.
    EXPECT_EQ(window->property("Log").toStringList(),
              (QStringList{QStringLiteral("SetCore"), QStringLiteral("Start:a\r\nb"),
                           QStringLiteral("Stop"), QStringLiteral("Start:")}));
    // The pane is cleared once the posted packet arrives.
    EXPECT_FALSE(Form->frMessages->isHidden());
    ASSERT_TRUE(WaitFor([&] { return Form->frMessages->isHidden(); }));
    EXPECT_TRUE(Form->frMessages->Lines().isEmpty());

    // Once the window has gone, Run and Stop call nothing.
    window->close();
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    Form->frToolBarModule->btRun->Click();
    Form->frToolBarModule->btStop->Click();
    EXPECT_TRUE(Exceptions.isEmpty());
}

TEST_F(MainFormTest, OpenAndSaveThroughTheFileMenu)
{
    TfrToolBarModule *bar = Form->frToolBarModule;
    TEditorLines &lines = GEditorFrame->Lines();
    const QString source = FDir.filePath(QStringLiteral("source.js"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("// 열기\nopened();\n");
    }
    // The open dialog adds "js" when no extension is typed, and lists the Java Script filter
    // first.
    EXPECT_EQ(bar->OpenDialog->defaultSuffix(), QStringLiteral("js"));
    EXPECT_EQ(bar->OpenDialog->nameFilters().value(0), QStringLiteral("Java Script (*.js)"));

    // Cancel changes nothing.
    lines.SetText(QStringLiteral("unchanged"));
    // WhenModal is registered before the trigger, because trigger blocks while the dialog runs its
    // own event loop.
    WhenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    bar->miOpen->trigger();
    EXPECT_EQ(lines.Text(), QStringLiteral("unchanged"));

    WhenModal<QFileDialog>([&](QFileDialog *fd) {
        Choose(fd, source);
    });
    bar->miOpen->trigger();
    // Open reads UTF-8 and joins lines with "\r\n", without the final newline.
    EXPECT_EQ(lines.Text(), QStringLiteral("// 열기\r\nopened();"));

    // A name typed without an extension gets ".js".
    WhenModal<QFileDialog>([&](QFileDialog *fd) {
        Choose(fd, FDir.filePath(QStringLiteral("saved")));
    });
    bar->miSave->trigger();
    QFile saved(FDir.filePath(QStringLiteral("saved.js")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Save writes "\n" between lines plus a final newline, the opposite of what Open did above.
    EXPECT_EQ(saved.readAll(), QByteArray("// 열기\nopened();\n"));

    WhenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    bar->miSave->trigger();
    // A cancelled save creates no file, so the folder still holds only source.js and saved.js.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(MainFormTest, UnreadableFileGivesAnErrorBoxAndKeepsTheEditor)
{
    TfrToolBarModule *bar = Form->frToolBarModule;
    const QString bad = FDir.filePath(QStringLiteral("bad.js"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes fail to decode, so opening the file must fail.
        f.write("\xC3\x28 broken\n");
    }
    GEditorFrame->Lines().SetText(QStringLiteral("mine"));
    QString shown;
    WhenModal<QFileDialog>([&](QFileDialog *fd) {
        Choose(fd, bad);
        // Registered from inside the file dialog's handler, so it waits for the message box that
        // follows the dialog.
        WhenModal<QMessageBox>([&](QMessageBox *box) {
            shown = box->text();
            box->accept();
        });
    });
    bar->miOpen->trigger();
    EXPECT_TRUE(shown.contains(QStringLiteral("bad.js"))) << shown.toStdString();
    // The error box names the file, and the editor keeps its text.
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("mine"));
}

TEST_F(MainFormTest, HomeShowsAClearPageWhenIndexIsMissing)
{
    ASSERT_FALSE(QFile::exists(TfrWeb::HomePath()));
    // Shared: the page answers outstanding requests even while it is freed.
    auto html = std::make_shared<QString>();
    ASSERT_TRUE(WaitFor(
        [&] {
            // A fresh request on each poll, because the page may still be loading at first.
            Form->frWeb->WebBrowser->page()->toHtml([html](const QString &AHtml) { *html = AHtml; });
            QCoreApplication::processEvents();
            return html->contains(QStringLiteral("could not be found"));
        }));
    EXPECT_TRUE(html->contains(QStringLiteral("index.html")));
    Form->frToolBarMain->btHome->Click();
    EXPECT_TRUE(Exceptions.isEmpty());
}

TEST_F(MainFormTest, ClickOnAPageLinkIsDispatched)
{
    bool loaded = false;
    QWebEngineView *view = Form->frWeb->WebBrowser;
    // Set only once page.html has finished loading successfully, so earlier loads, such as the
    // home page, are ignored.
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) {
        loaded = ok && view->url().fileName() == QStringLiteral("page.html");
    });
    // A local page, as the home page is.
    const QString page = FDir.filePath(QStringLiteral("page.html"));
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><a id=\"go\" href=\"kb://kitebench/open/Good\">go</a></body></html>");
    }
    Form->frWeb->WebBrowser->load(QUrl::fromLocalFile(page));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    // The script click passes through the same navigation check as a followed link, so module Good
    // opens.
    view->page()->runJavaScript(QStringLiteral("document.getElementById('go').click();"));
    ASSERT_TRUE(WaitFor([] { return TModule::Obj()->CurrentModule() != nullptr; }));
    EXPECT_TRUE(Exceptions.isEmpty());
}

namespace {

// Typing, as the learner does; the editor then holds changes.
void Type(const QString &AText)
{
    // The cursor goes to the start, so typed text comes before any existing lines and marks the
    // editor as modified.
    GEditorFrame->moSrc->setCursorPosition(0, 0);
    QTest::keyClicks(GEditorFrame->moSrc, AText);
}

} // namespace

TEST_F(MainFormTest, LinkAsksBeforeReplacingChangedTextAndCancelKeepsItAll)
{
    const Sample sample(QStringLiteral("Asked.js"), "asked();\n");
    const QString link = QStringLiteral("kb://a/b/Good/Asked.js");
    Type(QStringLiteral("mine"));
    ASSERT_TRUE(GEditorFrame->Lines().Modified());
    const QString typed = GEditorFrame->Lines().Text();
    {
        // Learner answers each question with the button given and counts the questions and file
        // dialogs it sees.
        Learner learner(QMessageBox::Cancel);
        // Followed again while the question is open: dropped, not asked twice.
        ASSERT_TRUE(Form->frWeb->WebBrowserBeforeNavigate2(link));
        ASSERT_TRUE(Form->frWeb->WebBrowserBeforeNavigate2(link));
        ASSERT_TRUE(WaitFor([&] { return learner.Questions > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(learner.Questions, 1);
        EXPECT_EQ(learner.FileDialogs, 0);
    }
    EXPECT_EQ(GEditorFrame->Lines().Text(), typed);
    EXPECT_TRUE(GEditorFrame->Lines().Modified());
    // Cancel leaves everything as it was, with no module loaded at all.
    EXPECT_EQ(TModule::Obj()->CurrentModule(), nullptr);
    EXPECT_FALSE(TModule::Obj()->IsLoaded());
    EXPECT_TRUE(InMainMode());

    {
        Learner learner(QMessageBox::Discard);
        Follow(link);
        EXPECT_EQ(learner.Questions, 1);
    }
    // After Discard, the sample replaces the typed text, and the editor counts as unmodified.
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("asked();"));
    EXPECT_FALSE(GEditorFrame->Lines().Modified());
    QPointer<TModuleInterface> window = TModule::Obj()->CurrentModule();
    ASSERT_TRUE(window);
    window->close();
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));

    // A loaded sample, or a lesson's program, is replaced without a question.
    {
        Learner learner(QMessageBox::Cancel);
        Follow(link);
        // A lesson program set through the host view also leaves the editor unmodified, so the
        // next link replaces it without asking.
        HostView()->sp_SetSourceCode(QStringLiteral("lesson();"));
        ASSERT_TRUE(WaitFor([] { return GEditorFrame->Lines().Text() == "lesson();"; }));
        EXPECT_FALSE(GEditorFrame->Lines().Modified());
        Follow(QStringLiteral("kb://a/b/DoesNotExist"));
        EXPECT_EQ(learner.Questions, 0);
    }
    EXPECT_EQ(GEditorFrame->Lines().Count(), 0);
    EXPECT_TRUE(Exceptions.isEmpty());
}

TEST_F(MainFormTest, SaveWritesTheChangesAndGoesOnAndAFailedSaveKeepsThem)
{
    const Sample sample(QStringLiteral("Next.js"), "next();\n");
    Type(QStringLiteral("kept"));
    ASSERT_TRUE(GEditorFrame->Lines().Modified());
    const QString typed = GEditorFrame->Lines().Text();

    // The save fails (its folder takes no new file): as Cancel, with the
    // error shown.
    const QString locked = FDir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // If the folder cannot be locked on this system, the failed-save case is skipped.
    if (LockFolder(locked, true)) {
        {
            // The second argument is the name given in the save dialog. The write into the locked
            // folder fails, one error is shown, and the outcome matches Cancel.
            Learner learner(QMessageBox::Save, locked + QStringLiteral("/mine.js"));
            Follow(QStringLiteral("kb://a/b/DoesNotExist/Next.js"));
            EXPECT_EQ(learner.Questions, 1);
            EXPECT_EQ(learner.FileDialogs, 1);
            EXPECT_EQ(learner.Errors.size(), 1);
        }
        LockFolder(locked, false);
        EXPECT_EQ(GEditorFrame->Lines().Text(), typed);
        EXPECT_TRUE(GEditorFrame->Lines().Modified());
        EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/mine.js")));
    }

    // The save dialog cancelled: as Cancel too.
    {
        // No name is given, so the save dialog is cancelled and the link is dropped.
        Learner learner(QMessageBox::Save);
        Follow(QStringLiteral("kb://a/b/DoesNotExist/Next.js"));
        EXPECT_EQ(learner.FileDialogs, 1);
    }
    EXPECT_EQ(GEditorFrame->Lines().Text(), typed);

    {
        Learner learner(QMessageBox::Save, FDir.filePath(QStringLiteral("mine.js")));
        Follow(QStringLiteral("kb://a/b/DoesNotExist/Next.js"));
        EXPECT_EQ(learner.Questions, 1);
        EXPECT_TRUE(learner.Errors.isEmpty());
    }
    QFile saved(FDir.filePath(QStringLiteral("mine.js")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file uses "\n" and gains a final newline: the editor's "\r\n" separators are
    // replaced, and one "\n" is appended.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), QString(typed).replace("\r\n", "\n") + u'\n');
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("next();"));
}

TEST_F(MainFormTest, OpenAsksFirstAndCancelShowsNoDialog)
{
    TfrToolBarModule *bar = Form->frToolBarModule;
    const QString source = FDir.filePath(QStringLiteral("other.js"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("other();\n");
    }
    Type(QStringLiteral("work"));
    const QString typed = GEditorFrame->Lines().Text();
    {
        // Cancel at the question stops before any file dialog appears.
        Learner learner(QMessageBox::Cancel, source);
        bar->miOpen->trigger();
        EXPECT_EQ(learner.Questions, 1);
        EXPECT_EQ(learner.FileDialogs, 0);
    }
    EXPECT_EQ(GEditorFrame->Lines().Text(), typed);
    {
        Learner learner(QMessageBox::Discard, source);
        bar->miOpen->trigger();
        EXPECT_EQ(learner.Questions, 1);
        EXPECT_EQ(learner.FileDialogs, 1);
    }
    EXPECT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("other();"));
    // Just opened: no question before the next Open.
    {
        // The text just opened is unmodified, so Open goes straight to the dialog.
        Learner learner(QMessageBox::Cancel);
        bar->miOpen->trigger();
        EXPECT_EQ(learner.Questions, 0);
        EXPECT_EQ(learner.FileDialogs, 1);
    }
}

TEST_F(MainFormTest, SaveStartsFromTheOpenedFileAndAsksBeforeLosingAnything)
{
    TfrToolBarModule *bar = Form->frToolBarModule;
    const QString folder = FDir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/prog.js");
    ASSERT_TRUE(WriteAll(path, "mine();\n"));
    // Discard answers any question about the current text, and path is chosen in the open dialog.
    const auto open = [&] {
        Learner learner(QMessageBox::Discard, path);
        bar->miOpen->trigger();
    };
    open();
    ASSERT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("mine();"));

    // Saves through the File menu: the dialog is confirmed as it comes up,
    // or with AName typed in, then the question, if one comes, is answered
    // with AAnswer. What the dialog offered and the question said are noted.
    QString offered, asked;
    // SaveEditor blocks in nested event loops while its dialogs run, so a timer polls every 10 ms
    // for the active modal and answers it. The timer is destroyed when the lambda returns. The
    // result is true when the text was written.
    const auto save = [&](const QString &AAnswer, const QString &AName = QString()) {
        offered.clear();
        asked.clear();
        QTimer answering;
        answering.setInterval(10);
        QObject::connect(&answering, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto *fd = qobject_cast<QFileDialog *>(modal)) {
                auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                // Records the folder plus the offered name; with no name offered, this is just the
                // folder.
                offered = QDir(fd->directory()).filePath(edit ? edit->text() : QString());
                if (edit && !AName.isEmpty())
                    edit->setText(AName);
                // With no name offered there is nothing to confirm.
                if (edit && !edit->text().isEmpty())
                    static_cast<QDialog *>(fd)->accept();
                else
                    fd->reject();
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                asked = box->text();
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == AAnswer) {
                        button->click();
                        return;
                    }
                }
                // A question without that answer is declined.
                box->reject();
            }
        });
        answering.start();
        // Returns SaveEditor's own result: true after a write, false when any step was declined.
        return bar->SaveEditor();
    };

    // Save after Open offers the file itself, and writes it without a
    // question while no one else has.
    Type(QStringLiteral("// "));
    EXPECT_TRUE(save(QStringLiteral("Cancel")));
    EXPECT_EQ(offered, path);
    EXPECT_EQ(asked, QString());
    // Typing "// " at the start of "mine();" gives "// mine();", written with a final "\n" and no
    // question.
    EXPECT_EQ(ReadAll(path), "// mine();\n");

    // Another program writes it: Save says so, and Cancel keeps its lines.
    ASSERT_TRUE(WriteAll(path, "theirs();\n"));
    // The file changed on disk after the last save, so Save asks. Cancel returns false and leaves
    // the other program's content in place.
    EXPECT_FALSE(save(QStringLiteral("Cancel")));
    EXPECT_TRUE(asked.contains(QStringLiteral("\"prog.js\" has changed on disk since it was last saved")))
        << asked.toStdString();
    EXPECT_EQ(ReadAll(path), "theirs();\n");
    EXPECT_TRUE(save(QStringLiteral("Overwrite")));
    EXPECT_EQ(ReadAll(path), "// mine();\n");
    // Another file of that name is not replaced without a question either.
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("/other.js"), "other();\n"));
    // Typing another existing name brings the "already exists" question instead.
    EXPECT_FALSE(save(QStringLiteral("Cancel"), QStringLiteral("other.js")));
    EXPECT_TRUE(asked.contains(QStringLiteral("\"other.js\" already exists"))) << asked.toStdString();
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/other.js")), "other();\n");

    // Just opened, then written by another program, the same question.
    open();
    ASSERT_TRUE(WriteAll(path, "theirs();\n"));
    EXPECT_FALSE(save(QStringLiteral("Cancel")));
    // The question's wording tells whether the file was last opened or last saved.
    EXPECT_TRUE(asked.contains(QStringLiteral("since it was opened"))) << asked.toStdString();
    EXPECT_EQ(ReadAll(path), "theirs();\n");

    // A Korean (CP949) file given a character CP949 lacks: not saved until
    // the learner agrees to UTF-8, which keeps every character.
    const QByteArray korean("// \xC7\xD1\xB1\xDB\r\n");
    ASSERT_TRUE(WriteAll(path, korean));
    open();
    GEditorFrame->moSrc->setCursorPosition(0, 0);
    // Inserted at the start of the first line, ahead of the Korean text.
    GEditorFrame->moSrc->insert(QStringLiteral("😀"));
    EXPECT_FALSE(save(QStringLiteral("Cancel")));
    EXPECT_TRUE(asked.contains(QStringLiteral("cannot hold"))) << asked.toStdString();
    EXPECT_EQ(ReadAll(path), korean);
    // Agreeing to UTF-8 writes every character. The file keeps the "\r\n" line end it was read
    // with, unlike the "\n" files above.
    EXPECT_TRUE(save(QStringLiteral("Save as UTF-8")));
    EXPECT_EQ(ReadAll(path), QStringLiteral("😀// 한글\r\n").toUtf8());

    // A sample is no file of the learner's: Save offers no name.
    const Sample sample(QStringLiteral("Start.js"), "start();\n");
    {
        Learner learner(QMessageBox::Discard);
        Follow(QStringLiteral("kb://a/b/DoesNotExist/Start.js"));
    }
    ASSERT_EQ(GEditorFrame->Lines().Text(), QStringLiteral("start();"));
    // With no name offered, the dialog in save is rejected, so nothing is written and the result
    // is false.
    EXPECT_FALSE(save(QStringLiteral("Cancel")));
    EXPECT_FALSE(offered.endsWith(QStringLiteral("Start.js"))) << offered.toStdString();
    EXPECT_TRUE(Exceptions.isEmpty());
}
