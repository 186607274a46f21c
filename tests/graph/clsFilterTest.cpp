#include "base/Errors.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace tov;
using namespace tov::test;

using clsFilterTest = GraphTest;

TEST_F(clsFilterTest, SourceLineQuotesItsFileName) {
    clsFilter& src = Place("AVISource");
    EXPECT_EQ(src.CodeLine(), "v1 = AVISource( \"C:\\a.avi\")");
    EXPECT_EQ(src.Variable, "v1") << "the definition's variable attribute never wins";
    EXPECT_EQ(src.Control().ToolTipText(), src.CodeLine());
}

TEST_F(clsFilterTest, TwoInputLineListsInputsThenValues) {
    Place("Version");
    clsFilter& a = Place("AVISource");
    clsFilter& b = Place("AVISource");
    clsFilter& layer = Place("Layer");
    Link(a, layer, "Child1");
    Link(b, layer, "Child3");
    EXPECT_EQ(layer.CodeLine(), "v4 = Layer( v2, v3, \"add\", 255)");
}

TEST_F(clsFilterTest, LineWithoutArgumentsAndFirstMissingValue) {
    EXPECT_EQ(Place("Version").CodeLine(), "v1 = Version()");
    clsFilter& blur = Place("Blur");
    EXPECT_EQ(blur.Control().ToolTipText(), "Missing clip in Function: Blur");
    clsFilter& titled = Place("Titled");
    Link(Place("ColorBars"), titled);
    EXPECT_EQ(titled.CodeLine(), "Missing text in Function: Titled");
}

TEST_F(clsFilterTest, ConnectorsAndMasksFollowTheNumberOfInputs) {
    struct Case {
        const char* name;
        std::vector<std::string> connectors;
        const char* mask;
    } cases[] = {
        {"ColorBars", {}, "Mask01"},
        {"Blur", {"Child2"}, "Mask11"},
        {"Layer", {"Child1", "Child3"}, "Mask21"},
        {"Three", {"Child1", "Child2", "Child3"}, "Mask31"},
    };
    for (const auto& c : cases) {
        clsFilter& f = Place(c.name);
        std::vector<std::string> types;
        for (clsConnector* in : f.InputList()) {
            types.push_back(in->ConnectType());
            EXPECT_EQ(&in->Filter(), &f);
        }
        EXPECT_EQ(types, c.connectors) << c.name;
        EXPECT_EQ(icons.Icon(f.Index())->MaskKey(), c.mask) << c.name;
        EXPECT_EQ(icons.Icon(f.Index())->PictureKey(), "Effects");
        ASSERT_NE(f.ParentConnector(), nullptr);
        EXPECT_EQ(f.ParentConnector()->ConnectType(), "Parent");
    }
    // Optional inputs carry their flag onto the connector.
    clsFilter& three = Place("Three");
    EXPECT_FALSE(three.ChildConnectors().Item("Child1")->IsOptional());
    EXPECT_TRUE(three.ChildConnectors().Item("Child2")->IsOptional());
}

TEST_F(clsFilterTest, UserFunctionCarriesItsDefinition) {
    clsFilter& fx = Place("MyFx");
    EXPECT_EQ(fx.FunctionText, "# demo\r\nFunction MyFx(clip c, int n)\r\n{c.Blur(1.0)\r\n}");
    EXPECT_EQ(fx.ObjectType, "userfunction");
    EXPECT_TRUE(Place("Blur").FunctionText.empty());
}

TEST_F(clsFilterTest, SingleQuotesInBodyBecomeDoubleQuotes) {
    Catalogue cat("<d>" +
                  FilterXml("Say", "clip c  False", "", "userfunction",
                            "c.Subtitle('hi')\n  return c", "says") +
                  "</d>");
    clsFilter* f = wp.NewObject(cat.Entry("Say"), 0, 0);
    EXPECT_EQ(f->FunctionText,
              "# says\r\nFunction Say(clip c)\r\n{c.Subtitle(\"hi\")\r\n  return c\r\n}");
}

