#pragma once
// The search behind adding a filter by typing its name: every catalogue entry, matched on
// its name first, then on its category and description, without letter case.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

class clsManDefs;

struct QuickAddEntry {
    std::string Name;
    std::string Type; // "filter", "userfunction" or "graph"
    std::string Category;
    std::string Description;
    bool TakesClip = false; // has a clip input that a selected filter can feed
};

class QuickAddSearch {
public:
    QuickAddSearch() = default;
    explicit QuickAddSearch(std::vector<QuickAddEntry> entries);
    // Every filter, user function and saved graph of the catalogue.
    static std::vector<QuickAddEntry> EntriesOf(clsManDefs& defs);

    const std::vector<QuickAddEntry>& Entries() const { return entries_; }
    // Indexes into Entries, best first, at most `limit`: names that begin with the text, then
    // names that hold it, then categories, then descriptions; alphabetical within each. An
    // empty text lists every entry by name.
    std::vector<std::size_t> Find(std::string_view text, std::size_t limit) const;

private:
    std::vector<QuickAddEntry> entries_; // by name
    std::vector<std::string> names_;     // lower case, for the search
    std::vector<std::string> categories_;
    std::vector<std::string> descriptions_;
};

} // namespace tov
