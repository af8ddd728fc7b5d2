/*
 * Builds the host's two tool bars: the module bar with Close, Run and Stop buttons and a File menu
 * with its own Open and Save dialogs, and the main bar with a Home button. Each bar registers with
 * the core's view when built and removes itself when destroyed, so the view's calls such as
 * rp_SetToolBar reach it only while it exists. Saving runs from the dialog through MayOverwrite to
 * the editor's SaveToFile, and retries once as UTF-8 after an EUnencodable. File errors are caught
 * here and shown with ShowFileError rather than passed on.
 */
#include "toolbars.h"

#include "core.h"
#include "editorframe.h"
#include "mainform.h"
#include "module.h"
#include "packetcodes.h"
#include "valuelist.h"
#include "view.h"
#include "web.h"
#include "xibutton.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The first filter is the one the dialogs start with; the second lets a file of any name be
// picked.
const QStringList ScriptFilters{QStringLiteral("Java Script (*.js)"), QStringLiteral("All files (*)")};

QFileDialog *MakeScriptDialog(QWidget *AParent, QFileDialog::AcceptMode AMode, const QString &AName)
{
    auto *dialog = new QFileDialog(AParent);
    dialog->setObjectName(AName);
    dialog->setAcceptMode(AMode);
    // Open may pick only a file that exists; Save takes any name, and the default suffix appends
    // ".js" to a typed name that has none.
    dialog->setFileMode(AMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
    dialog->setNameFilters(ScriptFilters);
    dialog->setDefaultSuffix(QStringLiteral("js"));
    // Save asks its own question, which knows the file the text came from.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // The same dialog on every desktop, and one that tests can drive.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    return dialog;
}

QFrame *MakeBar(QFrame *ABar, const QString &AName)
{
    ABar->setObjectName(AName);
    ABar->setFixedHeight(32);
    ABar->setAutoFillBackground(true);
    return ABar;
}

} // namespace

void ShowFileError(QWidget *AParent, const QString &AMessage)
{
    // The warning is parented to the top-level window rather than the bar, so it blocks the whole
    // window; with no parent it stands alone.
    QMessageBox::warning(AParent ? AParent->window() : nullptr, QStringLiteral("Kitebench"), AMessage);
}

// ---------------------------------------------------------------------------
// TfrToolBarModule

TfrToolBarModule::TfrToolBarModule(QWidget *AOwner)
    : QFrame(AOwner)
{
    MakeBar(this, QStringLiteral("frToolBarModule"));
    btClose = NewToolBarButton(this, QStringLiteral("btClose"), QStringLiteral("Close"), 3, 4, false);
    btRun = NewToolBarButton(this, QStringLiteral("btRun"), QStringLiteral("Run"), 84, 4, false);
    btStop = NewToolBarButton(this, QStringLiteral("btStop"), QStringLiteral("Stop"), 165, 4, false);
    connect(btClose, &TXiButton::OnClick, this, &TfrToolBarModule::btCloseClick);
    connect(btRun, &TXiButton::OnClick, this, &TfrToolBarModule::btRunClick);
    connect(btStop, &TXiButton::OnClick, this, &TfrToolBarModule::btStopClick);

    // The menu bar belongs to this frame; the main window only displays it.
    MainMenu = new QMenuBar(nullptr);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Kept inside the window, so that SetMenu can show and hide it; a platform-wide menu bar would
    // take it out of the window.
    MainMenu->setNativeMenuBar(false);
    File1 = MainMenu->addMenu(QStringLiteral("File"));
    File1->setObjectName(QStringLiteral("File1"));
    miOpen = File1->addAction(QStringLiteral("Open"));
    miOpen->setObjectName(QStringLiteral("miOpen"));
    miSave = File1->addAction(QStringLiteral("Save"));
    miSave->setObjectName(QStringLiteral("miSave"));
    connect(miOpen, &QAction::triggered, this, &TfrToolBarModule::miOpenClick);
    connect(miSave, &QAction::triggered, this, &TfrToolBarModule::miSaveClick);

    // Built once and kept, so each dialog remembers its folder and chosen filter from one use to
    // the next.
    OpenDialog = MakeScriptDialog(this, QFileDialog::AcceptOpen, QStringLiteral("OpenDialog"));
    SaveDialog = MakeScriptDialog(this, QFileDialog::AcceptSave, QStringLiteral("SaveDialog"));

    TCore::Obj()->View()->Add(this);
}

TfrToolBarModule::~TfrToolBarModule()
{
    TCore::Obj()->View()->Remove(this);
    // MainMenu has no Qt parent and is deleted here, so the main window drops it first, but only
    // if it still shows this bar.
    if (fmMain && fmMain->Menu() == MainMenu)
        fmMain->SetMenu(nullptr);
    delete MainMenu;
    MainMenu = nullptr;
}

void TfrToolBarModule::btCloseClick()
{
    TCore::Obj()->View()->sp_CloseModules();
}

void TfrToolBarModule::btRunClick()
{
    TCore::Obj()->View()->sp_ClearErrorMessage();
    // The loader forgets a window once it has been deleted, so a closed
    // module is never called.
    if (TModuleInterface *module = TModule::Obj()->CurrentModule())
        module->Start(EditorSourceText());
}

void TfrToolBarModule::btStopClick()
{
    if (TModuleInterface *module = TModule::Obj()->CurrentModule())
        module->Stop();
}

