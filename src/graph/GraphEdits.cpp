#include "graph/GraphEdits.h"

#include "base/Errors.h"
#include "catalogue/clsObject.h"
#include "graph/IFilterIcon.h"
#include "graph/clsWorkplace.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tov {

namespace {

bool IsPlaceable(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    return name == "filter" || name == "userfunction";
}

} // namespace

LinkRecord GraphEdits::RecordOf(const clsConnection& connection) {
    return LinkRecord{connection.ParentConnector().Filter().Index(),
                      connection.ChildConnector().Filter().Index(),
                      connection.ChildConnector().ConnectType()};
}

void GraphEdits::SetObserver(IGraphEditObserver* observer) {
    observers_.clear();
    if (observer != nullptr) {
        observers_.push_back(observer);
    }
}

void GraphEdits::AddObserver(IGraphEditObserver* observer) {
    if (observer != nullptr &&
        std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void GraphEdits::RemoveObserver(IGraphEditObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void GraphEdits::BeginGroup() {
    ++groupDepth_;
}

void GraphEdits::EndGroup() {
    if (groupDepth_ == 0 || --groupDepth_ > 0) {
        return;
    }
    std::vector<GraphEdit> steps = std::move(pending_);
    pending_.clear();
    // A drag that came back to where it began moved nothing.
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [](const GraphEdit& e) {
                                   return e.What == GraphEdit::Kind::Move && e.DX == 0 && e.DY == 0;
                               }),
                steps.end());
    if (steps.empty()) {
        return;
    }
    if (steps.size() == 1) {
        Tell(std::move(steps.front()));
        return;
    }
    GraphEdit group;
    group.What = GraphEdit::Kind::Group;
    group.Steps = std::move(steps);
    Tell(std::move(group));
}

void GraphEdits::Tell(GraphEdit edit) {
    if (groupDepth_ > 0) {
        if (!pending_.empty() && edit.What == GraphEdit::Kind::Move &&
            pending_.back().What == GraphEdit::Kind::Move &&
            pending_.back().Filters == edit.Filters) {
            pending_.back().DX += edit.DX;
            pending_.back().DY += edit.DY;
        } else {
            pending_.push_back(std::move(edit));
        }
        return;
    }
    // A copy of the list: an observer may come or go while it is told.
    const std::vector<IGraphEditObserver*> observers = observers_;
    for (IGraphEditObserver* o : observers) {
        o->Edited(edit);
    }
}

FilterRecord GraphEdits::Snapshot(const clsFilter& filter, int before) const {
    FilterRecord record;
    record.Number = filter.Index();
    record.ObjectName = filter.ObjectName;
    record.Left = filter.Left();
    record.Top = filter.Top();
    record.Marked = filter.IsMarked();
    record.Before = before;
    for (const clsParameter* p : filter.ParamList()) {
        record.Values.emplace_back(p->ParamName, p->Value);
    }
    for (const clsConnector* in : filter.InputList()) {
        if (const clsConnection* link = in->Connection()) {
            record.Links.push_back(RecordOf(*link));
        }
    }
    if (const clsConnector* out = filter.ParentConnector()) {
        for (const clsConnection* link : out->Links()) {
            record.Links.push_back(RecordOf(*link));
        }
    }
    record.Element = wp_->FilterXml(filter);
    record.FunctionText = filter.FunctionText;
    return record;
}

std::vector<FilterRecord> GraphEdits::SnapshotAll(const std::vector<int>& numbers) const {
    // In the workplace's order, each with the number of the filter after it.
    const std::unordered_set<int> wanted(numbers.begin(), numbers.end());
    std::vector<FilterRecord> records;
    const clsFilter* pending = nullptr;
    for (auto& f : wp_->Filters()) {
        if (pending != nullptr) {
            records.push_back(Snapshot(*pending, f->Index()));
            pending = nullptr;
        }
        if (wanted.count(f->Index()) != 0) {
            pending = f.get();
        }
    }
    if (pending != nullptr) {
        records.push_back(Snapshot(*pending, -1));
    }
    return records;
}

clsFilter& GraphEdits::FilterNumbered(int number) const {
    auto* slot = wp_->Filters().TryItem("V" + std::to_string(number));
    if (slot == nullptr) {
        throw GraphError("the workplace has no filter v" + std::to_string(number));
    }
    return **slot;
}

clsConnector& GraphEdits::InputOf(const LinkRecord& link) const {
    clsFilter& fed = FilterNumbered(link.ChildFilter);
    auto* slot = fed.ChildConnectors().TryItem(link.ChildType);
    if (slot == nullptr) {
        throw GraphError(fed.Variable + " has no input " + link.ChildType);
    }
    return **slot;
}

void GraphEdits::MakeLink(const LinkRecord& link) {
    clsConnector* out = FilterNumbered(link.ParentFilter).ParentConnector();
    if (out == nullptr || wp_->NewConnection(*out, InputOf(link)) == nullptr) {
        throw GraphError("the link from v" + std::to_string(link.ParentFilter) + " to v" +
                         std::to_string(link.ChildFilter) + " cannot be made again");
    }
}

void GraphEdits::TakeLink(const LinkRecord& link) {
    clsConnection* c = InputOf(link).Connection();
    if (c != nullptr && c->ParentConnector().Filter().Index() == link.ParentFilter) {
        wp_->DeleteConnection(*c);
    }
}

void GraphEdits::Restore(const std::vector<FilterRecord>& records) {
    // From the last: each goes in front of the filter that followed it, which is either
    // still there or has just come back.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        clsFilter& f =
            wp_->RestoreFilter(r->Element, r->FunctionText, r->Number, r->Before, r->Left, r->Top);
        f.SetMarked(r->Marked);
    }
    for (const FilterRecord& r : records) {
        for (const LinkRecord& link : r.Links) {
            // A link between two restored filters is recorded on both sides.
            clsConnection* c = InputOf(link).Connection();
            if (c == nullptr || RecordOf(*c) != link) {
                MakeLink(link);
            }
        }
    }
}

