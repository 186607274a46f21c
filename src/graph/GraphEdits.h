#pragma once
// The few operations through which the windows change the graph: place, delete, move, link,
// unlink and set a value. Each one reports what it changed as a GraphEdit, with what the
// change needs to be taken back, and Undo and Redo take an edit back and make it again, so
// that an undo stack can sit over these calls without the gestures knowing about it.
#include <memory>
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

// A filter as it stood before it was deleted: enough to place it again as it was.
struct FilterRecord {
    int Number = -1;
    std::string ObjectName;
    int Left = 0;
    int Top = 0;
    bool Marked = false;
    // Parameter name and value, in the filter's order.
    std::vector<std::pair<std::string, std::string>> Values;
    std::vector<LinkRecord> Links;
    // The filter's element of a graph file, its function text as it was, and the number of
    // the filter that followed it in the workplace's order (-1: it was the last).
    std::string Element;
    std::string FunctionText;
    int Before = -1;
};

struct GraphEdit {
    enum class Kind { Place, Delete, Move, Link, Unlink, SetValue, Group };
    // Do: a change as made; Undo and Redo: an earlier change taken back or made again.
    enum class Way { Do, Undo, Redo };
    Kind What = Kind::Place;
    Way Direction = Way::Do;
    // Place: the numbers of the filters made (several for a saved graph), at (X, Y).
    // Move: the numbers of the filters moved, each by (DX, DY).
    // SetValue: the filter's number.
    std::vector<int> Filters;
    int X = 0;
    int Y = 0;
    int DX = 0;
    int DY = 0;
    // Delete: every filter removed, with its links. Place: filled when it is undone.
    std::vector<FilterRecord> Deleted;
    // Link: the new link and the link it replaced on the input. Unlink: the link removed.
    // Place: the output node's feed that a graph ending in it replaced.
    LinkRecord Link;
    std::vector<LinkRecord> Replaced;
    // SetValue: the parameter and both values.
    std::string Parameter;
    std::string OldValue;
    std::string NewValue;
    // Group: the edits of one gesture, in the order they were made.
    std::vector<GraphEdit> Steps;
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
    // Told after every edit that changed something, undo and redo included. SetObserver
    // replaces every observer by one (null: none).
    void SetObserver(IGraphEditObserver* observer);
    void AddObserver(IGraphEditObserver* observer);
    void RemoveObserver(IGraphEditObserver* observer);

    // The edits made between BeginGroup and the matching EndGroup are reported as one (a
    // group, or the single edit when there was one): one gesture, one step to undo. Groups
    // nest; the outermost one reports. Consecutive moves of the same filters add up.
    void BeginGroup();
    void EndGroup();
    class Group {
    public:
        explicit Group(GraphEdits& edits) : edits_(&edits) { edits_->BeginGroup(); }
        ~Group() { edits_->EndGroup(); }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        GraphEdits* edits_;
    };

    // Places a catalogue entry with its top-left corner at (x, y); a saved graph places all
    // its filters. Returns the new filter, or null for a graph.
    clsFilter* Place(const clsObject& entry, int x, int y);
    // The numbers of the filters the last Place made, in creation order.
    const std::vector<int>& Placed() const { return placed_; }
    // Places the filters of a graph document's text (a saved graph, or what Copy made) with
    // their top-left corner at (x, y), new numbers, links among them kept. FormatError, with
    // nothing placed, for text that is no graph.
    const std::vector<int>& PlaceText(const std::string& text, int x, int y);

    // Deletes a filter with its links. The output node stays: GraphError.
    void Delete(clsFilter& filter);
    // Deletes every marked filter but the output node; returns how many went.
    int DeleteMarked();

    // Moves one filter to (left, top).
    void Move(clsFilter& filter, int left, int top);
    // Moves every marked filter by (dx, dy).
    void MoveMarked(int dx, int dy);

    // Lays out the sub-graph of the marked filter (the workplace's Organize), as one edit.
    void Organize();

    // Links an output to an input, given in either order. Returns null, changing nothing, when
    // the two cannot be linked: two outputs or two inputs, one filter with itself, or a link
    // that would close a cycle. An older link on the input is replaced; the output keeps
    // feeding whatever else it fed.
    clsConnection* Link(clsConnector& a, clsConnector& b);
    void Unlink(clsConnection& connection);

    // Sets a parameter's value as script text; the icon's tooltip follows. GraphError for a
    // name the filter does not have.
    void SetValue(clsFilter& filter, const std::string& parameter, const std::string& value);

    // Takes an edit back, or makes it again after it was taken back: the graph returns to
    // exactly what it was (numbers, order, positions, links, values). The edit may learn what
    // it needs for the way back (a placing records its filters when undone).
    void Undo(GraphEdit& edit);
    void Redo(GraphEdit& edit);

    static LinkRecord RecordOf(const clsConnection& connection);

private:
    void Tell(GraphEdit edit);
    FilterRecord Snapshot(const clsFilter& filter, int before) const;
    std::vector<FilterRecord> SnapshotAll(const std::vector<int>& numbers) const;
    clsFilter& FilterNumbered(int number) const;
    clsConnector& InputOf(const LinkRecord& link) const;
    void MakeLink(const LinkRecord& link);
    void TakeLink(const LinkRecord& link);
    void Restore(const std::vector<FilterRecord>& records);
    void Remove(const std::vector<int>& numbers);
    void Apply(GraphEdit& edit, bool forward);

    clsWorkplace* wp_;
    std::vector<IGraphEditObserver*> observers_;
    int groupDepth_ = 0;
    std::vector<GraphEdit> pending_;
    std::vector<int> placed_;
};

} // namespace tov
