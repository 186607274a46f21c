#pragma once
// The start-up procedure: shows the splash, creates the program's single instances in their
// order, reads or creates the settings, checks AviSynth and the plug-in mode, loads the
// catalogue and the descriptions and looks for the AviSynth documentation. Every step
// reports in the splash, and every failure goes to the one error handler, which counts it
// and lets the user abort, retry or ignore.
#include "app/IToolWindows.h"
#include "app/clsIniFile.h"
#include "app/clsManLanguages.h"
#include "app/clsRegistry.h"
#include "app/startup/IAviSynthLink.h"
#include "app/startup/ProgramVersion.h"
#include "app/startup/StartupCounts.h"
#include "app/startup/StartupErrorHandler.h"
#include "app/system/clsSystem.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"
#include "graph/modCode.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

class GraphEdits;

class IErrorPrompt;
class IIconArray;
class INoticeSink;
class ISplashWindow;
class ISystemFacts;
class RecoveryKeeper;

// Program-wide values that the start-up sets and the windows read.
struct ProgramValues {
    // Setting "Debug" not 0: the workplace shows its message line and tool windows are not
    // put on top.
    bool DebugMode = false;
    // Mask colour of the icon pictures offered when a user object is saved.
    ColorValue IconMaskColor = 0;
    // The settings file was missing and its defaults were written: the windows are placed
    // for the first time.
    bool FirstStart = false;
};

// The single instances of the run, in the order they are created. They live as long as
// modMain and are handed by reference to whoever needs them.
struct StartUpInstances {
    std::unique_ptr<clsRegistry> Registry;
    std::unique_ptr<clsSystem> System;
    std::unique_ptr<clsIniFile> IniFile;
    std::unique_ptr<IAviSynthLink> AviSynth;
    std::unique_ptr<clsWorkplace> Workplace;
    std::unique_ptr<clsManLanguages> Languages;
    std::unique_ptr<clsManDefs> ManDefs;
};

// What the program gives the start-up; all references outlive modMain.
struct StartUpEnvironment {
    ISplashWindow& Splash;
    IErrorPrompt& Prompt;
    // Message boxes of the settings file.
    INoticeSink& Notices;
    const ISystemFacts& Facts;
    // The workplace's filter icons, for the graph manager.
    IIconArray& Icons;
    // Holds "xml", "avs" and the settings file (see ProgramFolder.h).
    std::string ProgramFolder;
    // Screen size in pixels, for the default placement of the workplace.
    int ScreenWidth = 1024;
    int ScreenHeight = 768;
    // Where AviSynth+ is looked for, in order; empty for this platform's usual places.
    std::vector<std::string> AviSynthLibraries;
    // Makes the AviSynth link (the video layer's AviSynthLink) for those libraries.
    std::function<std::unique_ptr<IAviSynthLink>(const std::vector<std::string>&)> MakeAviSynthLink;
    // What Abort does: end the program at once. Tests record it instead.
    std::function<void()> AbortAction;
    // Makes the windows' picture stores, between the graph manager and the languages; none
    // yet.
    std::function<void()> CreateRessources;
    // Asks the frame server that will serve the preview whether AviSynth+ can serve: what the
    // user should hear when it is there but cannot (the built-in engine then serves), else
    // empty. None: not asked.
    std::function<std::string()> CheckFrameServer;
};

// A tool window as the second phase sees it.
class IStartupWindow {
public:
    virtual ~IStartupWindow() = default;
    // Applies the stored placement; shows the window only when allowed and the placement
    // says visible, puts it on top only when allowed and the placement says so.
    virtual void RestorePlacement(bool mayShow, bool mayPutOnTop) = 0;
};

// The windows, made by the program between the two phases; all references outlive the run.
struct StartUpWindows {
    IStartupWindow& Main;
    IStartupWindow& Objects;
    IStartupWindow& Video;
    IStartupWindow& Information;
    IInformationPanel& Panel;
    // The workplace: what it draws on, its size in pixels, and icon 0, the output node.
    IPaintSurface* Canvas = nullptr;
    int CanvasWidth = 0;
    int CanvasHeight = 0;
    IFilterIcon& OutputIcon;
    int OutputIconWidth = 64;
    // Fills the object chooser from the catalogue.
    std::function<void()> PopulateChooser;
    // The workplace's edits: the Autoload graph is placed through them, as one step to undo.
    GraphEdits* Edits = nullptr;
    // The hand-over: the workplace gets the focus and the splash goes, or the splash keeps
    // the focus and stays.
    std::function<void()> FocusWorkplace;
    std::function<void()> HideSplash;
    std::function<void()> FocusSplash;
    // The keeper of the workplace between runs: a file left by a run that did not end
    // cleanly is offered back (AskRestore: true to restore; none restores without asking),
    // and the placing of either graph is its first change. None: no keeping.
    RecoveryKeeper* Recovery = nullptr;
    std::function<bool()> AskRestore;
};

class modMain {
public:
    explicit modMain(StartUpEnvironment environment);
    modMain(const modMain&) = delete;
    modMain& operator=(const modMain&) = delete;

    // From showing the splash to the documentation search. Failures the user ignored leave
    // their mark in the counts and in the instances they did not make (null). Throws
    // StartupAborted after Abort when the abort action returns. The windows continue from
    // here with the same handler, counts, splash and instances.
    void RunFirstPhase();
    // From loading the windows to the hand-over, under the same handler and counts.
    void RunSecondPhase(StartUpWindows& windows);

    StartUpEnvironment& Environment() { return env_; }
    StartupCounts& Counts() { return counts_; }
    StartupErrorHandler& ErrorHandler() { return handler_; }
    StartUpInstances& Instances() { return instances_; }
    const ProgramValues& Values() const { return values_; }
    // The settings file: "Tovalis.ini" in the program's folder.
    std::string SettingsPath() const;
    // The documentation folder found, empty when none.
    const std::string& DocumentationRoot() const { return documentationRoot_; }
    // What the frame server said at the AviSynth check, empty when nothing.
    const std::string& FrameServerNotice() const { return frameServerNotice_; }

    // Shorthand for one message in the splash.
    void Message(const std::string& text);

private:
    void Step(const std::string& heading, std::string label);
    void CreateSystemObjects();
    void ReadSettings();
    void CreateManagers();
    void CheckAviSynth();
    void CheckPluginMode();
    void LoadFunctions();
    void LoadDescriptions();
    void SearchDocumentation();
    // A user-object file left out of the catalogue because its name is taken.
    void PassOver(const std::string& path, const std::string& why);
    void ImportUserObjects(std::string_view prefix,
                           std::string (clsManDefs::*loader)(const std::string&),
                           const std::string& none, const std::string& found);

    StartUpEnvironment env_;
    StartupCounts counts_;
    StartupErrorHandler handler_;
    StartUpInstances instances_;
    ProgramValues values_;
    std::string documentationRoot_;
    std::string frameServerNotice_;
};

} // namespace tov
