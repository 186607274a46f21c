/*
 * Runs the program's start-up in two phases on one error handler and one tally. The first phase
 * creates the registry, system and settings objects, reads or writes the settings, makes the
 * AviSynth link and the managers, runs the AviSynth and plug-in checks, and loads the definitions,
 * descriptions and documentation. The second phase places the windows, imports user functions and
 * graphs, sets up the workplace, restores or autoloads a graph and hands over the focus. Each
 * operation runs inside handler_.Run, so a failure the user ignored leaves an instance null, and
 * Need turns every later use of it into a fresh counted error.
 */
#include "app/startup/modMain.h"

#include "app/RecoveryKeeper.h"
#include "app/SettingsDefaults.h"
#include "app/startup/DocumentationSearch.h"
#include "app/startup/ISplashWindow.h"
#include "avisynth/AviSynthLibrary.h"
#include "base/Errors.h"
#include "base/FileIo.h"
#include "catalogue/UserObjectFiles.h"
#include "catalogue/clsObject.h"
#include "graph/GraphEdits.h"
#include "graph/IFilterIcon.h"

#include <filesystem>
#include <system_error>

namespace tov {

namespace {

// An instance that a failed and ignored creation left out fails every step that needs it,
// through the error handler, instead of taking the program down.
template <class T> T& Need(const std::unique_ptr<T>& instance, const char* name) {
    // The thrown Error is caught by the enclosing Run, counted and shown with the current step's
    // label.
    if (!instance) {
        throw Error(std::string("the ") + name + " object was not created at start-up");
    }
    return *instance;
}

// An empty setting leaves only the "xml" folder as the path. A folder is no file that
// parses, and handing it to the XML reader would have it size the folder as a file.
bool IsFolder(const std::string& path) {
    // The error_code overload reports a missing or unreadable path as false rather than throwing,
    // so such a path is still handed to the loader.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

modMain::modMain(StartUpEnvironment environment)
    : env_(std::move(environment)), handler_(env_.Prompt, counts_, env_.AbortAction) {}

std::string modMain::SettingsPath() const {
    return JoinPath(env_.ProgramFolder, "Tovalis.ini");
}

void modMain::Message(const std::string& text) {
    env_.Splash.Message(text);
}

void modMain::Step(const std::string& heading, std::string label) {
    Message("");
    Message(heading);
    handler_.SetLabel(std::move(label));
}

void modMain::RunFirstPhase() {
    // The label is still empty here, so a failure to show the splash reads "Occurred on :".
    handler_.Run([&] { env_.Splash.ShowSplash(); });
    values_.IconMaskColor = MakeRgb(242, 147, 35);
    Message("Starting TOV Version " + std::string(kProgramVersion));
    // This label names any failure while creating the registry, system and settings objects.
    handler_.SetLabel("preinit...");
    CreateSystemObjects();

    Step("Checking system...", "Loading...");
    // Each message has its own Run so that one failure does not skip the other line.
    handler_.Run([&] {
        Message(std::to_string(Need(instances_.System, "clsSystem").PercentMemoryFree()) +
                " % Memory free.");
    });
    handler_.Run(
        [&] { Message(Need(instances_.System, "clsSystem").OSVersionStr() + " detected"); });

    Step("Searching INI File...", "Checking INI file");
    // ReadSettings needs the System and IniFile objects made above, and CreateManagers needs
    // System for the languages, so these steps must keep this order.
    ReadSettings();

    Step("Initialising objects..", "initialising objects..");
    CreateManagers();

    Step("Checking AviSynth...", "checking AviSynth...");
    CheckAviSynth();

    Step("Checking PluginMode...", "checking PluginMode");
    CheckPluginMode();

    Step("Checking functions...", "checking functions");
    LoadFunctions();

    Step("Importing descriptions...", "importing descriptions");
    LoadDescriptions();

    Step("Searching AviSynth documentation...", "Searching documentation...");
    SearchDocumentation();
}

void modMain::CreateSystemObjects() {
    // The registry stand-in looks for AviSynth's plug-ins beside the same library the link
    // loads.
    handler_.Run([&] {
        // The registry uses the given library list only when one was supplied.
        instances_.Registry =
            env_.AviSynthLibraries.empty()
                ? std::make_unique<clsRegistry>(env_.Facts)
                : std::make_unique<clsRegistry>(env_.Facts, env_.AviSynthLibraries);
    });
    handler_.Run([&] { instances_.System = std::make_unique<clsSystem>(env_.Facts); });
    handler_.Run([&] { instances_.IniFile = std::make_unique<clsIniFile>(env_.Notices); });
}

void modMain::ReadSettings() {
    const std::string path = SettingsPath();
    handler_.Run([&] { Need(instances_.IniFile, "clsIniFile").SetFullPath(path); });
    bool exists = false;
    // If System is missing, exists stays false and the run is treated as a first start, writing
    // the defaults.
    handler_.Run([&] { exists = Need(instances_.System, "clsSystem").FileExists(path); });
    if (exists) {
        // The section is set so that the following GetString and GetInt calls read "App".
        handler_.Run([&] { Need(instances_.IniFile, "clsIniFile").SetSectionName("App"); });
        handler_.Run([&] { Message(Need(instances_.IniFile, "clsIniFile").FullPath()); });
        handler_.Run([&] {
            Message("INI-Version: " + Need(instances_.IniFile, "clsIniFile").GetString("Version"));
        });
    } else {
        Message("No INI found - writing default values");
        values_.FirstStart = true;
        // The defaults are written to the file directly rather than through the ini object, which
        // is then pointed at "App" as in the other branch.
        handler_.Run([&] { WriteDefaultSettings(path, env_.ScreenWidth, env_.ScreenHeight); });
        handler_.Run([&] { Need(instances_.IniFile, "clsIniFile").SetSectionName("App"); });
    }
    handler_.Run([&] {
        // A missing "Debug" key falls back to 0, which means debug mode is off.
        values_.DebugMode = Need(instances_.IniFile, "clsIniFile").GetInt("Debug", 0) != 0;
        if (values_.DebugMode) {
            Message("");
            Message("Running in DEBUG Mode!");
        }
    });
}

void modMain::CreateManagers() {
    handler_.Run([&] {
        // An empty list in the environment means the platform's usual candidate libraries.
        std::vector<std::string> libraries =
            env_.AviSynthLibraries.empty() ? AviSynthLibraryCandidates() : env_.AviSynthLibraries;
        // Without a factory this throws an Error that Run counts, AviSynth stays null, and each
        // later Need of it fails in turn.
        if (!env_.MakeAviSynthLink) {
            throw Error("the program has no AviSynth link to make");
        }
        instances_.AviSynth = env_.MakeAviSynthLink(libraries);
    });
    handler_.Run(
        [&] { instances_.Workplace = std::make_unique<clsWorkplace>(env_.Icons, nullptr); });
    if (env_.CreateRessources) {
        handler_.Run([&] { env_.CreateRessources(); });
    }
    handler_.Run([&] {
        instances_.Languages =
            std::make_unique<clsManLanguages>(Need(instances_.System, "clsSystem"));
    });
    handler_.Run([&] {
        // Without a link every definition is taken, as with the link disabled.
        IFunctionOracle* oracle = instances_.AviSynth ? &instances_.AviSynth->Oracle() : nullptr;
        instances_.ManDefs = std::make_unique<clsManDefs>(oracle);
    });
}

void modMain::CheckAviSynth() {
    handler_.Run([&] {
        Need(instances_.AviSynth, "clsAviSynth")
            .CheckAviSynth(Need(instances_.System, "clsSystem"),
                           Need(instances_.IniFile, "clsIniFile"), env_.Splash, counts_);
    });
    if (!env_.CheckFrameServer) {
        return;
    }
    // An AviSynth+ that is there but does not load would otherwise leave the built-in engine
    // serving without a word; it counts as an error, as a missing one does, so that the
    // report stays on screen.
    handler_.Run([&] {
        // A non-empty notice counts as an error without a box and is kept for FrameServerNotice().
        frameServerNotice_ = env_.CheckFrameServer();
        if (!frameServerNotice_.empty()) {
            Message(frameServerNotice_);
            ++counts_.Errors;
        }
    });
}

void modMain::CheckPluginMode() {
    handler_.Run([&] {
        Need(instances_.AviSynth, "clsAviSynth")
            .CheckPluginMode(Need(instances_.Registry, "clsRegistry"),
                             Need(instances_.System, "clsSystem"),
                             Need(instances_.IniFile, "clsIniFile"), env_.Splash);
    });
}

void modMain::LoadFunctions() {
    std::string definitions;
    handler_.Run([&] {
        // If this Run fails, definitions stays empty and the path below ends at the xml folder, so
        // loading is skipped.
        definitions = Need(instances_.IniFile, "clsIniFile").GetString("Definitions");
        Message("Using " + definitions);
    });
    handler_.Run([&] {
        clsManDefs& defs = Need(instances_.ManDefs, "clsManDefs");
        // A retry after a file that broke off half-way starts afresh rather than meeting
        // the entries it already took.
        defs.Objects().Clear();
        std::string path = JoinPath(JoinPath(env_.ProgramFolder, "xml"), definitions);
        if (!IsFolder(path)) {
            defs.LoadObjects(path);
        }
    });
    handler_.Run([&] {
        // Only entries of kind "filter" are counted.
        Message(std::to_string(Need(instances_.ManDefs, "clsManDefs").CountObjects("filter")) +
                " functions(s) found.");
    });
}

void modMain::LoadDescriptions() {
    std::string language;
    handler_.Run([&] {
        language = Need(instances_.IniFile, "clsIniFile").GetString("CurLanguage");
        // The language is set before its file is loaded.
        Need(instances_.Languages, "clsManLanguages").SetCurLanguage(language);
        Message("Loading " + language);
    });
    int count = 0;
    handler_.Run([&] {
        clsManLanguages& languages = Need(instances_.Languages, "clsManLanguages");
        languages.Strings().Clear();
        std::string path =
            JoinPath(JoinPath(env_.ProgramFolder, "xml"), "tov - " + language + ".xml");
        // count stays 0 when the path is a folder or this Run failed, so the report then says "0
        // description(s) found".
        count = IsFolder(path) ? 0 : languages.LoadXml(path);
    });
    handler_.Run([&] { Message(std::to_string(count) + " description(s) found"); });
}

void modMain::SearchDocumentation() {
    handler_.Run([&] {
        // Without a link there is no plug-in folder: the registry's default.
        std::string pluginpath = instances_.AviSynth ? instances_.AviSynth->Pluginpath() : "1";
        documentationRoot_ = tov::SearchDocumentation(
            Need(instances_.System, "clsSystem"), Need(instances_.IniFile, "clsIniFile"),
            pluginpath, Need(instances_.Languages, "clsManLanguages"), env_.Splash);
    });
}

void modMain::RunSecondPhase(StartUpWindows& w) {
    Step("Preparing workplace...", "preparing workplace");
    // This first pass applies the stored placements without showing anything; the windows are
    // shown in the "Opening forms" pass further down.
    for (IStartupWindow* window : {&w.Main, &w.Objects, &w.Video, &w.Information}) {
        handler_.Run([&] { window->RestorePlacement(false, false); });
    }
    handler_.Run([&] { w.Panel.UpdateContent("", "Start", PanelItem{}); });
    // This line is written whatever the Runs above did.
    Message("4 forms successful loaded.");

    Step("Importing userfunctions...", "importing userfunctions");
    // The member pointer selects which clsManDefs loader ImportUserObjects calls for each file.
    ImportUserObjects(UserFunctionFilePrefix, &clsManDefs::LoadUserFunction,
                      "No userfunction found.", " userfunction(s) found.");

    Step("Importing graphs...", "importing graphs");
    ImportUserObjects(GraphFilePrefix, &clsManDefs::LoadUserGraph, "No graphs found.",
                      " graph(s) found.");

    Step("Preparing graphmanager...", "setting up workplace and graphmanager");
    handler_.Run([&] {
        clsWorkplace& workplace = Need(instances_.Workplace, "clsWorkplace");
        workplace.SetPaintObject(w.Canvas);
        workplace.SetSourceControl(w.OutputIcon);
        // This centres the output icon and sets it 200 px above the bottom; on an 800×600 canvas
        // with a 64 px icon it lands at (368, 400).
        w.OutputIcon.Move((w.CanvasWidth - w.OutputIconWidth) / 2, w.CanvasHeight - 200);
        workplace.Init();
        Message("... OK");
    });

    Step("Preparing object chooser", "Preparing object chooser");
    handler_.Run([&] {
        if (w.PopulateChooser) {
            w.PopulateChooser();
        }
        Message("... OK");
    });

    Step("Opening forms", "opening forms");
    for (IStartupWindow* window : {&w.Main, &w.Objects, &w.Information, &w.Video}) {
        // Tool windows are put on top only outside debug mode.
        handler_.Run([&] { window->RestorePlacement(true, !values_.DebugMode); });
    }

    // A workplace kept by a run that did not end cleanly is placed instead of the "Autoload"
    // graph when the user wants it back; declined, it is kept aside under a dated name.
    bool restored = false;
    // placed records whether either graph was placed, so Recovery gets its single Changed() call.
    bool placed = false;
    handler_.Run([&] {
        if (w.Recovery == nullptr || !w.Recovery->Found()) {
            return;
        }
        // Without AskRestore the workplace is restored without asking; declining keeps the file
        // aside and leaves restored false, so Autoload is tried next.
        if (w.AskRestore && !w.AskRestore()) {
            w.Recovery->KeepAside();
            return;
        }
        // restored becomes true even when Restore places nothing, so Autoload is then skipped; the
        // offset from the output icon is the same one Autoload uses.
        placed = w.Recovery->Restore(w.OutputIcon.Left() - 10, w.OutputIcon.Top() - 80) > 0;
        restored = true;
    });
    handler_.Run([&] {
        clsManDefs& defs = Need(instances_.ManDefs, "clsManDefs");
        if (!restored && defs.IsObject("Autoload")) {
            clsWorkplace& workplace = Need(instances_.Workplace, "clsWorkplace");
            // The entry is dereferenced only after IsObject has confirmed that the name exists.
            const clsObject& autoload = *defs.Objects().Item("Autoload");
            const int x = workplace.OutputFilter().Left() - 10;
            const int y = workplace.OutputFilter().Top() - 80;
            if (w.Edits != nullptr) {
                w.Edits->Place(autoload, x, y);
            } else {
                workplace.NewObject(autoload, x, y);
            }
            placed = true;
        }
    });
    // This runs after both attempts, so it happens at most once.
    if (placed && w.Recovery != nullptr) {
        w.Recovery->Changed();
    }

    Message("");
    Message("Initialisation finished");
    // The tally includes boxes, passed-over files and the frame-server notice.
    Message(std::to_string(counts_.Errors) + " error(s) / " + std::to_string(counts_.Warnings) +
            " warning(s)");
    for (const char* line :
         {"", "More infos about AviSynth usage", "@ AviSynth+: https://avs-plus.net",
          "@ Doom9's forum: https://forum.doom9.org", "",
          "Many thanks so far to:", "the AviSynth and AviSynth+ developers and plug-in authors",
          "everyone who tested the workbench and reported its faults", "", "Contact and Info:",
          "the Tovalis Workbench project's issue tracker", "", "Doubleclick to continue..."}) {
        Message(line);
    }

    // Any error, even an ignored one, keeps the splash up with the focus so the report can be
    // read.
    if (counts_.Errors == 0) {
        if (w.HideSplash) {
            w.HideSplash();
        }
        if (w.FocusWorkplace) {
            w.FocusWorkplace();
        }
    } else if (w.FocusSplash) {
        w.FocusSplash();
    }
}

void modMain::PassOver(const std::string& path, const std::string& why) {
    // In the report rather than a dialog: the start goes on, and the report stays open.
    Message("Passed over " + std::filesystem::path(path).filename().string() + ": " + why);
    ++counts_.Errors;
}

void modMain::ImportUserObjects(std::string_view prefix,
                                std::string (clsManDefs::*loader)(const std::string&),
                                const std::string& none, const std::string& found) {
    int count = 0;
    // The outer Run covers Need and the listing; each file gets its own inner Run.
    handler_.Run([&] {
        clsManDefs& defs = Need(instances_.ManDefs, "clsManDefs");
        for (const std::string& path : ListUserObjectFiles(env_.ProgramFolder, prefix)) {
            // A file that fails is reported by the handler; Ignore goes on with the next.
            handler_.Run([&] {
                std::string name;
                try {
                    name = (defs.*loader)(path);
                } catch (const KeyError& taken) {
                    std::string why = taken.what();
                    if (why.rfind(path + ": ", 0) == 0) {
                        why.erase(0, path.size() + 2);
                    }
                    PassOver(path, why);
                    return;
                }
                if (name == "0") {
                    // A loader result of "0" is turned into a FormatError carrying the parser's
                    // text, which the inner Run shows.
                    throw FormatError(defs.LastParseError());
                }
                // A saved graph named like a filter, a user function or a category of the
                // chooser would take that node's place there: left out, said once.
                if (loader == &clsManDefs::LoadUserGraph && !name.empty()) {
                    const std::string holder = defs.NameTakenBy(name);
                    if (!holder.empty()) {
                        // The graph is removed before it is reported, so the catalogue does not
                        // keep it.
                        defs.Objects().Remove(name);
                        PassOver(path, "the name '" + name + "' is taken by " + holder);
                        return;
                    }
                }
                // Only accepted files are counted; passed-over and ignored files are not.
                ++count;
            });
        }
    });
    Message(count == 0 ? none : std::to_string(count) + found);
}

} // namespace tov
