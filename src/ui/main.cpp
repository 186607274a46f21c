// tovalis: the workbench. Starts through the splash window; the windows take over from the
// start-up once they exist.
#include "app/AviSynthLink.h"
#include "app/modMain.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/ProgramFolder.h"
#include "graph/HeadlessIcons.h"
#include "ui/QtMessageBoxes.h"
#include "ui/frmSplash.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdlib>
#include <exception>

#ifndef TOVALIS_INSTALLED_DATA_RELATIVE
#define TOVALIS_INSTALLED_DATA_RELATIVE "../share/tovalis"
#endif
#ifndef TOVALIS_INSTALLED_DATA
#define TOVALIS_INSTALLED_DATA "/usr/local/share/tovalis"
#endif

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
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
    // The workplace window's icon array takes this place once the window exists.
    tov::HeadlessIconArray icons;
    tov::modMain startup(tov::StartUpEnvironment{
        .Splash = splash,
        .Prompt = boxes,
        .Notices = boxes,
        .Facts = facts,
        .Icons = icons,
        .ProgramFolder = folder.Folder,
        .ScreenWidth = screen.width(),
        .ScreenHeight = screen.height(),
        .AviSynthLibraries = {},
        .MakeAviSynthLink = tov::AviSynthLink::Make,
        // Abort ends the program on the spot: no window's closing code runs, and every file
        // the start-up wrote was replaced whole.
        .AbortAction = [] { std::_Exit(EXIT_FAILURE); },
        .CreateRessources = {},
    });
    startup.RunFirstPhase();

    // The windows continue here, with startup's handler, counts, splash and instances:
    // loading the tool windows, user functions and graphs, the graph manager, the chooser,
    // the closing report. Until they exist the splash report is the program: it stays until
    // the user closes or hides it.
    if (splash.WasClosed()) {
        return EXIT_SUCCESS;
    }
    QObject::connect(&splash, &tov::frmSplash::Closed, &app, &QCoreApplication::quit);
    QObject::connect(&splash, &tov::frmSplash::Hidden, &app, &QCoreApplication::quit);
    splash.ShowSplash();
    return app.exec();
}
