// Graph layout: the sub-graph that feeds a filter laid out as a tree above it, one row of
// 66 pixels per generation of sources.
#include "graph/clsWorkplace.h"

#include "graph/IFilterIcon.h"

#include <unordered_set>
#include <vector>

namespace tov {

namespace {

constexpr int RowStep = 66;    // pixels from a consumer's top to its inputs' row
constexpr int ColumnStep = 70; // pixels between inputs
constexpr int PairShift = 40;  // the first of two inputs stands this far left

} // namespace

void clsWorkplace::Organize() {
    for (auto& f : filters_) {
        if (f->IsMarked()) {
            OrganizeChilds(*f);
            return;
        }
    }
}

void clsWorkplace::OrganizeChilds(clsFilter& filter) {
    // Each filter places its own inputs from its own position, so once a filter stands, the
    // order in which the others are handled does not matter. A filter is moved at most once:
    // in a tree every filter has one consumer, and the guard keeps a cycle from looping.
    std::vector<clsFilter*> pending{&filter};
    std::unordered_set<const clsFilter*> placed{&filter};
    while (!pending.empty()) {
        clsFilter& f = *pending.back();
        pending.pop_back();
        const int left = f.Left();
        int x = left;
        const int y = f.Top() - RowStep;
        const int count = f.ChildCount();
        for (clsConnector* in : f.InputList()) {
            clsFilter* g = GetTargetFilter(*in);
            if (g == nullptr) {
                continue;
            }
            const std::string& type = in->ConnectType();
            if (count == 2) {
                x = type == "Child1" ? x - PairShift : x + ColumnStep;
            } else if (count == 3) {
                if (type == "Child1") {
                    x -= ColumnStep;
                } else if (type == "Child2") {
                    x = left;
                } else {
                    x += ColumnStep;
                }
            }
            if (!placed.insert(g).second) {
                continue;
            }
            g->Move(x, y);
            pending.push_back(g);
        }
    }
}

} // namespace tov
