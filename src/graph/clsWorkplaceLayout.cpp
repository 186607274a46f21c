// Graph layout: the sub-graph that feeds a filter laid out as a tree above it, one row per
// generation of sources, each input's own sub-tree in a band of its own so that no two icons
// overlap, and rows far enough apart that the links between them show.
#include "graph/clsWorkplace.h"

#include "graph/IFilterIcon.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tov {

namespace {

constexpr long long IconSize = 64; // icons are square
constexpr int RowStep = 96;        // a consumer's top to its inputs' row: 32 pixels of link
constexpr long long Gap = 16;      // between neighbouring bands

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
    // The tree in breadth-first order, without recursion (chains can be long). A filter is
    // taken once: in a tree every filter has one consumer, and the guard keeps a cycle from
    // looping.
    std::vector<clsFilter*> order{&filter};
    std::unordered_map<const clsFilter*, std::vector<clsFilter*>> inputs;
    std::unordered_set<const clsFilter*> seen{&filter};
    for (std::size_t i = 0; i < order.size(); ++i) {
        clsFilter* f = order[i];
        std::vector<clsFilter*>& list = inputs[f];
        for (clsConnector* in : f->InputList()) {
            clsFilter* g = GetTargetFilter(*in);
            if (g != nullptr && seen.insert(g).second) {
                list.push_back(g);
                order.push_back(g);
            }
        }
    }
    // Band widths from the leaves up: an icon, or its inputs' bands side by side.
    std::unordered_map<const clsFilter*, long long> band;
    auto spread = [&](const std::vector<clsFilter*>& list) {
        long long total = 0;
        for (const clsFilter* g : list) {
            total += band[g];
        }
        return total + Gap * static_cast<long long>(list.empty() ? 0 : list.size() - 1);
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        band[*it] = std::max(IconSize, spread(inputs[*it]));
    }
    // From the root down: the inputs in connector order, left to right, centred over their
    // consumer, each in the middle of its own band.
    for (clsFilter* f : order) {
        const std::vector<clsFilter*>& list = inputs[f];
        if (list.empty()) {
            continue;
        }
        long long left = f->Left() + IconSize / 2 - spread(list) / 2;
        const int top = f->Top() - RowStep;
        for (clsFilter* g : list) {
            g->Move(static_cast<int>(left + band[g] / 2 - IconSize / 2), top);
            left += band[g] + Gap;
        }
    }
}

} // namespace tov
