/*
 * Manages the workplace graph: it creates filters from catalogue entries with their icons and
 * connectors, links outputs to inputs, deletes, marks and moves filters, and picks connectors
 * under the pointer. NumberList hands out filter and connection numbers, which also make the
 * collection keys "V"+n and "C"+n. Init makes output node 0 and refuses a second call. Each
 * connection is registered both in connections_ and on its two connectors, and deleting undoes
 * both, clearing the fed clip parameter's value.
 */
#include "graph/clsWorkplace.h"

#include "base/Errors.h"
#include "catalogue/clsFunction.h"
#include "catalogue/clsObject.h"
#include "graph/IFilterIcon.h"

#include <limits>
#include <unordered_set>
#include <vector>

namespace tov {

namespace {

// Filter numbers are icon indexes, 16-bit in the stored formats.
constexpr int MaxNumber = std::numeric_limits<short>::max();

} // namespace

// Returns the smallest free number: a hole below high_, else high_ itself. After 1, 2 and 4, holes
// is {3} and high_ is 5, so 3 comes next.
int NumberList::Next() const {
    return holes_.empty() ? high_ : *holes_.begin();
}

void NumberList::Append(int n) {
    // A duplicate throws before anything changes.
    if (where_.count(n) != 0) {
        throw GraphError("the number " + std::to_string(n) + " is in use");
    }
    order_.push_back(n);
    where_.emplace(n, std::prev(order_.end()));
    // Numbers below 1, such as the output's 0, are kept in order but take no part in the
    // free-number bookkeeping.
    if (n < 1) {
        return;
    }
    // Numbers skipped on the way up become holes; a number below high_ fills its hole.
    if (n >= high_) {
        for (int i = high_; i < n; ++i) {
            holes_.insert(i);
        }
        high_ = n + 1;
    } else {
        holes_.erase(n);
    }
}

void NumberList::Insert(int n, int before) {
    Append(n);
    auto at = where_.find(before);
    // When before is absent or equal to n, n stays at the end where Append put it.
    if (at == where_.end() || before == n) {
        return;
    }
    // Moves n's list node in front of before's; list iterators stay valid, so where_ needs no
    // update.
    order_.splice(at->second, order_, where_.at(n));
}

void NumberList::Remove(int n) {
    auto it = where_.find(n);
    if (it == where_.end()) {
        return;
    }
    order_.erase(it->second);
    where_.erase(it);
    if (n < 1) {
        return;
    }
    // Lowers high_ past freed numbers at the top: removing 4 from {1, 2, 4} with hole 3 leaves
    // high_ at 3 and no holes.
    holes_.insert(n);
    while (high_ > 1 && holes_.count(high_ - 1) != 0) {
        holes_.erase(high_ - 1);
        --high_;
    }
}

std::string NumberList::Text() const {
    std::string text;
    for (int n : order_) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(n);
    }
    return text;
}

clsWorkplace::clsWorkplace(IIconArray& icons, IPaintSurface* paintObject)
    : icons_(&icons), paintObject_(paintObject) {}

clsWorkplace::~clsWorkplace() {
    // Connections point into filters' connectors: they go first.
    connections_.Clear();
    filters_.Clear();
}

void clsWorkplace::Init() {
    // Needs the output icon set through SetSourceControl beforehand.
    if (sourceControl_ == nullptr) {
        throw GraphError("the workplace has no icon for its output node");
    }
    if (output_ != nullptr) {
        throw GraphError("the workplace is initialised already");
    }
    auto output = std::make_unique<clsFilter>(*this, *sourceControl_);
    output->Control().SetPicture("Output");
    output->Control().SetMaskPicture("Mask10");
    output->SetPictureKey("Output");
    output->ObjectName = "OutPut";
    output->Variable = "root";
    output->Control().SetToolTipText("Script");
    output->AddChildConnector(std::make_unique<clsConnector>(*output, "Child2"));
    output_ = output.get();
    filters_.Add("V0", std::move(output));
    // 0 goes into the order without touching the holes, so the first created filter still gets 1.
    filterNumbers_.Append(0);
}

std::string clsWorkplace::ConnectTypeFor(const clsFilter& filter, int k) {
    // Spreads the inputs over the icon's top: one clip uses the middle spot Child2, two use Child1
    // and Child3, and three use all of them; any other count or k throws.
    switch (filter.ChildCount()) {
    case 1:
        if (k == 1) {
            return "Child2";
        }
        break;
    case 2:
        if (k == 1) {
            return "Child1";
        }
        if (k == 2) {
            return "Child3";
        }
        break;
    case 3:
        if (k >= 1 && k <= 3) {
            return "Child" + std::to_string(k);
        }
        break;
    default:
        break;
    }
    throw GraphError(filter.ObjectName + " has " + std::to_string(filter.ChildCount()) +
                     " clip inputs; a filter has at most three");
}