void GraphEdits::Remove(const std::vector<int>& numbers) {
    for (int n : numbers) {
        wp_->DeleteFilter(FilterNumbered(n));
    }
}

void GraphEdits::Apply(GraphEdit& edit, bool forward) {
    switch (edit.What) {
    case GraphEdit::Kind::Place:
        if (forward) {
            Restore(edit.Deleted);
        } else {
            if (edit.Deleted.empty()) {
                edit.Deleted = SnapshotAll(edit.Filters);
            }
            Remove(edit.Filters);
            for (const LinkRecord& link : edit.Replaced) {
                MakeLink(link);
            }
        }
        break;
    case GraphEdit::Kind::Delete:
        if (forward) {
            std::vector<int> numbers;
            for (const FilterRecord& r : edit.Deleted) {
                numbers.push_back(r.Number);
            }
            Remove(numbers);
        } else {
            Restore(edit.Deleted);
        }
        break;
    case GraphEdit::Kind::Move: {
        const int sign = forward ? 1 : -1;
        for (int n : edit.Filters) {
            clsFilter& f = FilterNumbered(n);
            f.Move(f.Left() + sign * edit.DX, f.Top() + sign * edit.DY);
        }
        break;
    }
    case GraphEdit::Kind::Link:
        if (forward) {
            MakeLink(edit.Link);
        } else {
            TakeLink(edit.Link);
            for (const LinkRecord& link : edit.Replaced) {
                MakeLink(link);
            }
        }
        break;
    case GraphEdit::Kind::Unlink:
        if (forward) {
            TakeLink(edit.Link);
        } else {
            MakeLink(edit.Link);
        }
        break;
    case GraphEdit::Kind::SetValue: {
        clsFilter& f = FilterNumbered(edit.Filters.at(0));
        f.Params().Item(edit.Parameter)->Value = forward ? edit.NewValue : edit.OldValue;
        f.Control().SetToolTipText(f.CodeLine());
        break;
    }
    case GraphEdit::Kind::Group:
        if (forward) {
            for (GraphEdit& step : edit.Steps) {
                Apply(step, true);
            }
        } else {
            for (auto step = edit.Steps.rbegin(); step != edit.Steps.rend(); ++step) {
                Apply(*step, false);
            }
        }
        break;
    }
}

void GraphEdits::Undo(GraphEdit& edit) {
    Apply(edit, false);
    edit.Direction = GraphEdit::Way::Undo;
    const std::vector<IGraphEditObserver*> observers = observers_;
    for (IGraphEditObserver* o : observers) {
        o->Edited(edit);
    }
    edit.Direction = GraphEdit::Way::Do;
}

void GraphEdits::Redo(GraphEdit& edit) {
    Apply(edit, true);
    edit.Direction = GraphEdit::Way::Redo;
    const std::vector<IGraphEditObserver*> observers = observers_;
    for (IGraphEditObserver* o : observers) {
        o->Edited(edit);
    }
    edit.Direction = GraphEdit::Way::Do;
}

