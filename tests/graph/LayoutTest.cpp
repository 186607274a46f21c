// Organize: the sub-graph feeding the marked filter laid out as a tree above it, one row of
// 96 pixels per generation, sub-trees in bands of their own 16 pixels apart.
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tov;
using namespace tov::test;

namespace {

using Position = std::pair<int, int>;

Position At(const clsFilter& f) {
    return {f.Control().Left(), f.Control().Top()};
}

struct InputsCase {
    const char* consumer;            // a filter with two or three inputs, at (200, 300)
    std::vector<const char*> linked; // its inputs that get a source
    std::vector<Position> expected;  // where those sources go, in the same order
};

class LayoutInputsTest : public GraphTest, public ::testing::WithParamInterface<InputsCase> {};

} // namespace

TEST_P(LayoutInputsTest, InputsStandOneRowHigher) {
    const InputsCase& c = GetParam();
    clsFilter& consumer = Place(c.consumer, 200, 300);
    std::vector<clsFilter*> sources;
    for (const char* input : c.linked) {
        clsFilter& s = Place("ColorBars", 999, 999);
        Link(s, consumer, input);
        sources.push_back(&s);
    }
    wp.MarkOneFilter(consumer);
    wp.Organize();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(At(*sources[i]), c.expected[i]) << c.linked[i];
    }
    EXPECT_EQ(At(consumer), Position(200, 300));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutInputsTest,
    ::testing::Values(
        InputsCase{"Layer", {"Child1", "Child3"}, {{160, 204}, {240, 204}}},
        InputsCase{"Layer", {"Child3"}, {{200, 204}}},
        InputsCase{"Layer", {"Child1"}, {{200, 204}}},
        InputsCase{"Three", {"Child1", "Child2", "Child3"}, {{120, 204}, {200, 204}, {280, 204}}},
        InputsCase{"Three", {"Child1", "Child3"}, {{160, 204}, {240, 204}}},
        InputsCase{"Three", {"Child2"}, {{200, 204}}}));

TEST_F(GraphTest, OrganizeStacksAChainAboveTheOutputNode) {
    wp.OutputFilter().Move(300, 500);
    clsFilter& b = Place("ColorBars", 5, 5);
    clsFilter& a = Place("Blur", 7, 7);
    Link(b, a);
    Link(a, wp.OutputFilter());
    wp.MarkOneFilter(wp.OutputFilter());
    wp.Organize();
    EXPECT_EQ(At(a), Position(300, 404));
    EXPECT_EQ(At(b), Position(300, 308));
}

TEST_F(GraphTest, OnlyTheFirstMarkedFilterIsOrganised) {
    clsFilter& top1 = Place("Blur", 100, 100);
    clsFilter& src1 = Place("ColorBars", 1, 1);
    clsFilter& top2 = Place("Blur", 400, 400);
    clsFilter& src2 = Place("ColorBars", 2, 2);
    Link(src1, top1);
    Link(src2, top2);
    top1.SetMarked(true);
    top2.SetMarked(true);
    wp.Organize();
    EXPECT_EQ(At(src1), Position(100, 4));
    EXPECT_EQ(At(src2), Position(2, 2));
    // With the output node marked too, it comes first in Filters order.
    wp.OutputFilter().SetMarked(true);
    Link(top2, wp.OutputFilter());
    wp.OutputFilter().Move(0, 0);
    wp.Organize();
    EXPECT_EQ(At(top2), Position(0, -96)) << "positions are not clamped";
    EXPECT_EQ(At(src2), Position(0, -192));
}

TEST_F(GraphTest, NothingMarkedMovesNothing) {
    clsFilter& top = Place("Blur", 100, 100);
    clsFilter& src = Place("ColorBars", 1, 1);
    Link(src, top);
    wp.Organize();
    EXPECT_EQ(At(src), Position(1, 1));
}

// Each input's sub-tree keeps a band of its own: no icon lies on another, and every link
// has room to show between the rows.
TEST_F(GraphTest, SubTreesAreKeptApartAndLinksShow) {
    clsFilter& root = Place("Layer", 200, 300);
    clsFilter& left = Place("Layer");
    clsFilter& right = Place("Three");
    Link(left, root, "Child1");
    Link(right, root, "Child3");
    std::vector<clsFilter*> placed{&root, &left, &right};
    std::vector<clsFilter*> leaves;
    for (auto [parent, count] : {std::pair{&left, 2}, std::pair{&right, 3}}) {
        for (const char* input : {"Child1", "Child2", "Child3"}) {
            if (count == 2 && std::string(input) == "Child2") {
                continue;
            }
            clsFilter& s = Place("ColorBars");
            Link(s, *parent, input);
            leaves.push_back(&s);
            placed.push_back(&s);
        }
    }
    wp.MarkOneFilter(root);
    wp.Organize();
    // Bands of 144 and 224 pixels, 16 apart, centred over the root's middle (232).
    EXPECT_EQ(At(left), Position(80, 204));
    EXPECT_EQ(At(right), Position(280, 204));
    const std::vector<Position> leafAt{{40, 108}, {120, 108}, {200, 108}, {280, 108}, {360, 108}};
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        EXPECT_EQ(At(*leaves[i]), leafAt[i]) << i;
    }
    for (const clsFilter* a : placed) {
        for (const clsFilter* b : placed) {
            if (a == b) {
                continue;
            }
            const bool apart = a->Control().Left() + 64 <= b->Control().Left() ||
                               b->Control().Left() + 64 <= a->Control().Left() ||
                               a->Control().Top() + 64 <= b->Control().Top() ||
                               b->Control().Top() + 64 <= a->Control().Top();
            EXPECT_TRUE(apart) << a->Variable << " on " << b->Variable;
        }
    }
    // Between an input's bottom and its consumer's top: 32 pixels of link.
    EXPECT_EQ(root.Control().Top() - (left.Control().Top() + 64), 32);
}

TEST_F(GraphTest, ALongChainIsLaidOutWithoutDeepCalls) {
    constexpr int n = 10000;
    wp.OutputFilter().Move(0, 0);
    clsFilter* last = &Place("ColorBars");
    for (int i = 1; i < n; ++i) {
        clsFilter& next = Place("Blur");
        Link(*last, next);
        last = &next;
    }
    Link(*last, wp.OutputFilter());
    wp.MarkOneFilter(wp.OutputFilter());
    wp.Organize();
    EXPECT_EQ(At(*wp.Filters().Item("V1")), Position(0, -96 * n));
}