clsFilter& clsWorkplace::CreateFilter(const clsObject& entry) {
    return CreateFilter(entry, NextFilterIndex(), -1);
}

clsFilter& clsWorkplace::CreateFilter(const clsObject& entry, int n, int before) {
    // 0 (the output) and numbers in use are refused before any icon is made.
    if (n < 1 || filterNumbers_.Contains(n)) {
        throw GraphError("the filter number " + std::to_string(n) + " is not free");
    }
    if (n > MaxNumber) {
        throw GraphError("the workplace holds " + std::to_string(MaxNumber) +
                         " filters; no number is free");
    }
    // From here on, any throw destroys the icon again and passes on; the filter joins the
    // collections only at the end, so a failure leaves the workplace as it was.
    IFilterIcon& icon = icons_->CreateIcon(n);
    try {
        auto filter = std::make_unique<clsFilter>(*this, icon);
        for (pugi::xml_attribute a : entry.xmlNode.attributes()) {
            // Attributes that name no property are carried by no filter; the writers of our
            // own files never produce them.
            filter->SetProperty(a.name(), a.value());
        }
        icon.SetPicture(filter->Picture());
        filter->ObjectType = entry.ObjectType;
        filter->Variable = "v" + std::to_string(n);
        // Parameters must be in place before ChildCount and CodeLine are used.
        filter->CollectParams(entry.xmlParamNodes);
        if (filter->ChildCount() > 3) {
            throw GraphError(entry.ObjectName + " has " + std::to_string(filter->ChildCount()) +
                             " clip inputs; a filter has at most three");
        }
        // The tooltip shows the "Missing" message until every parameter has a value.
        icon.SetToolTipText(filter->CodeLine());

        bool hasLines = false;
        for (pugi::xml_node line : entry.xmlCodelinesNode.children()) {
            hasLines = hasLines || line.type() == pugi::node_element;
        }
        // Only an entry with element code lines gets a function text, built from "# description",
        // "Function Name(clip c, int n)" and the lines between braces, each line ended by CR LF.
        if (hasLines) {
            std::string list;
            for (const auto& p : filter->Params()) {
                if (!list.empty()) {
                    list += ", ";
                }
                list += p->ParamType + " " + p->ParamName;
            }
            std::string body;
            for (pugi::xml_node line = entry.xmlCodelinesNode.first_child(); line;
                 line = line.next_sibling()) {
                if (line.type() != pugi::node_element) {
                    continue;
                }
                body += line.attribute("text").value();
                body += "\r\n";
            }
            // Unless the code-lines element marks its quotes as exact, every single quote in the
            // body becomes a double quote.
            if (std::string(entry.xmlCodelinesNode.attribute(CodelinesQuotesAttribute).value()) !=
                CodelinesQuotesExact) {
                for (char& c : body) {
                    if (c == '\'') {
                        c = '"';
                    }
                }
            }
            filter->FunctionText = "# " + entry.Description + "\r\n" + "Function " +
                                   entry.ObjectName + "(" + list + ")\r\n" + "{" + body + "}";
        }

        // The mask name comes from the clip count, for example "Mask21" for two clips.
        icon.SetMaskPicture("Mask" + std::to_string(filter->ChildCount()) + "1");
        filter->SetParentConnector(std::make_unique<clsConnector>(*filter, "Parent"));
        int k = 0;
        // Clip parameters are gathered first and numbered 1, 2, 3 in collection order, which picks
        // each input's spot.
        std::vector<clsParameter*> clips;
        for (auto& p : filter->Params()) {
            if (p->ParamType == "clip") {
                clips.push_back(p.get());
            }
        }
        for (clsParameter* p : clips) {
            ++k;
            filter->AddChildConnector(std::make_unique<clsConnector>(
                *filter, ConnectTypeFor(*filter, k), p, p->IsOptional));
        }
        clsFilter& made = *filter;
        // An empty key when before is negative puts the filter last; filterNumbers_ gets the same
        // position, so both orders match.
        filters_.AddBefore("V" + std::to_string(n), std::move(filter),
                           before < 0 ? std::string() : "V" + std::to_string(before));
        filterNumbers_.Insert(n, before);
        // Counts filters with a function text; DeleteFilter takes them off again.
        functionFilters_ += made.FunctionText.empty() ? 0 : 1;
        return made;
    } catch (...) {
        icons_->DestroyIcon(n);
        throw;
    }
}

