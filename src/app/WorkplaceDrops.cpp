#include "app/WorkplaceDrops.h"

#include "base/Errors.h"
#include "base/KeyedCollection.h"
#include "catalogue/UserObjectFiles.h"
#include "catalogue/clsFunction.h"
#include "catalogue/clsManDefs.h"
#include "graph/GraphEdits.h"
#include "graph/IFilterIcon.h"
#include "graph/clsFilter.h"
#include "graph/clsParameter.h"
#include "graph/clsWorkplace.h"

#include <algorithm>
#include <cctype>

namespace tov {

namespace {

std::string UpperExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext;
}

constexpr const char* kUserFunctionExtension = "TOVUF";

} // namespace

std::vector<std::string> SourceObjectsFor(const std::string& path) {
    // AviSynth+ on Linux has neither AVISource nor DirectShowSource; where the definitions
    // leave them out, FFMS2's sources read the same files.
    static const std::vector<std::string> video = {"DirectShowSource", "FFVideoSource"};
    static const std::vector<std::string> audio = {"DirectShowSource", "FFAudioSource"};
    const std::string ext = UpperExtension(path);
    if (ext == "AVI") {
        return {"AVISource", "FFVideoSource", "DirectShowSource"};
    }
    if (ext == "WAV") {
        return {"WavSource", "FFAudioSource"};
    }
    if (ext == "AVS") {
        return {"Import"};
    }
    if (ext == "GRF") {
        return {"DirectShowSource"}; // a DirectShow graph: nothing else reads it
    }
    if (ext == "MP3") {
        return audio;
    }
    // The containers a Linux desktop holds its videos in, beside the table's ASF.
    static const char* const containers[] = {"ASF",  "MP4", "MKV",  "MOV", "WEBM", "M4V", "MPG",
                                             "MPEG", "TS",  "M2TS", "VOB", "FLV",  "WMV", "OGV"};
    for (const char* c : containers) {
        if (ext == c) {
            return video;
        }
    }
    return {};
}

std::string SourceFileParameter(const clsFilter& filter) {
    for (const char* name : {"filename", "source"}) {
        if (filter.Params().Exists(name)) {
            return name;
        }
    }
    return {};
}

WorkplaceDrops::WorkplaceDrops(DropTargets targets) : t_(targets) {
    if (t_.Edits == nullptr) {
        own_ = std::make_unique<GraphEdits>(t_.Workplace);
    }
    edits_ = t_.Edits != nullptr ? t_.Edits : own_.get();
}

WorkplaceDrops::~WorkplaceDrops() = default;

void WorkplaceDrops::Error(const std::string& key) {
    if (t_.Panel != nullptr) {
        t_.Panel->UpdateContent("workplace", "error", PanelItem::Key(key));
    }
}

clsFilter* WorkplaceDrops::DropCatalogueObject(const std::string& name, int x, int y) {
    const std::unique_ptr<clsObject>* entry = t_.Defs.Objects().TryItem(name);
    if (entry == nullptr) {
        return nullptr; // the chooser never offers what the catalogue lacks
    }
    return edits_->Place(**entry, x - 16, y - 16);
}

namespace {

// The parameter that takes a source's file, read from its definition before anything is
// placed: a definition without one is refused with nothing to take back.
bool TakesAFile(const clsObject& entry) {
    for (const pugi::xml_node& p : entry.xmlParamNodes) {
        const std::string name = FoldKey(p.attribute("paramname").value());
        if (name == "filename" || name == "source") {
            return true;
        }
    }
    return false;
}

} // namespace

int WorkplaceDrops::DropFiles(const std::vector<std::string>& paths, int x, int y) {
    // One drop, one step to undo, however many files it brought.
    GraphEdits::Group group(*edits_);
    int placed = 0;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const std::string& path = paths[k];
        const int px = x + 10 * static_cast<int>(k);
        const int py = y + 10 * static_cast<int>(k);
        if (UpperExtension(path) == kUserFunctionExtension) {
            if (!DropUserFunction(path, px, py)) {
                break;
            }
            ++placed;
            continue;
        }
        const clsObject* source = nullptr;
        for (const std::string& name : SourceObjectsFor(path)) {
            if (const std::unique_ptr<clsObject>* e = t_.Defs.Objects().TryItem(name)) {
                source = e->get();
                break;
            }
        }
        if (source == nullptr || !TakesAFile(*source)) {
            Error("errDrop01");
            continue;
        }
        clsFilter* filter = edits_->Place(*source, px, py);
        edits_->SetValue(*filter, SourceFileParameter(*filter), path);
        filter->Control().SetToolTipText(path);
        ++placed;
    }
    return placed;
}

bool WorkplaceDrops::DropUserFunction(const std::string& path, int x, int y) {
    if (t_.Dialog == nullptr || t_.DialogValues == nullptr) {
        Error("errDrop01");
        return true;
    }
    clsFunction function;
    function.LoadFile(path);
    UserObjectDialogValues& values = *t_.DialogValues;
    values.DialogDescription = function.Description();
    values.DialogName = function.FuncName();
    values.DialogConfirmed = false;
    t_.Dialog->ShowDialog(values);
    if (!values.DialogConfirmed) {
        return false;
    }
    function.SetFuncName(values.DialogName);
    const std::string& name = function.FuncName();
    // A name taken by a filter or a graph is refused before anything is written: a user
    // function file under that name would clash with it at every later start.
    if (const std::unique_ptr<clsObject>* taken = t_.Defs.Objects().TryItem(name);
        taken != nullptr && (*taken)->ObjectType != "userfunction") {
        Error("errDrop05");
        return false;
    }
    t_.Defs.ConvertUserFunction(function, values.DialogPicture);
    if (t_.Defs.Objects().Exists(name)) {
        t_.Defs.Objects().Remove(name);
        if (t_.Chooser != nullptr) {
            t_.Chooser->KillObject(name);
        }
    }
    const std::string loaded = t_.Defs.LoadUserFunction(
        UserObjectPath(t_.Defs.ProgramFolder(), UserFunctionFilePrefix, name, "user function"));
    if (loaded == "0") {
        throw FormatError(t_.Defs.LastParseError());
    }
    if (t_.Chooser != nullptr) {
        t_.Chooser->AddObject("Userfunctions", loaded);
    }
    edits_->Place(*t_.Defs.Objects().Item(loaded), x, y);
    return true;
}

} // namespace tov