clsFilter* GraphEdits::Place(const clsObject& entry, int x, int y) {
    auto& filters = wp_->Filters();
    const std::size_t before = filters.Count();
    clsConnector& feed = *wp_->OutputFilter().InputList().front();
    std::vector<LinkRecord> oldFeed;
    if (const clsConnection* c = feed.Connection()) {
        oldFeed.push_back(RecordOf(*c));
    }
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
    if (!oldFeed.empty() &&
        (feed.Connection() == nullptr || RecordOf(*feed.Connection()) != oldFeed.front())) {
        edit.Replaced = std::move(oldFeed);
    }
    placed_ = edit.Filters;
    if (!edit.Filters.empty()) {
        Tell(std::move(edit));
    }
    return made;
}

const std::vector<int>& GraphEdits::PlaceText(const std::string& text, int x, int y) {
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_node graph =
        doc->load_buffer(text.data(), text.size())
            ? doc->child("Tovalis-graph-file").child("objects").child("graph")
            : pugi::xml_node();
    bool any = false;
    bool others = false;
    for (pugi::xml_node node : graph.children()) {
        if (node.type() == pugi::node_element) {
            (IsPlaceable(node) ? any : others) = true;
        }
    }
    if (!graph || !any || others) {
        throw FormatError("the text holds no graph of filters");
    }
    clsObject entry;
    entry.ObjectName = graph.attribute("objectname").value();
    entry.ObjectType = "graph";
    entry.Instruction = graph.attribute("instruction").value();
    entry.xmlDoc = doc;
    entry.xmlNode = graph;
    Place(entry, x, y);
    return placed_;
}

void GraphEdits::Delete(clsFilter& filter) {
    if (filter.IsOutput()) {
        throw GraphError("the output node cannot be deleted");
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Delete;
    edit.Deleted = SnapshotAll({filter.Index()});
    wp_->DeleteFilter(filter);
    Tell(std::move(edit));
}

int GraphEdits::DeleteMarked() {
    std::vector<int> marked;
    for (auto& f : wp_->Filters()) {
        if (!f->IsOutput() && f->IsMarked()) {
            marked.push_back(f->Index());
        }
    }
    if (marked.empty()) {
        return 0;
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Delete;
    // Snapshots first: a link between two marked filters is then recorded on both sides,
    // which an undo takes once.
    edit.Deleted = SnapshotAll(marked);
    Remove(marked);
    Tell(std::move(edit));
    return static_cast<int>(marked.size());
}

void GraphEdits::Move(clsFilter& filter, int left, int top) {
    const int dx = left - filter.Left();
    const int dy = top - filter.Top();
    if (dx == 0 && dy == 0) {
        return;
    }
    filter.Move(left, top);
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Move;
    edit.Filters.push_back(filter.Index());
    edit.DX = dx;
    edit.DY = dy;
    Tell(std::move(edit));
}

void GraphEdits::MoveMarked(int dx, int dy) {
    if (dx == 0 && dy == 0) {
        return;
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Move;
    edit.DX = dx;
    edit.DY = dy;
    for (auto& f : wp_->Filters()) {
        if (f->IsMarked()) {
            f->Move(f->Left() + dx, f->Top() + dy);
            edit.Filters.push_back(f->Index());
        }
    }
    if (!edit.Filters.empty()) {
        Tell(std::move(edit));
    }
}

void GraphEdits::Organize() {
    std::vector<std::pair<clsFilter*, std::pair<int, int>>> before;
    for (auto& f : wp_->Filters()) {
        before.push_back({f.get(), {f->Left(), f->Top()}});
    }
    wp_->Organize();
    Group group(*this);
    for (const auto& [f, at] : before) {
        const int dx = f->Left() - at.first;
        const int dy = f->Top() - at.second;
        if (dx != 0 || dy != 0) {
            GraphEdit edit;
            edit.What = GraphEdit::Kind::Move;
            edit.Filters.push_back(f->Index());
            edit.DX = dx;
            edit.DY = dy;
            Tell(std::move(edit));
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
    if (const clsConnection* old = child.Connection()) {
        replaced.push_back(RecordOf(*old));
    }
    clsConnection* made = wp_->NewConnection(parent, child);
    if (made == nullptr) {
        return nullptr;
    }
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Link;
    edit.Link = RecordOf(*made);
    edit.Replaced = std::move(replaced);
    Tell(std::move(edit));
    return made;
}

void GraphEdits::Unlink(clsConnection& connection) {
    GraphEdit edit;
    edit.What = GraphEdit::Kind::Unlink;
    edit.Link = RecordOf(connection);
    wp_->DeleteConnection(connection);
    Tell(std::move(edit));
}

void GraphEdits::SetValue(clsFilter& filter, const std::string& parameter,
                          const std::string& value) {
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
    edit.Parameter = p.ParamName;
    edit.OldValue = p.Value;
    edit.NewValue = value;
    p.Value = value;
    filter.Control().SetToolTipText(filter.CodeLine());
    Tell(std::move(edit));
}

} // namespace tov
