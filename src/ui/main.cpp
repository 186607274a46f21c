// tovalis: the workbench. Starts through the splash window; the workplace and the
// information panel take over from the start-up.
#include "app/IToolWindows.h"
#include "app/RecoveryKeeper.h"
#include "app/WorkplaceDrops.h"
#include "app/startup/AviSynthLink.h"
#include "app/startup/modMain.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/ProgramFolder.h"
#include "ui/DesktopServices.h"
#include "ui/GuardedApplication.h"
#include "ui/QtMessageBoxes.h"
#include "ui/frmInformation.h"
#include "ui/frmObjects.h"
#include "ui/frmSplash.h"
#include "ui/frmUser.h"
#include "ui/preview/RunPlayback.h"
#include "ui/preview/frmSaveAvi.h"
#include "ui/preview/frmVideo.h"
#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"
#include "ui/workplace/frmMain.h"
#include "video/WorkerFrameServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#ifndef TOVALIS_INSTALLED_DATA_RELATIVE
#define TOVALIS_INSTALLED_DATA_RELATIVE "../share/tovalis"
#endif
#ifndef TOVALIS_INSTALLED_DATA
#define TOVALIS_INSTALLED_DATA "/usr/local/share/tovalis"
#endif

namespace {

// The information panel's error mode, for the graph manager's messages.
class PanelErrors : public tov::IErrorReporter {
public:
    explicit PanelErrors(tov::IInformationPanel& panel) : panel_(panel) {}
    void ReportError(const std::string& key) override {
        panel_.UpdateContent("", "error", tov::PanelItem::Key(key));
    }

private:
    tov::IInformationPanel& panel_;
};

// A tool window as the start-up's second phase places it.
class StartupWindow : public tov::IStartupWindow {
public:
    explicit StartupWindow(tov::ToolWindow& window) : window_(window) {}
    void RestorePlacement(bool mayShow, bool mayPutOnTop) override {
        window_.RestorePlacement(mayShow, mayPutOnTop);
    }

private:
    tov::ToolWindow& window_;
};

// From the start-up's instances to the windows: the workplace with its output node and the
// information panel, shown as their placements say, the "Autoload" graph placed.
int RunWorkplace(tov::GuardedApplication& app, tov::modMain& startup, tov::WorkplaceCanvas& canvas,
                 const tov::clsRessources& ressources, tov::frmSplash& splash,
                 tov::QtMessageBoxes& boxes, const std::string& programFolder) {
    auto& made = startup.Instances();
    tov::clsWorkplace& wp = *made.Workplace;
    tov::clsIniFile& ini = *made.IniFile;
    const bool debug = startup.Values().DebugMode;

    wp.Options().ProgramFolder = programFolder;
    wp.Options().PluginMode = made.AviSynth ? made.AviSynth->AviSynth().PluginMode() : "";
    wp.Options().Pluginpath = made.AviSynth ? made.AviSynth->Pluginpath() : "1";
    ini.SetSectionName("App");
    tov::DesktopTextEditor editor(ini.GetString("Editor"));

    tov::WorkplaceLinks links;
    links.ManDefs = made.ManDefs.get();
    links.Languages = made.Languages.get();
    links.Editor = &editor;
    links.Splash = &splash;
    links.ExitProgram = [] { QCoreApplication::exit(EXIT_SUCCESS); };
    tov::frmMain workplace(ini, debug, wp, canvas, links);
    // Scripts are served by a worker process, so that no script or plug-in ends the program.
    // The settings size the engine's frame cache, as they do for the command line's serving.
    tov::WorkerOptions serving;
    serving.Server.CacheBytes = tov::FrameCacheBytes(ini.GetInt(tov::kFrameCacheSetting, 0));
    tov::WorkerFrameServer server(serving);
    // The start-up's report told it already.
    server.MarkTold(startup.FrameServerNotice());
    tov::frmVideo preview(ini, debug, server, wp.PreviewFilePath());
    preview.SetWorkplaceKeys(
        [&workplace](int key, Qt::KeyboardModifiers shift) { workplace.Form_KeyDown(key, shift); });
    links.Preview = &preview;
    links.PreviewWindow = &preview;
    // Run hands the script to the desktop's player, or plays it in the preview.
    tov::RunScriptOpener opener(preview);
    wp.SetFileOpener(&opener);
    links.ExportDialog = [&] {
        tov::frmSaveAvi dialog(wp.RunFilePath(), server, boxes, &workplace);
        dialog.exec();
    };

    tov::InformationPanelServices services(*made.Languages, *made.ManDefs);
    services.Workplace = &wp;
    services.WorkplaceWindow = &workplace;
    services.SetParameterValue = [&workplace](tov::clsFilter& f, const std::string& param,
                                              const std::string& value) {
        workplace.Edits().SetValue(f, param, value);
    };
    services.UndoRedo = [&workplace](bool redo) {
        redo ? workplace.RedoEdit() : workplace.UndoEdit();
    };
    tov::frmInformation information(services, ini, debug);
    links.Information = &information;
    // What still escapes a window's handler is shown like the handlers' own errors.
    app.SetReporter([&information](const std::string& text) {
        information.UpdateContent("", "error", tov::PanelItem::Key(text));
    });
    struct ReporterReset {
        tov::GuardedApplication& App;
        ~ReporterReset() { App.SetReporter({}); }
    } reporterReset{app};

    tov::ObjectChooserServices chooserServices(*made.ManDefs, *made.Languages);
    chooserServices.Panel = &information;
    chooserServices.WorkplaceWindow = &workplace;
    chooserServices.Pictures = &ressources;
    tov::frmObjects chooser(chooserServices, ini, debug);
    chooser.SetKeyHandler(
        [&workplace](int key, Qt::KeyboardModifiers shift) { workplace.Form_KeyDown(key, shift); });
    links.Chooser = &chooser;
    links.ChooserWindow = &chooser;
    tov::frmUser userDialog(ressources, *made.Languages, &information,
                            startup.Values().IconMaskColor, &workplace);
    links.UserDialog = &userDialog;
    auto exchange = [&workplace](const std::string& window, const std::string& what) {
        workplace.Exchange(window, what);
    };
    workplace.SetFocusReport(exchange);
    information.SetFocusReport(exchange);
    preview.SetFocusReport(exchange);
    chooser.SetFocusReport(exchange);
    PanelErrors errors(information);
    wp.SetErrorReporter(&errors);

    // Files from the desktop become source filters; catalogue objects go through the
    // workplace's own edits.
    tov::UserObjectDialogValues dialogValues;
    tov::WorkplaceDrops drops(tov::DropTargets{*made.ManDefs, wp, &information, &chooser,
                                               &userDialog, &dialogValues, &workplace.Edits()});
    // The workplace is kept between runs; the clean end below removes the file.
    tov::RecoveryKeeper recovery(wp, programFolder,
                                 [&workplace](int milliseconds, std::function<void()> write) {
                                     QTimer::singleShot(milliseconds, &workplace, std::move(write));
                                 });
    workplace.Edits().AddObserver(&recovery);
    links.DropFiles = [&drops, &recovery](const std::vector<std::string>& paths, int x, int y) {
        // Written later from the event loop, so told first: a drop that fails half-way has
        // changed the workplace too.
        recovery.Changed();
        drops.DropFiles(paths, x, y);
    };
    workplace.SetLinks(links);

    StartupWindow mainWindow(workplace);
    StartupWindow objectsWindow(chooser);
    StartupWindow videoWindow(preview);
    StartupWindow informationWindow(information);
    // The output node is placed from the window's size as its placement gives it.
    workplace.RestorePlacement(false, false);
    const QRect client = workplace.ClientRect();
    tov::StartUpWindows windows{
        .Main = mainWindow,
        .Objects = objectsWindow,
        .Video = videoWindow,
        .Information = informationWindow,
        .Panel = information,
        .Canvas = &canvas,
        .CanvasWidth = client.width(),
        .CanvasHeight = client.height(),
        .OutputIcon = canvas.Icon0(),
        .OutputIconWidth = canvas.Icon0().Width(),
        .PopulateChooser =
            [&] {
                chooser.PopulateTreeControl();
                if (startup.Values().FirstStart) {
                    chooser.FitFirstPlacement(workplace.geometry());
                }
            },
        .Edits = &workplace.Edits(),
        .FocusWorkplace =
            [&workplace] {
                workplace.activateWindow();
                workplace.Canvas().setFocus();
            },
        .HideSplash = [&splash] { splash.hide(); },
        .FocusSplash = [&splash] { splash.ShowSplash(); },
        .Recovery = &recovery,
        .AskRestore =
            [&workplace, &programFolder] {
                QMessageBox box(QMessageBox::Question, QStringLiteral("Restore workplace"),
                                QStringLiteral("The last run of Tovalis Workbench did not end "
                                               "cleanly. Restore the workplace as it was?"),
                                QMessageBox::Yes | QMessageBox::No, &workplace);
                box.setInformativeText(
                    QStringLiteral("No keeps it aside as \"tov - Recovery (date).xml\" in %1.")
                        .arg(QString::fromStdString(programFolder)));
                box.setDefaultButton(QMessageBox::Yes);
                return box.exec() == QMessageBox::Yes;
            },
    };
    startup.RunSecondPhase(windows);
    canvas.FitSceneRect();
    // The workplace is the program and the only window in the task bar: a placement that
    // says hidden would leave nothing to reach it by.
    if (!workplace.isVisible()) {
        workplace.show();
    }
    const int code = QApplication::exec();
    workplace.Edits().RemoveObserver(&recovery);
    if (code == EXIT_SUCCESS) {
        recovery.CleanEnd();
    }
    return code;
}

} // namespace