clsFilter* clsWorkplace::NewObject(const clsObject& entry, int x, int y) {
    // Filters and user functions become one visible icon at (x, y); a graph entry is placed as
    // several filters and returns null; other types throw.
    if (entry.ObjectType == "filter" || entry.ObjectType == "userfunction") {
        clsFilter& f = CreateFilter(entry);
        f.Move(x, y);
        f.Control().SetVisible(true);
        return &f;
    }
    if (entry.ObjectType == "graph") {
        PlaceGraph(entry, x, y);
        return nullptr;
    }
    throw GraphError("'" + entry.ObjectName + "' is of the type '" + entry.ObjectType +
                     "', which cannot be placed");
}

bool clsWorkplace::WouldCloseCycle(const clsFilter& feeding, const clsFilter& fed) const {
    // A cycle closes when the feeding filter already lies downstream of the fed one. Walk
    // fed's downstream graph and the feeding filter's upstream graph in turns, so the cost is
    // bounded by the smaller of the two: placing a chain stays linear. Outputs feed several
    // inputs, so both walks remember where they have been.
    std::vector<const clsFilter*> down{&fed};
    std::vector<const clsFilter*> up{&feeding};
    std::unordered_set<const clsFilter*> seenDown{&fed};
    std::unordered_set<const clsFilter*> seenUp{&feeding};
    // Once either walk runs dry without meeting the other filter, its whole reach has been seen,
    // so no cycle is possible.
    while (!down.empty() && !up.empty()) {
        const clsFilter* d = down.back();
        down.pop_back();
        if (d == &feeding) {
            return true;
        }
        // Downstream step: every input that the current filter's output feeds.
        if (const clsConnector* out = d->ParentConnector()) {
            for (const clsConnection* link : out->Links()) {
                const clsFilter* next = &link->ChildConnector().Filter();
                if (seenDown.insert(next).second) {
                    down.push_back(next);
                }
            }
        }
        const clsFilter* u = up.back();
        up.pop_back();
        if (u == &fed) {
            return true;
        }
        // Upstream step: the filters feeding each connected input.
        for (const clsConnector* in : u->InputList()) {
            if (const clsConnection* link = in->Connection()) {
                const clsFilter* next = &link->ParentConnector().Filter();
                if (seenUp.insert(next).second) {
                    up.push_back(next);
                }
            }
        }
    }
    return false;
}

void clsWorkplace::RefreshToolTip(clsFilter& filter) {
    filter.Control().SetToolTipText(filter.CodeLine());
}

clsConnection* clsWorkplace::NewConnection(clsConnector& parent, clsConnector& child) {
    // A wrong direction throws; a self-link or a cycle returns null before the old feed is
    // touched, so nothing changes.
    if (!parent.IsParent() || child.IsParent()) {
        throw GraphError("a connection runs from an output to an input");
    }
    if (&parent.Filter() == &child.Filter() || WouldCloseCycle(parent.Filter(), child.Filter())) {
        return nullptr;
    }
    // An output feeds any number of inputs; an input takes one feed.
    if (clsConnection* old = child.Connection()) {
        // Removing the input's old feed first frees its number, which the new connection may then
        // take.
        DeleteConnection(*old);
    }
    int n = NextConnectionIndex();
    if (n > MaxNumber) {
        throw GraphError("no connection number is free");
    }
    connectionNumbers_.Append(n);
    auto made = std::make_unique<clsConnection>(parent, child, n, paintObject_);
    clsConnection& connection = *made;
    connections_.Add("C" + std::to_string(n), std::move(made));
    // The link is recorded on both connectors: in the output's list, and as the input's single
    // connection with its target filter.
    parent.AddLink(connection);
    child.SetConnection(&connection, &parent.Filter());
    clsFilter& fed = child.Filter();
    // The clip parameter takes the feeding variable, so the fed line reads, for example, "v2 =
    // Blur( v1)"; the output node has no parameter to set.
    if (!fed.IsOutput() && child.Parameter() != nullptr) {
        child.Parameter()->Value = parent.Filter().Variable;
        RefreshToolTip(fed);
    }
    return &connection;
}

void clsWorkplace::DeleteConnection(clsConnection& connection) {
    clsConnector& child = connection.ChildConnector();
    clsConnector& parent = connection.ParentConnector();
    // The fed parameter loses its value, so the fed filter's line turns back to the "Missing"
    // message.
    if (!child.Filter().IsOutput() && child.Parameter() != nullptr) {
        child.Parameter()->Value.clear();
        RefreshToolTip(child.Filter());
    }
    child.SetConnection(nullptr, nullptr);
    // The connectors let go of the connection before the collection does; gone owns it until this
    // returns, after its last Paint(false).
    parent.RemoveLink(connection);
    int n = connection.Index();
    connectionNumbers_.Remove(n);
    std::unique_ptr<clsConnection> gone = connections_.Remove("C" + std::to_string(n));
    gone->Paint(false);
}

