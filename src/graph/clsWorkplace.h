#pragma once
// The graph manager: owns every filter and connection on the workplace, numbers them, links
// and unlinks them, and writes the graph's scripts and files.
#include "base/KeyedCollection.h"
#include "graph/clsConnection.h"
#include "graph/clsFilter.h"

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace tov {

class clsObject;
class IFilterIcon;
class IIconArray;
class IPaintSurface;
class IFileOpener;
class IErrorReporter;

// What the script writer takes from the AviSynth link and the platform.
struct ScriptOptions {
    std::string ProgramFolder; // holds "avs" (scripts) and "xml" (graph files)
    std::string PluginMode;    // "registry" writes plug-in load lines
    std::string Pluginpath;    // AviSynth's plug-in folder
    std::string PathSeparator = "/";
    std::string PluginSuffix = ".so";
};

// Keeps a set of positive numbers in creation order and hands out the smallest free one,
// in logarithmic time: the word-list text is made only when someone reads it.
class NumberList {
public:
    int Next() const;
    void Append(int n);
    // Like Append, but in front of `before` in the creation order when that is present.
    void Insert(int n, int before);
    void Remove(int n);
    bool Contains(int n) const { return where_.count(n) != 0; }
    std::string Text() const;

private:
    std::list<int> order_;
    std::unordered_map<int, std::list<int>::iterator> where_;
    std::set<int> holes_; // free numbers below high_
    int high_ = 1;        // every number from high_ up is free
};

class clsWorkplace {
public:
    clsWorkplace(IIconArray& icons, IPaintSurface* paintObject);
    ~clsWorkplace();
    clsWorkplace(const clsWorkplace&) = delete;
    clsWorkplace& operator=(const clsWorkplace&) = delete;

    void SetSourceControl(IFilterIcon& icon) { sourceControl_ = &icon; }
    void SetPaintObject(IPaintSurface* surface) { paintObject_ = surface; }
    void SetFileOpener(IFileOpener* opener) { fileOpener_ = opener; }
    void SetErrorReporter(IErrorReporter* reporter) { errorReporter_ = reporter; }
    ScriptOptions& Options() { return options_; }
    const ScriptOptions& Options() const { return options_; }

    KeyedCollection<std::unique_ptr<clsFilter>>& Filters() { return filters_; }
    KeyedCollection<std::unique_ptr<clsConnection>>& Connections() { return connections_; }
    std::string FilterIndexList() const { return filterNumbers_.Text(); }
    std::string ConnectionIndexList() const { return connectionNumbers_.Text(); }
    clsFilter& OutputFilter() const { return *output_; }

    void Init();
    // Places a catalogue entry; returns the new filter, or null for a graph.
    clsFilter* NewObject(const clsObject& entry, int x, int y);
    clsFilter& CreateFilter(const clsObject& entry);
    // Under a given number, in front of the filter numbered `before` in Filters' order (last
    // when there is none): an undo brings a deleted filter back exactly where it was.
    clsFilter& CreateFilter(const clsObject& entry, int number, int before);
    // A filter element as graph files hold it (WriteFilterXml), made again under its old
    // number at (x, y) with its function text as it was; shown, links not made.
    clsFilter& RestoreFilter(const std::string& elementXml, const std::string& functionText,
                             int number, int before, int x, int y);
    // The filter's element of a graph file, as text.
    std::string FilterXml(const clsFilter& filter) const;
    static std::string ConnectTypeFor(const clsFilter& filter, int k);
    int NextFilterIndex() const { return filterNumbers_.Next(); }
    int NextConnectionIndex() const { return connectionNumbers_.Next(); }

    // Links an output to an input. Returns null, changing nothing, when the link would close
    // a cycle (the graph stays a forest of in-trees).
    clsConnection* NewConnection(clsConnector& parent, clsConnector& child);
    void DeleteConnection(clsConnection& connection);
    void DeleteFilter(clsFilter& filter);
    void DeleteMarked();
    clsFilter* GetTargetFilter(const clsConnector& connector) const;
    clsConnector* CanConnect(int skip, int x, int y, const std::string& mode);
    void MarkFilters(int x1, int y1, int x2, int y2);
    void MarkOneFilter(clsFilter& filter);
    void UnMarkAll();
    void MoveMarked(const std::string& action, int x, int y);
    void PaintGraph();

    // Script generation.
    std::string CollectLines(const clsFilter& filter, const std::string& acc) const;
    std::string CollectFilterVars(const clsFilter& filter, const std::string& list) const;
    std::string CollectFunctions(const clsFilter& filter);
    std::string CountGraphFilter(const clsFilter& filter, int start) const;
    // The whole script for result filter r, functions gathered from s.
    std::string AssembleScript(const clsFilter& result, const clsFilter& functionsFrom);
    // 1 when the preview script was written, 2 when there was no filter. Throws FileError.
    int WritePreviewFile(const clsFilter* filter);
    // Writes the run script and asks the desktop to open it; reports "generic02" when the
    // output filter has no feed. Throws FileError when the script cannot be written.
    void ExecuteGraph();
    std::string PreviewFilePath() const;
    std::string RunFilePath() const;

    // Graph layout and graph files.
    void Organize();
    void OrganizeChilds(clsFilter& filter);
    std::string Savegraph(clsFilter& filter, const std::string& name, const std::string& picture,
                          const std::string& description);
    void AddXmlNode(const clsFilter& filter, pugi::xml_node graphElement) const;
    // The given filters as a graph document's text ("Connect()"), each element also carrying
    // its position ("left", "top"): what copy puts on the clipboard. Links to filters outside
    // the set are not kept: their clip values name nothing of the graph.
    std::string GraphText(const std::vector<const clsFilter*>& filters,
                          const std::string& name = "Clipboard") const;
    // The whole workplace as a graph document named name: every filter once, in the order of
    // their numbers, each with its icon's "left" and "top", which placing a graph does not
    // read; the graph element's "root" names the variable of the filter that feeds the
    // output node (empty when none), its instruction is "Connect()".
    void WriteWorkplaceGraph(pugi::xml_document& doc, const std::string& name) const;

private:
    void PlaceGraph(const clsObject& entry, int x, int y);
    void LayOutPlacedGraph(const std::vector<clsFilter*>& made,
                           const std::vector<std::optional<std::pair<int, int>>>& saved, int x,
                           int y);
    std::string PluginLines() const;
    void WriteScript(const std::string& path, const std::string& text) const;
    bool WouldCloseCycle(const clsFilter& feeding, const clsFilter& fed) const;
    void RefreshToolTip(clsFilter& filter);

    IIconArray* icons_;
    IPaintSurface* paintObject_;
    IFilterIcon* sourceControl_ = nullptr;
    IFileOpener* fileOpener_ = nullptr;
    IErrorReporter* errorReporter_ = nullptr;
    ScriptOptions options_;
    KeyedCollection<std::unique_ptr<clsFilter>> filters_;
    KeyedCollection<std::unique_ptr<clsConnection>> connections_;
    NumberList filterNumbers_;
    NumberList connectionNumbers_;
    clsFilter* output_ = nullptr;
    int functionFilters_ = 0; // filters with a function text: none spares CollectFunctions' walk
    int moveStartX_ = 0;
    int moveStartY_ = 0;
};

} // namespace tov
