#pragma once
// What a drop on the workplace's canvas does: a catalogue object from the chooser becomes a
// filter, a user function or a whole graph; files from the desktop become source filters,
// and a user-function text ("TOVUF") becomes a user function of the catalogue, placed at once.
// The windows hand over the names, the paths and the drop point; nothing here knows Qt.
#include "app/IToolWindows.h"

#include <memory>
#include <string>
#include <vector>

namespace tov {

class clsFilter;
class clsManDefs;
class GraphEdits;
class clsWorkplace;

struct DropTargets {
    clsManDefs& Defs;
    clsWorkplace& Workplace;
    IInformationPanel* Panel = nullptr;  // messages; none: dropped silently
    IObjectChooser* Chooser = nullptr;   // the tree that shows the catalogue
    IUserObjectDialog* Dialog = nullptr; // none: user-function texts are refused
    // The dialog's values live as long as the program, so a heading set by an earlier use
    // is shown again.
    UserObjectDialogValues* DialogValues = nullptr;
    // Every change goes through these, so that it can be undone; none: the drops keep their
    // own, which nobody observes.
    GraphEdits* Edits = nullptr;
};

// The catalogue objects a dropped file may become, best first, by the file's extension (the
// text after the last dot of the whole path, any case). Empty for an unknown extension and
// for "TOVUF", which is not a source.
std::vector<std::string> SourceObjectsFor(const std::string& path);

// The name of the parameter that takes a source's file: "filename", or "source" for FFMS2's.
std::string SourceFileParameter(const clsFilter& filter);

class WorkplaceDrops {
public:
    explicit WorkplaceDrops(DropTargets targets);
    ~WorkplaceDrops();

    // A chooser drag let go at canvas pixel (x, y): the icon's corner lands 16 pixels up and
    // left of the pointer. Returns the new filter (null for a graph or an unknown name).
    clsFilter* DropCatalogueObject(const std::string& name, int x, int y);

    // Files from the desktop let go at canvas pixel (x, y); file k (from 0) lands 10·k pixels
    // right and down of it, rejected files counting too. Returns how many were placed.
    int DropFiles(const std::vector<std::string>& paths, int x, int y);

private:
    // False when the drop must stop here.
    bool DropUserFunction(const std::string& path, int x, int y);
    void Error(const std::string& key);

    DropTargets t_;
    std::unique_ptr<GraphEdits> own_;
    GraphEdits* edits_;
};

} // namespace tov
