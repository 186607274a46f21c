/*
 * Builds a case-blind index over catalogue entries and ranks them against typed text. EntriesOf
 * turns the catalogue's filters, user functions and graphs into entries. The constructor sorts
 * them by name and keeps lower-case copies in three vectors that line up with entries_ by index.
 * Find scans those copies.
 */
#include "app/QuickAddSearch.h"

#include "catalogue/clsManDefs.h"
#include "catalogue/clsObject.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tov {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The char goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

QuickAddSearch::QuickAddSearch(std::vector<QuickAddEntry> entries) : entries_(std::move(entries)) {
    // Stable, so entries whose names differ only in case keep the order they came in.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const QuickAddEntry& a, const QuickAddEntry& b) {
                         return Lower(a.Name) < Lower(b.Name);
                     });
    for (const QuickAddEntry& e : entries_) {
        names_.push_back(Lower(e.Name));
        categories_.push_back(Lower(e.Category));
        descriptions_.push_back(Lower(e.Description));
    }
}

std::vector<QuickAddEntry> QuickAddSearch::EntriesOf(clsManDefs& defs) {
    std::vector<QuickAddEntry> out;
    for (const auto& o : defs.Objects()) {
        if (o->ObjectType != "filter" && o->ObjectType != "userfunction" &&
            o->ObjectType != "graph") {
            continue;
        }
        QuickAddEntry e;
        e.Name = o->ObjectName;
        e.Type = o->ObjectType;
        e.Category = o->ObjectType == "graph"
                         ? std::string("Graphs")
                         : std::string(o->xmlNode.attribute("category").value());
        e.Description = o->Description;
        // One param node of type "clip" is enough; a missing attribute reads as an empty string.
        for (const pugi::xml_node& p : o->xmlParamNodes) {
            e.TakesClip =
                e.TakesClip || std::string_view(p.attribute("paramtype").value()) == "clip";
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::size_t> QuickAddSearch::Find(std::string_view text, std::size_t limit) const {
    const std::string t = Lower(text);
    std::array<std::vector<std::size_t>, 4> ranks;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Each entry lands only in the first rank it matches: for "bl", "Blur" goes to rank 0 and
        // "AddBlend" to rank 1, even if its category holds "bl" too.
        if (t.empty() || names_[i].compare(0, t.size(), t) == 0) {
            ranks[0].push_back(i);
        } else if (names_[i].find(t) != std::string::npos) {
            ranks[1].push_back(i);
        } else if (categories_[i].find(t) != std::string::npos) {
            ranks[2].push_back(i);
        } else if (descriptions_[i].find(t) != std::string::npos) {
            ranks[3].push_back(i);
        }
    }
    std::vector<std::size_t> out;
    for (const auto& rank : ranks) {
        for (std::size_t i : rank) {
            // A limit of 0 returns nothing.
            if (out.size() == limit) {
                return out;
            }
            out.push_back(i);
        }
    }
    return out;
}

} // namespace tov
