/*
 * Applies each graph change through the workplace and then reports it to the observers as a
 * GraphEdit carrying what an undo needs: filter numbers, offsets, old and new values, and
 * snapshots of deleted filters with their links. Anything read from live objects is recorded
 * before the workplace call that may destroy them. Tell runs only after the change, so observers
 * see the graph as it now stands. Calls that change nothing return early and tell no one.
 */
#include "graph/GraphEdits.h"

#include "base/Errors.h"
#include "graph/IFilterIcon.h"
#include "graph/clsWorkplace.h"

namespace tov {

// A link is kept as two filter numbers plus the child connector's type, so the record stays usable
// after the connectors are gone.
LinkRecord GraphEdits::RecordOf(const clsConnection& connection) {
    return LinkRecord{connection.ParentConnector().Filter().Index(),
                      connection.ChildConnector().Filter().Index(),
                      connection.ChildConnector().ConnectType()};
}

void GraphEdits::AddObserver(IGraphEditObserver* observer) {
    if (observer != nullptr) {
        observers_.push_back(observer);
    }
}

void GraphEdits::RemoveObserver(IGraphEditObserver* observer) {
    // An observer added twice is told twice, and std::erase removes every copy of it at once.
    std::erase(observers_, observer);
}

void GraphEdits::Tell(const GraphEdit& edit) {
    if (observer_ != nullptr) {
        observer_->Edited(edit);
    }
    for (IGraphEditObserver* o : observers_) {
        o->Edited(edit);
    }
}

FilterRecord GraphEdits::Snapshot(const clsFilter& filter) const {
    FilterRecord record;
    record.Number = filter.Index();
    record.ObjectName = filter.ObjectName;
    record.Left = filter.Control().Left();
    record.Top = filter.Control().Top();
    for (const clsParameter* p : filter.ParamList()) {
        record.Values.emplace_back(p->ParamName, p->Value);
    }
    // Input links are recorded first, then the output's link.
    for (const clsConnector* in : filter.InputList()) {
        if (const clsConnection* link = in->Connection()) {
            record.Links.push_back(RecordOf(*link));
        }
    }
    if (const clsConnector* out = filter.ParentConnector()) {
        if (const clsConnection* link = out->Connection()) {
            record.Links.push_back(RecordOf(*link));
        }
    }
    return record;
}

clsFilter* GraphEdits::Place(const clsObject& entry, int x, int y) {
    auto& filters = wp_->Filters();
    // Counting the filters before the call lets the loop below skip the old ones: with 5 filters
    // before and a saved graph of 3 placed, the last 3 entries are reported, whatever their Index
    // values.
    std::size_t before = filters.Count();
    clsFilter* made = wp_->NewObject(entry, x, y);
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Place;
    edit.X = x;
    edit.Y = y;
    // New filters are appended in creation order, whatever numbers they took.
    std::size_t skip = before;
    for (auto& f : filters) {
        if (skip > 0) {
            --skip;
            continue;
        }
        edit.Filters.push_back(f->Index());
    }
    // When nothing was made, no edit is told.
    if (!edit.Filters.empty()) {
        Tell(edit);
    }
    return made;
}

void GraphEdits::Delete(clsFilter& filter) {
    if (filter.IsOutput()) {
        throw GraphError("the output node cannot be deleted");
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Delete;
    // The snapshot is taken first because DeleteFilter removes the filter and its links.
    edit.Deleted.push_back(Snapshot(filter));
    wp_->DeleteFilter(filter);
    Tell(edit);
}

int GraphEdits::DeleteMarked() {
    std::vector<clsFilter*> marked;
    // Marked filters are collected before any is deleted, so this loop never walks Filters while
    // it shrinks.
    for (auto& f : wp_->Filters()) {
        if (!f->IsOutput() && f->Control().IsMarked()) {
            marked.push_back(f.get());
        }
    }
    if (marked.empty()) {
        return 0;
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Delete;
    // Snapshots first: a link between two marked filters is then recorded on both sides,
    // which an undo must take once.
    for (clsFilter* f : marked) {
        edit.Deleted.push_back(Snapshot(*f));
    }
    for (clsFilter* f : marked) {
        wp_->DeleteFilter(*f);
    }
    Tell(edit);
    return static_cast<int>(marked.size());
}

void GraphEdits::Move(clsFilter& filter, int left, int top) {
    IFilterIcon& icon = filter.Control();
    // The edit holds the offset, not the new position; an unchanged position reports nothing.
    int dx = left - icon.Left();
    int dy = top - icon.Top();
    if (dx == 0 && dy == 0) {
        return;
    }
    filter.Move(left, top);
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Move;
    edit.Filters.push_back(filter.Index());
    edit.DX = dx;
    edit.DY = dy;
    Tell(edit);
}

// A marked output node is moved too; only deletion skips it.
void GraphEdits::MoveMarked(int dx, int dy) {
    if (dx == 0 && dy == 0) {
        return;
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Move;
    edit.DX = dx;
    edit.DY = dy;
    for (auto& f : wp_->Filters()) {
        IFilterIcon& icon = f->Control();
        if (icon.IsMarked()) {
            f->Move(icon.Left() + dx, icon.Top() + dy);
            edit.Filters.push_back(f->Index());
        }
    }
    if (!edit.Filters.empty()) {
        Tell(edit);
    }
}

void GraphEdits::Organize() {
    // Positions are taken before the layout so each filter's shift can be measured afterwards: one
    // moved from (100, 40) to (160, 40) is told as its own Move edit with DX 60 and DY 0.
    std::vector<std::pair<clsFilter*, std::pair<int, int>>> before;
    for (auto& f : wp_->Filters()) {
        before.push_back({f.get(), {f->Control().Left(), f->Control().Top()}});
    }
    wp_->Organize();
    for (const auto& [f, at] : before) {
        const int dx = f->Control().Left() - at.first;
        const int dy = f->Control().Top() - at.second;
        if (dx != 0 || dy != 0) {
            GraphEdit edit;
            edit.What = GraphEdit::Kind::Move;
            edit.Filters.push_back(f->Index());
            edit.DX = dx;
            edit.DY = dy;
            Tell(edit);
        }
    }
}

clsConnection* GraphEdits::Link(clsConnector& a, clsConnector& b) {
    if (a.IsParent() == b.IsParent()) {
        return nullptr;
    }
    clsConnector& parent = a.IsParent() ? a : b;
    clsConnector& child = a.IsParent() ? b : a;
    std::vector<LinkRecord> replaced;
    // Either connector may already hold a link that NewConnection replaces.
    if (const clsConnection* old = parent.Connection()) {
        replaced.push_back(RecordOf(*old));
    }
    // When the child's link is the parent's own link, it is already in the list and is not
    // recorded twice.
    if (const clsConnection* old = child.Connection();
        old != nullptr && old != parent.Connection()) {
        replaced.push_back(RecordOf(*old));
    }
    clsConnection* made = wp_->NewConnection(parent, child);
    // A refused link reports nothing, and the collected replaced records are dropped.
    if (made == nullptr) {
        return nullptr;
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Link;
    edit.Link = RecordOf(*made);
    edit.Replaced = std::move(replaced);
    Tell(edit);
    return made;
}

void GraphEdits::Unlink(clsConnection& connection) {
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Unlink;
    // The record is made before DeleteConnection, after which the connection cannot be read.
    edit.Link = RecordOf(connection);
    wp_->DeleteConnection(connection);
    Tell(edit);
}

void GraphEdits::SetValue(clsFilter& filter, const std::string& parameter,
                          const std::string& value) {
    // TryItem gives a pointer to the slot holding the parameter, or null for an unknown name.
    auto* slot = filter.Params().TryItem(parameter);
    if (slot == nullptr) {
        throw GraphError(filter.ObjectName + " has no parameter '" + parameter + "'");
    }
    clsParameter& p = **slot;
    if (p.Value == value) {
        return;
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::SetValue;
    edit.Filters.push_back(filter.Index());
    // The name as the parameter stores it is recorded, not the caller's argument.
    edit.Parameter = p.ParamName;
    edit.OldValue = p.Value;
    edit.NewValue = value;
    p.Value = value;
    // The tooltip is rebuilt after the value is stored, so CodeLine shows the new value.
    filter.Control().SetToolTipText(filter.CodeLine());
    Tell(edit);
}

} // namespace tov