int main(int argc, char* argv[]) {
    tov::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovalis"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tovalis Workbench"));
    QApplication::setDesktopFileName(QStringLiteral("tovalis"));
    // The program ends by its own decision, not because its last window went.
    app.setQuitOnLastWindowClosed(false);

    tov::QtMessageBoxes boxes;
    tov::ProgramFolderChoice folder;
    try {
        // Beside the executable when portable, else the user's own folder filled from the
        // installed data (found relative to the executable first, so a moved install works).
        folder = tov::ResolveProgramFolder(tov::DefaultProgramFolderPlaces(
            {TOVALIS_INSTALLED_DATA_RELATIVE, TOVALIS_INSTALLED_DATA}));
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Tovalis Workbench"),
                              QString::fromStdString(e.what()));
        return EXIT_FAILURE;
    }

    if (!folder.Portable && folder.DefaultsFrom.empty()) {
        // The start-up will report no definitions; say here why.
        qWarning("tovalis: no default data found beside the program or in %s",
                 TOVALIS_INSTALLED_DATA);
    }

    QSize screen(1024, 768);
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screen = primary->size();
    }

    tov::LinuxSystemFacts facts;
    tov::frmSplash splash;
    // The graph manager is made during the start-up and holds the canvas as its icon array,
    // so the canvas comes first; the workplace window takes it over afterwards.
    std::unique_ptr<tov::clsRessources> ressources;
    try {
        ressources = std::make_unique<tov::clsRessources>();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Tovalis Workbench"),
                              QString::fromStdString(e.what()));
        return EXIT_FAILURE;
    }
    tov::WorkplaceCanvas canvas(*ressources);
    tov::modMain startup(tov::StartUpEnvironment{
        .Splash = splash,
        .Prompt = boxes,
        .Notices = boxes,
        .Facts = facts,
        .Icons = canvas,
        .ProgramFolder = folder.Folder,
        .ScreenWidth = screen.width(),
        .ScreenHeight = screen.height(),
        .AviSynthLibraries = {},
        .MakeAviSynthLink = tov::AviSynthLink::Make,
        // Abort ends the program on the spot: no window's closing code runs, and every file
        // the start-up wrote was replaced whole.
        .AbortAction = [] { std::_Exit(EXIT_FAILURE); },
        .CreateRessources = {},
        // A worker of its own, ended at once: the preview's worker is made after the start-up
        // with the settings' cache size.
        .CheckFrameServer =
            [] {
                tov::WorkerOptions probe;
                probe.OpenTimeout = std::chrono::seconds(15);
                tov::WorkerFrameServer server(probe);
                return server.BackendNotice();
            },
    });
    startup.RunFirstPhase();

    auto& made = startup.Instances();
    if (!made.Workplace || !made.IniFile || !made.ManDefs || !made.Languages) {
        // A start-up step the user ignored left no graph manager, settings or catalogue: the
        // splash report is all there is; it stays until the user closes or hides it.
        if (splash.WasClosed()) {
            return EXIT_SUCCESS;
        }
        QObject::connect(&splash, &tov::frmSplash::Closed, &app, &QCoreApplication::quit);
        QObject::connect(&splash, &tov::frmSplash::Hidden, &app, &QCoreApplication::quit);
        splash.ShowSplash();
        return app.exec();
    }
    return RunWorkplace(app, startup, canvas, *ressources, splash, boxes, folder.Folder);
}
