#pragma once
// The few operations through which the windows change the graph: place, delete, move, link,
// unlink and set a value. Each one reports what it changed as a GraphEdit, with what the
// change needs to be taken back, so that an undo stack can sit over these calls without the
// gestures knowing about it.
#include <string>
#include <utility>
#include <vector>

namespace tov {

class clsConnection;
class clsConnector;
class clsFilter;
class clsObject;
class clsWorkplace;

// One link as numbers and names, so that it outlives the objects it joined.
struct LinkRecord {
    int ParentFilter = -1;
    int ChildFilter = -1;
    std::string ChildType; // "Child1", "Child2" or "Child3"

    bool operator==(const LinkRecord&) const = default;
};

// A filter as it stood before it was deleted: enough to place it again.
struct FilterRecord {
    int Number = -1;
    std::string ObjectName;
    int Left = 0;
    int Top = 0;
    // Parameter name and value, in the filter's order.
    std::vector<std::pair<std::string, std::string>> Values;
    std::vector<LinkRecord> Links;
};

struct GraphEdit {
    enum class Kind { Place, Delete, Move, Link, Unlink, SetValue };
    Kind What = Kind::Place;
    // Place: the numbers of the filters made (several for a saved graph), at (X, Y).
    // Move: the numbers of the filters moved, each by (DX, DY).
    std::vector<int> Filters;
    int X = 0;
    int Y = 0;
    int DX = 0;
    int DY = 0;
    // Delete: every filter removed, with its links.
    std::vector<FilterRecord> Deleted;
    // Link: the new link and the links it replaced. Unlink: the link removed.
    LinkRecord Link;
    std::vector<LinkRecord> Replaced;
    // SetValue: the filter's number, the parameter and both values.
    std::string Parameter;
    std::string OldValue;
    std::string NewValue;
};

class IGraphEditObserver {
public:
    virtual ~IGraphEditObserver() = default;
    virtual void Edited(const GraphEdit& edit) = 0;
};

class GraphEdits {
public:
    explicit GraphEdits(clsWorkplace& workplace) : wp_(&workplace) {}

    clsWorkplace& Workplace() const { return *wp_; }
    // Told after every edit that changed something; may be null.
    void SetObserver(IGraphEditObserver* observer) { observer_ = observer; }
    // Further observers, told after the one above in the order they were added.
    void AddObserver(IGraphEditObserver* observer);
    void RemoveObserver(IGraphEditObserver* observer);

    // Places a catalogue entry with its top-left corner at (x, y); a saved graph places all
    // its filters. Returns the new filter, or null for a graph.
    clsFilter* Place(const clsObject& entry, int x, int y);

    // Deletes a filter with its links. The output node stays: GraphError.
    void Delete(clsFilter& filter);
    // Deletes every marked filter but the output node; returns how many went.
    int DeleteMarked();

    // Moves one filter's icon to (left, top).
    void Move(clsFilter& filter, int left, int top);
    // Moves every marked filter by (dx, dy).
    void MoveMarked(int dx, int dy);

    // Lays out the sub-graph of the marked filter (the workplace's Organize); every filter it
    // moved is reported as a move of its own.
    void Organize();

    // Links an output to an input, given in either order. Returns null, changing nothing, when
    // the two cannot be linked: two outputs or two inputs, one filter with itself, or a link
    // that would close a cycle. Older links on either connector are replaced.
    clsConnection* Link(clsConnector& a, clsConnector& b);
    void Unlink(clsConnection& connection);

    // Sets a parameter's value as script text; the icon's tooltip follows. GraphError for a
    // name the filter does not have.
    void SetValue(clsFilter& filter, const std::string& parameter, const std::string& value);

    static LinkRecord RecordOf(const clsConnection& connection);

private:
    void Tell(const GraphEdit& edit);
    FilterRecord Snapshot(const clsFilter& filter) const;

    clsWorkplace* wp_;
    IGraphEditObserver* observer_ = nullptr;
    std::vector<IGraphEditObserver*> observers_;
};

} // namespace tov
