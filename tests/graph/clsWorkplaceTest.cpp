#include "base/Errors.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

using namespace tov;
using namespace tov::test;

using clsWorkplaceTest = GraphTest;

namespace {

std::vector<std::string> FilterKeys(clsWorkplace& wp) {
    std::vector<std::string> keys;
    for (auto it = wp.Filters().begin(); it != wp.Filters().end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

} // namespace

TEST_F(clsWorkplaceTest, InitMakesTheOutputNode) {
    ASSERT_EQ(wp.Filters().Count(), 1u);
    clsFilter& out = *wp.Filters().Item("V0");
    EXPECT_EQ(out.ObjectName, "OutPut");
    EXPECT_EQ(out.Variable, "root");
    EXPECT_EQ(out.ChildCount(), 1);
    EXPECT_EQ(out.ParentConnector(), nullptr);
    ASSERT_EQ(out.InputList().size(), 1u);
    EXPECT_EQ(out.InputList()[0]->ConnectType(), "Child2");
    EXPECT_EQ(icons.Icon0().ToolTipText(), "Script");
    EXPECT_EQ(icons.Icon0().MaskKey(), "Mask10");
    EXPECT_EQ(wp.FilterIndexList(), "0");
    EXPECT_EQ(wp.ConnectionIndexList(), "");
    EXPECT_THROW(wp.Init(), GraphError);
}

TEST_F(clsWorkplaceTest, NumbersAreSmallestFreeAndReused) {
    Place("Blur");
    clsFilter& two = Place("Blur");
    Place("Blur");
    wp.DeleteFilter(two);
    EXPECT_EQ(icons.Icon(2), nullptr) << "the deleted filter's icon stays";
    clsFilter& again = Place("Sharpen", 5, 6);
    EXPECT_EQ(again.Index(), 2);
    EXPECT_EQ(again.Variable, "v2");
    EXPECT_EQ(wp.FilterIndexList(), "0 1 3 2");
    EXPECT_EQ(FilterKeys(wp), (std::vector<std::string>{"V0", "V1", "V3", "V2"}));
    EXPECT_TRUE(icons.Icon(2)->Visible());
    EXPECT_EQ(icons.Icon(2)->Left(), 5);
    EXPECT_EQ(icons.Icon(2)->Top(), 6);
    EXPECT_EQ(wp.Filters().Item("v2").get(), &again) << "a variable finds its filter";
}

TEST_F(clsWorkplaceTest, LinkingSetsClipValuesAndAnOutputFeedsSeveralInputs) {
    clsFilter& f1 = Place("ColorBars");
    clsFilter& f2 = Place("Blur");
    clsFilter& f3 = Place("Blur");
    ASSERT_NE(Link(f1, f3), nullptr);
    EXPECT_EQ(f3.Params().Item("clip")->Value, "v1");
    EXPECT_EQ(f3.Control().ToolTipText(), "v3 = Blur( v1, 1.0)");
    ASSERT_NE(Link(f1, f2), nullptr);
    // The first link stays: one clip feeds both.
    EXPECT_EQ(f3.Params().Item("clip")->Value, "v1");
    EXPECT_EQ(f2.Params().Item("clip")->Value, "v1");
    EXPECT_EQ(f2.Control().ToolTipText(), "v2 = Blur( v1, 1.0)");
    EXPECT_EQ(wp.Connections().Count(), 2u);
    EXPECT_EQ(f1.ParentConnector()->Links().size(), 2u);
    EXPECT_EQ(wp.GetTargetFilter(*f3.InputList()[0]), &f1);
    EXPECT_EQ(wp.GetTargetFilter(*f2.InputList()[0]), &f1);
    // Deleting the source takes both links.
    wp.DeleteFilter(f1);
    EXPECT_EQ(wp.Connections().Count(), 0u);
    EXPECT_EQ(f2.Params().Item("clip")->Value, "");
    EXPECT_EQ(f3.Params().Item("clip")->Value, "");
}

TEST_F(clsWorkplaceTest, LinkingIntoAnOccupiedInputReplacesTheFeed) {
    clsFilter& f1 = Place("ColorBars");
    clsFilter& f2 = Place("ColorBars");
    clsFilter& f3 = Place("Blur");
    Link(f1, f3);
    Link(f2, f3);
    EXPECT_EQ(f3.Params().Item("clip")->Value, "v2");
    EXPECT_EQ(wp.GetTargetFilter(*f1.ParentConnector()), nullptr) << "filter 1 still feeds";
    EXPECT_EQ(wp.Connections().Count(), 1u);
}

TEST_F(clsWorkplaceTest, LinkingToTheOutputChangesNoParameter) {
    clsFilter& f = Place("ColorBars");
    std::string tip = f.Control().ToolTipText();
    ASSERT_NE(Link(f, wp.OutputFilter()), nullptr);
    EXPECT_EQ(icons.Icon0().ToolTipText(), "Script");
    EXPECT_EQ(f.Control().ToolTipText(), tip);
    EXPECT_EQ(wp.OutputFilter().CodeLine(), "v1");
}

TEST_F(clsWorkplaceTest, DeletingAFilterDeletesItsConnections) {
    clsFilter& a = Place("ColorBars");
    clsFilter& b = Place("ColorBars");
    clsFilter& layer = Place("Layer");
    clsFilter& blur = Place("Blur");
    Link(a, layer, "Child1");
    Link(b, layer, "Child3");
    Link(layer, blur);
    ASSERT_EQ(wp.Connections().Count(), 3u);
    wp.DeleteFilter(layer);
    EXPECT_EQ(wp.Connections().Count(), 0u);
    EXPECT_EQ(wp.ConnectionIndexList(), "");
    EXPECT_EQ(blur.Params().Item("clip")->Value, "");
    EXPECT_EQ(a.Params().Item("width")->Value, "640");
    EXPECT_EQ(wp.GetTargetFilter(*a.ParentConnector()), nullptr);
    EXPECT_THROW(wp.DeleteFilter(wp.OutputFilter()), GraphError);
}

TEST_F(clsWorkplaceTest, ConnectionNumbersAreReused) {
    clsFilter& a = Place("ColorBars");
    clsFilter& b = Place("Blur");
    clsFilter& c = Place("ColorBars");
    clsFilter& d = Place("Blur");
    clsConnection* one = Link(a, b);
    Link(c, d);
    EXPECT_EQ(wp.ConnectionIndexList(), "1 2");
    wp.DeleteConnection(*one);
    EXPECT_EQ(wp.ConnectionIndexList(), "2");
    clsConnection* again = Link(a, b);
    EXPECT_EQ(again->Index(), 1);
    EXPECT_TRUE(wp.Connections().Exists("C1"));
}

TEST_F(clsWorkplaceTest, ALinkThatClosesACycleIsRefused) {
    clsFilter& a = Place("Blur");
    clsFilter& b = Place("Blur");
    clsFilter& c = Place("Blur");
    ASSERT_NE(Link(a, b), nullptr);
    ASSERT_NE(Link(b, c), nullptr);
    std::string before = wp.ConnectionIndexList();
    EXPECT_EQ(Link(c, a), nullptr);
    EXPECT_EQ(Link(b, a), nullptr) << "b's output would move, yet a still feeds b";
    EXPECT_EQ(Link(a, a), nullptr);
    EXPECT_EQ(wp.ConnectionIndexList(), before) << "a refused link changed the graph";
    EXPECT_EQ(a.Params().Item("clip")->Value, "");
    EXPECT_EQ(b.Params().Item("clip")->Value, "v1");
    EXPECT_EQ(wp.GetTargetFilter(*b.ParentConnector()), &c);
    // Moving an output to a place that is no cycle is still fine.
    clsFilter& d = Place("Layer");
    EXPECT_NE(Link(c, d, "Child3"), nullptr);
    EXPECT_NE(Link(Place("ColorBars"), a), nullptr);
}

TEST_F(clsWorkplaceTest, CanConnectModesPickTheRightFilterWhenIconsOverlap) {
    clsFilter& first = Place("Blur", 100, 100);
    clsFilter& second = Place("Blur", 100, 100);
    // Both inputs lie under (132, 104); both outputs under (132, 160).
    EXPECT_EQ(wp.CanConnect(-1, 132, 104, "toChild"), second.InputList()[0]);
    EXPECT_EQ(wp.CanConnect(-1, 132, 104, "Start"), first.InputList()[0]);
    EXPECT_EQ(wp.CanConnect(-1, 132, 160, "toParent"), first.ParentConnector());
    EXPECT_EQ(wp.CanConnect(-1, 132, 160, "Start"), first.ParentConnector());
    EXPECT_EQ(wp.CanConnect(first.Index(), 132, 160, "toParent"), second.ParentConnector());
    EXPECT_EQ(wp.CanConnect(-1, 132, 104, "toParent"), nullptr);
    EXPECT_EQ(wp.CanConnect(-1, 132, 160, "toChild"), nullptr);
    EXPECT_EQ(wp.CanConnect(-1, 132, 104, "sideways"), nullptr);
    EXPECT_EQ(wp.CanConnect(-1, 500, 500, "Start"), nullptr);
}

TEST_F(clsWorkplaceTest, MarkingIsStrictlyInsideAndMovingFollowsThePointer) {
    clsFilter& in = Place("Blur", 50, 50);
    clsFilter& edge = Place("Blur", 10, 50);
    clsFilter& right = Place("Blur", 200, 50);
    wp.OutputFilter().Move(500, 500);
    wp.MarkFilters(10, 10, 200, 200);
    EXPECT_TRUE(in.Control().IsMarked());
    EXPECT_FALSE(edge.Control().IsMarked());
    EXPECT_FALSE(right.Control().IsMarked());
    wp.MarkFilters(200, 200, 10, 10);
    EXPECT_FALSE(in.Control().IsMarked()) << "a reversed rectangle marks nothing";

    wp.MarkOneFilter(in);
    edge.SetMarked(true);
    wp.MoveMarked("Start", 5, 5);
    wp.MoveMarked("Move", 15, 25);
    EXPECT_EQ(in.Control().Left(), 60);
    EXPECT_EQ(in.Control().Top(), 70);
    EXPECT_EQ(edge.Control().Left(), 20);
    EXPECT_EQ(right.Control().Left(), 200);
    wp.MoveMarked("Jump", 100, 100);
    EXPECT_EQ(in.Control().Left(), 60);
    wp.UnMarkAll();
    EXPECT_FALSE(in.Control().IsMarked());
}

TEST_F(clsWorkplaceTest, DeleteMarkedSparesTheOutputNode) {
    clsFilter& a = Place("ColorBars");
    Place("Blur");
    Link(a, wp.OutputFilter());
    for (auto& f : wp.Filters()) {
        f->SetMarked(true);
    }
    wp.DeleteMarked();
    EXPECT_EQ(wp.FilterIndexList(), "0");
    EXPECT_EQ(wp.Connections().Count(), 0u);
    EXPECT_EQ(wp.OutputFilter().CodeLine(), "");
}

TEST_F(clsWorkplaceTest, PaintGraphDrawsEveryConnection) {
    Link(Place("ColorBars", 0, 0), wp.OutputFilter());
    Link(Place("ColorBars", 100, 0), Place("Blur", 100, 100));
    surface.lines.clear();
    wp.PaintGraph();
    int orange = 0;
    for (const auto& l : surface.lines) {
        orange += l.color == clsConnection::LineColor;
    }
    EXPECT_EQ(orange, 2);
}