TEST_F(clsFilterTest, MoreThanThreeClipInputsIsRefusedCleanly) {
    std::size_t iconsBefore = icons.Count();
    try {
        Place("Four");
        FAIL() << "a four-input filter was made";
    } catch (const GraphError& e) {
        EXPECT_NE(std::string(e.what()).find("Four"), std::string::npos) << e.what();
    }
    EXPECT_EQ(icons.Count(), iconsBefore) << "the icon of the refused filter stays behind";
    EXPECT_EQ(wp.FilterIndexList(), "0");
    EXPECT_EQ(Place("Blur").Index(), 1) << "the refused filter used up a number";
}

TEST_F(clsFilterTest, DuplicateParameterNamesAreAClearError) {
    Catalogue cat("<d>" + FilterXml("Twice", "int a 1 False;int A 2 False") + "</d>");
    EXPECT_THROW(wp.NewObject(cat.Entry("Twice"), 0, 0), FormatError);
    EXPECT_EQ(wp.Filters().Count(), 1u);
}

TEST(clsConnector, HotSpotsAndHits) {
    HeadlessIconArray icons;
    clsWorkplace wp(icons, nullptr);
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    clsFilter& f = *wp.NewObject(StandardCatalogue().Entry("Three"), 100, 200);
    clsConnector& out = *f.ParentConnector();
    EXPECT_EQ(out.HotSpotX(), 132);
    EXPECT_EQ(out.HotSpotY(), 260);
    EXPECT_TRUE(out.CanConnect(125, 257));
    EXPECT_TRUE(out.CanConnect(139, 263));
    for (auto [x, y] : {std::pair{124, 260}, {140, 260}, {132, 256}, {132, 264}}) {
        EXPECT_FALSE(out.CanConnect(x, y)) << x << "," << y;
    }
    EXPECT_EQ(f.ChildConnectors().Item("Child1")->HotSpotX(), 118);
    EXPECT_EQ(f.ChildConnectors().Item("Child2")->HotSpotX(), 132);
    EXPECT_EQ(f.ChildConnectors().Item("Child3")->HotSpotX(), 148);
    EXPECT_EQ(f.ChildConnectors().Item("Child3")->HotSpotY(), 204);
    f.Move(0, 0);
    EXPECT_EQ(out.HotSpotX(), 32) << "hot spots follow the icon";
    EXPECT_EQ(f.ChildConnectors().Item("Child2")->MarkColor(), MakeRgb(255, 255, 0));
    EXPECT_EQ(f.ChildConnectors().Item("Child1")->MarkColor(), MakeRgb(255, 0, 0));
    EXPECT_EQ(wp.OutputFilter().InputList().front()->MarkColor(), MakeRgb(255, 0, 0));
}

TEST_F(clsFilterTest, PaintDrawsTheLineWhereTheFiltersStandAndErasesNothing) {
    clsFilter& a = Place("ColorBars", 100, 100);
    clsFilter& b = Place("Blur", 100, 300);
    clsConnection* c = Link(a, b);
    ASSERT_NE(c, nullptr);
    surface.lines.clear();
    c->Paint(true);
    b.Move(200, 300);
    c->Paint(true);
    // The canvas is filled afresh before every paint: no line is drawn in the background.
    ASSERT_EQ(surface.lines.size(), 2u);
    EXPECT_EQ(surface.lines[0].color, clsConnection::LineColor);
    EXPECT_EQ(surface.lines[0].x1, 132);
    EXPECT_EQ(surface.lines[0].y1, 160);
    EXPECT_EQ(surface.lines[0].x2, 132);
    EXPECT_EQ(surface.lines[0].y2, 304);
    EXPECT_EQ(surface.lines[1].color, clsConnection::LineColor);
    EXPECT_EQ(surface.lines[1].x2, 232) << "the line follows the moved filter";
    EXPECT_EQ(c->DrawnLine(), (std::array<int, 4>{132, 160, 232, 304}));
    surface.lines.clear();
    c->Paint(false);
    EXPECT_TRUE(surface.lines.empty());
}
