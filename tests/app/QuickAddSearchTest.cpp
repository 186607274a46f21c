// The search behind adding a filter by typing: names first, then categories, then
// descriptions, without letter case; the real catalogue's names are found by their start.
#include "app/QuickAddSearch.h"

#include "catalogue/clsManDefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tov;

namespace {

// Maps the indices Find returns back to entry names, keeping Find's order. The default limit of 50
// is larger than the small list.
std::vector<std::string> Names(const QuickAddSearch& s, const std::string& text,
                               std::size_t limit = 50) {
    std::vector<std::string> out;
    for (std::size_t i : s.Find(text, limit)) {
        out.push_back(s.Entries()[i].Name);
    }
    return out;
}

// The last field of each entry is TakesClip, as the catalogue test below checks for Sharpen and
// ColorBars.
QuickAddSearch Small() {
    return QuickAddSearch({
        {"Sharpen", "filter", "BlurSharp", "sharpens the picture", true},
        {"Blur", "filter", "BlurSharp", "softens the picture", true},
        {"UnsharpMask", "filter", "Restoration", "edges", true},
        {"ColorBars", "filter", "Color", "a test picture", false},
        {"Tweak", "filter", "Color", "hue, saturation, sharpness of colour", true},
        {"MyChain", "graph", "Graphs", "saved", false},
    });
}

} // namespace

TEST(QuickAddSearchTest,
     NamesThatBeginWithTheTextComeFirstThenNamesThenCategoriesThenDescriptions) {
    const QuickAddSearch s = Small();
    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    // "sharp" is found at the start of Sharpen's name, inside UnsharpMask's name, in Blur's
    // category and in Tweak's description "sharpness". Sharpen appears once even though its
    // category matches too. Within one group the order is alphabetical, as "picture" (descriptions
    // only) and the empty text (every entry) show.
    const Case cases[] = {
        {"sharp", {"Sharpen", "UnsharpMask", "Blur", "Tweak"}},
        {"SHARP", {"Sharpen", "UnsharpMask", "Blur", "Tweak"}},
        {"color", {"ColorBars", "Tweak"}},
        {"graphs", {"MyChain"}},
        {"picture", {"Blur", "ColorBars", "Sharpen"}},
        {"zzz", {}},
        {"", {"Blur", "ColorBars", "MyChain", "Sharpen", "Tweak", "UnsharpMask"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names(s, c.text), c.found) << c.text;
    }
    // A limit cuts the ordered list, keeping the first two.
    EXPECT_EQ(Names(s, "", 2), (std::vector<std::string>{"Blur", "ColorBars"}));
}

TEST(QuickAddSearchTest, TheCatalogueOffersFiltersUserFunctionsAndGraphsByTheirStart) {
    clsManDefs defs;
    defs.LoadObjects(std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml");
    // Entries built from the real definitions file shipped in the source tree.
    const QuickAddSearch s(QuickAddSearch::EntriesOf(defs));
    ASSERT_GT(s.Entries().size(), 100u);
    // A limit of 1 shows the top hit for a prefix is the name that begins with it.
    EXPECT_EQ(Names(s, "bic", 1), std::vector<std::string>{"BicubicResize"});
    EXPECT_EQ(Names(s, "sharp", 1), std::vector<std::string>{"Sharpen"});
    for (const QuickAddEntry& e : s.Entries()) {
        if (e.Name == "Sharpen") {
            EXPECT_TRUE(e.TakesClip);
        }
        if (e.Name == "ColorBars") {
            EXPECT_FALSE(e.TakesClip);
        }
    }
}