void clsWorkplace::DeleteFilter(clsFilter& filter) {
    if (filter.IsOutput()) {
        throw GraphError("the output node cannot be deleted");
    }
    // Inputs are cut first, then every output link; the back link is taken each time because
    // DeleteConnection shrinks Links.
    for (clsConnector* in : filter.InputList()) {
        if (clsConnection* link = in->Connection()) {
            DeleteConnection(*link);
        }
    }
    if (clsConnector* out = filter.ParentConnector()) {
        while (!out->Links().empty()) {
            DeleteConnection(*out->Links().back());
        }
    }
    int n = filter.Index();
    functionFilters_ -= filter.FunctionText.empty() ? 0 : 1;
    filterNumbers_.Remove(n);
    std::unique_ptr<clsFilter> gone = filters_.Remove("V" + std::to_string(n));
    // The filter, and the connectors it owns with it, go before its icon, which the filter points
    // to.
    gone.reset();
    icons_->DestroyIcon(n);
}

void clsWorkplace::DeleteMarked() {
    // Marked filters are gathered first because DeleteFilter removes from filters_, which would
    // otherwise be walked while it changes; the output is never taken.
    std::vector<clsFilter*> marked;
    for (auto& f : filters_) {
        if (!f->IsOutput() && f->IsMarked()) {
            marked.push_back(f.get());
        }
    }
    for (clsFilter* f : marked) {
        DeleteFilter(*f);
    }
}

clsFilter* clsWorkplace::GetTargetFilter(const clsConnector& connector) const {
    return connector.Target();
}

// skip names a filter to pass over. "Start" returns the first input or output under the point in
// collection order, "toParent" only outputs, and "toChild" only inputs, taking the match from the
// last filter that has one; other modes give null.
clsConnector* clsWorkplace::CanConnect(int skip, int x, int y, const std::string& mode) {
    if (mode == "Start") {
        for (auto& f : filters_) {
            if (f->Index() == skip) {
                continue;
            }
            if (f->ChildCount() > 0) {
                for (clsConnector* in : f->InputList()) {
                    if (in->CanConnect(x, y)) {
                        return in;
                    }
                }
            }
            if (clsConnector* out = f->ParentConnector(); out != nullptr && out->CanConnect(x, y)) {
                return out;
            }
        }
        return nullptr;
    }
    if (mode == "toParent") {
        for (auto& f : filters_) {
            if (f->Index() == skip) {
                continue;
            }
            if (clsConnector* out = f->ParentConnector(); out != nullptr && out->CanConnect(x, y)) {
                return out;
            }
        }
        return nullptr;
    }
    if (mode == "toChild") {
        clsConnector* candidate = nullptr;
        for (auto& f : filters_) {
            if (f->Index() == skip || f->ChildCount() == 0) {
                continue;
            }
            for (clsConnector* in : f->InputList()) {
                if (in->CanConnect(x, y)) {
                    candidate = in;
                    break;
                }
            }
        }
        return candidate;
    }
    return nullptr;
}

void clsWorkplace::MarkFilters(int x1, int y1, int x2, int y2) {
    for (auto& f : filters_) {
        // Marks filters whose top-left corner lies strictly inside the rectangle and unmarks all
        // others, output included.
        f->SetMarked(f->Left() > x1 && f->Top() > y1 && f->Left() < x2 && f->Top() < y2);
    }
}

void clsWorkplace::MarkOneFilter(clsFilter& filter) {
    UnMarkAll();
    filter.SetMarked(true);
}

void clsWorkplace::UnMarkAll() {
    for (auto& f : filters_) {
        if (f->IsMarked()) {
            f->SetMarked(false);
        }
    }
}

void clsWorkplace::MoveMarked(const std::string& action, int x, int y) {
    if (action == "Start") {
        moveStartX_ = x;
        moveStartY_ = y;
    } else if (action == "Move") {
        for (auto& f : filters_) {
            if (f->IsMarked()) {
                // Each marked filter moves by the offset from the Start point: from a start of
                // (100, 100) to (110, 95), a filter at (20, 30) goes to (30, 25).
                f->Move(x + f->Left() - moveStartX_, y + f->Top() - moveStartY_);
            }
        }
    }
}

void clsWorkplace::PaintGraph() {
    for (auto& c : connections_) {
        c->Paint(true);
    }
}

} // namespace tov