void TfrToolBarModule::miOpenClick()
{
    // Short-circuit order: with no editor nothing happens, and if the user cancels the question
    // about unsaved changes, the dialog never opens.
    if (!GEditorFrame || !GEditorFrame->QuerySaveChanges() || OpenDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog->selectedFiles();
    if (files.isEmpty())
        return;
    try {
        // A failed load throws before the editor's text is replaced, and the error is only
        // reported.
        GEditorFrame->Lines().LoadFromFile(files.first());
    } catch (const EFileError &E) {
        ShowFileError(this, E.Message());
    }
}

void TfrToolBarModule::miSaveClick()
{
    SaveEditor();
}

bool TfrToolBarModule::SaveEditor()
{
    if (!GEditorFrame)
        return false;
    TEditorLines &lines = GEditorFrame->Lines();
    // Save starts from the file the text came from, its folder and name.
    const QFileInfo current(lines.FileName());
    // For text that has no file yet, the folder stays where the dialog last was; selectFile with
    // an empty name clears the previous run's name.
    if (!lines.FileName().isEmpty())
        SaveDialog->setDirectory(current.absolutePath());
    SaveDialog->selectFile(lines.FileName().isEmpty() ? QString() : current.fileName());
    if (SaveDialog->exec() != QDialog::Accepted)
        return false;
    const QStringList files = SaveDialog->selectedFiles();
    // The dialog does not confirm overwriting (DontConfirmOverwrite), so the question is asked
    // here, after a name is chosen.
    if (files.isEmpty() || !MayOverwrite(files.first()))
        return false;
    // The inner try catches only EUnencodable, which must come before its base EFileError; a
    // failure on the UTF-8 retry falls through to the outer catch.
    try {
        try {
            lines.SaveToFile(files.first());
        } catch (const EUnencodable &E) {
            // Declining leaves the file untouched, because EUnencodable is thrown before anything
            // is written.
            if (!MaySaveAsUtf8(E.Message()))
                return false;
            // A fresh TTextFormat means UTF-8 with no mark, and only the line break is carried
            // over: a CP949 file with CR LF is written as UTF-8 with CR LF. The format is set
            // before the retry so that SaveToFile uses it.
            TTextFormat utf8;
            utf8.LineBreak = lines.Format().LineBreak;
            lines.SetFormat(utf8);
            lines.SaveToFile(files.first());
        }
        return true;
    } catch (const EFileError &E) {
        ShowFileError(this, E.Message());
        return false;
    }
}

bool TfrToolBarModule::MayOverwrite(const QString &AFileName)
{
    const TEditorLines &lines = GEditorFrame->Lines();
    const QFileInfo chosen(AFileName);
    if (!chosen.exists())
        return true;
    // The path text is compared first; QFileInfo equality then catches the same file written
    // another way. The empty-name check keeps text that has no file from counting as its own.
    const bool own = chosen.absoluteFilePath() == lines.FileName()
                     || (!lines.FileName().isEmpty() && QFileInfo(lines.FileName()) == chosen);
    // Saving back over its own unchanged file is the ordinary Save, so no question is asked.
    if (own && !lines.ChangedOnDisk())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kitebench"), QString(), QMessageBox::NoButton,
                    window());
    QPushButton *overwrite = nullptr;
    if (own) {
        // Another program (or another window) wrote it after Open or the last
        // Save here: saving would silently throw its lines away.
        box.setText(QStringLiteral("\"%1\" has changed on disk since it was %2.")
                        .arg(chosen.fileName(), lines.SavedHere() ? QStringLiteral("last saved")
                                                                  : QStringLiteral("opened")));
        box.setInformativeText(QStringLiteral("Another program has written to it. Overwriting it replaces "
                                              "what that program wrote with the program in the editor."));
        overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::AcceptRole);
    } else {
        box.setText(QStringLiteral("\"%1\" already exists.").arg(chosen.fileName()));
        box.setInformativeText(QStringLiteral("Do you want to replace it?"));
        overwrite = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    }
    // Cancel is the default button, so Enter does not replace the file; any way of closing the box
    // other than the replace button returns false.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == overwrite;
}

bool TfrToolBarModule::MaySaveAsUtf8(const QString &AWhy)
{
    // AWhy is the EUnencodable message, which names the file, the first character CP949 cannot
    // hold and its line.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kitebench"), AWhy, QMessageBox::NoButton, window());
    box.setInformativeText(QStringLiteral("Save it as UTF-8 instead? Every character is kept, but programs "
                                          "that expect CP949 may show its Korean letters wrongly."));
    QPushButton *utf8 = box.addButton(QStringLiteral("Save as UTF-8"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == utf8;
}

void TfrToolBarModule::rp_SetToolBar(TValueList *AParams)
{
    if (!fmMain)
        return;
    // Only the Module mode name attaches the menu; any other name removes it from the main window.
    const bool module = AParams->Values(PacketKey::Name) == ToolBarMode::Module;
    fmMain->SetMenu(module ? MainMenu : nullptr);
}

// ---------------------------------------------------------------------------
// TfrToolBarMain

TfrToolBarMain::TfrToolBarMain(QWidget *AOwner)
    : QFrame(AOwner)
{
    MakeBar(this, QStringLiteral("frToolBarMain"));
    btHome = NewToolBarButton(this, QStringLiteral("btHome"), QStringLiteral("Home"), 3, 3, true);
    connect(btHome, &TXiButton::OnClick, this, &TfrToolBarMain::btHomeClick);
    TCore::Obj()->View()->Add(this);
}

TfrToolBarMain::~TfrToolBarMain()
{
    TCore::Obj()->View()->Remove(this);
}

void TfrToolBarMain::btHomeClick()
{
    // The web pane may not exist; then Home does nothing.
    if (fmMain && fmMain->frWeb)
        fmMain->frWeb->Home();
}
