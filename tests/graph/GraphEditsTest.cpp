// The windows' edits of the graph: what each one changes and what it reports for an undo
// stack.
#include "graph/GraphEdits.h"

#include "base/Errors.h"
#include "catalogue/clsManDefs.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tov;
using namespace tov::test;

namespace {

class Recorder : public IGraphEditObserver {
public:
    // Stores a copy of each reported edit, because the observer receives only a reference to it.
    void Edited(const GraphEdit& edit) override { edits.push_back(edit); }
    std::vector<GraphEdit> edits;
};

// Each test starts from the graph the GraphTest base supplies in wp; the filter numbers the tests
// expect show the output node as filter 0, so the first placed filter is 1.
class GraphEditsTest : public GraphTest {
protected:
    // The observer is set in the constructor body, after recorder and edits both exist, so every
    // edit a test makes, including each Put, reaches the recorder.
    GraphEditsTest() { edits.SetObserver(&recorder); }

    // Places through the edits rather than the graph, so the placement is itself reported; it
    // dereferences the result, which relies on Place returning a filter for a single catalogue
    // entry.
    clsFilter& Put(const std::string& name, int x = 0, int y = 0) {
        return *edits.Place(StandardCatalogue().Entry(name), x, y);
    }
    // at() throws std::out_of_range when k is past the filter's last input.
    clsConnector& In(clsFilter& f, int k = 0) { return *f.InputList().at(k); }
    clsConnector& Out(clsFilter& f) { return *f.ParentConnector(); }
    // An empty record is flagged as a failure here, before the newest edit is read.
    const GraphEdit& Last() {
        EXPECT_FALSE(recorder.edits.empty());
        return recorder.edits.back();
    }
    // The whole graph as text: filters with position and values, then links.
    std::string State() {
        std::string s;
        for (auto& f : wp.Filters()) {
            s += f->Variable + "@" + std::to_string(f->Control().Left()) + "," +
                 std::to_string(f->Control().Top());
            for (const clsParameter* p : f->ParamList()) {
                s += " " + p->ParamName + "=" + p->Value;
            }
            // The mark is part of the snapshot so tests can see which filters MoveMarked and
            // DeleteMarked act on.
            s += f->Control().IsMarked() ? " marked" : "";
            s += ";";
        }
        for (auto& c : wp.Connections()) {
            // Links are written as parent number, child number and input type, so "3>0.Child2"
            // means filter 3 feeds input Child2 of filter 0.
            LinkRecord r = GraphEdits::RecordOf(*c);
            s += std::to_string(r.ParentFilter) + ">" + std::to_string(r.ChildFilter) + "." +
                 r.ChildType + ";";
        }
        return s;
    }

    // Declared before edits so it is built first.
    Recorder recorder;
    GraphEdits edits{wp};
};

// Blur takes number 1, so ColorBars becomes 2; the report carries that number and the position it
// was placed at.
TEST_F(GraphEditsTest, PlaceMakesAVisibleFilterAndReportsItsNumber) {
    Put("Blur");
    clsFilter& f = Put("ColorBars", 40, 70);
    EXPECT_EQ(f.Index(), 2);
    EXPECT_TRUE(f.Control().Visible());
    EXPECT_EQ(f.Control().Left(), 40);
    EXPECT_EQ(f.Control().Top(), 70);
    ASSERT_EQ(recorder.edits.size(), 2u);
    EXPECT_EQ(Last().What, GraphEdit::Kind::Place);
    EXPECT_EQ(Last().Filters, std::vector<int>{2});
    EXPECT_EQ(Last().X, 40);
    EXPECT_EQ(Last().Y, 70);
}

// Filters 1, 2 and 3 exist; deleting 2 frees that number, and the next filter takes 2, not 4.
TEST_F(GraphEditsTest, PlaceReportsTheReusedNumberNotTheLastOne) {
    Put("Blur");
    clsFilter& two = Put("Blur");
    Put("Blur");
    edits.Delete(two);
    Put("Sharpen");
    EXPECT_EQ(Last().Filters, std::vector<int>{2});
}

// Both argument orders run in one fixture, so the second pass works on fresh filters 3 and 4; that
// is why numbers are read from Index() rather than written out.
TEST_F(GraphEditsTest, LinkTakesTheConnectorsInEitherOrderAndSetsTheClipValue) {
    for (bool outputFirst : {true, false}) {
        clsFilter& src = Put("ColorBars");
        clsFilter& blur = Put("Blur");
        clsConnection* c =
            outputFirst ? edits.Link(Out(src), In(blur)) : edits.Link(In(blur), Out(src));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(&c->ParentConnector(), &Out(src));
        // Linking writes the source's variable name into the clip value, and the tooltip then
        // shows the filter's code line.
        EXPECT_EQ(blur.Params().Item("clip")->Value, src.Variable);
        EXPECT_EQ(blur.Control().ToolTipText(), blur.CodeLine());
        EXPECT_EQ(Last().What, GraphEdit::Kind::Link);
        EXPECT_EQ(Last().Link, (LinkRecord{src.Index(), blur.Index(), "Child2"}));
        EXPECT_TRUE(Last().Replaced.empty());
    }
}

// The chain a to b to c is built first; each refused case is then compared with a snapshot of that
// chain.
TEST_F(GraphEditsTest, LinksThatCannotBeAreRefusedWithNothingChanged) {
    clsFilter& a = Put("Blur", 10, 10);
    clsFilter& b = Put("Blur", 10, 100);
    clsFilter& c = Put("Blur", 10, 200);
    ASSERT_NE(edits.Link(Out(a), In(b)), nullptr);
    ASSERT_NE(edits.Link(Out(b), In(c)), nullptr);
    const std::string before = State();
    const std::size_t told = recorder.edits.size();

    struct Case {
        const char* what;
        clsConnector* x;
        clsConnector* y;
    };
    // The output node's first input, paired with a's input for the case of two inputs.
    clsConnector* outIn = wp.OutputFilter().InputList()[0];
    const Case cases[] = {
        {"a cycle of three", &Out(c), &In(a)},
        {"a cycle of two", &Out(b), &In(a)},
        {"a filter with itself", &Out(a), &In(a)},
        {"two outputs", &Out(a), &Out(c)},
        {"two inputs", &In(a), outIn},
    };
    // Each case would close a cycle, join a filter to itself, or join two connectors of the same
    // kind, and must leave the graph exactly as it was.
    for (const Case& k : cases) {
        EXPECT_EQ(edits.Link(*k.x, *k.y), nullptr) << k.what;
        EXPECT_EQ(State(), before) << k.what;
    }
    EXPECT_EQ(recorder.edits.size(), told) << "a refused link reports nothing";
}

// An input holds one link, while an output may feed several filters.
TEST_F(GraphEditsTest, LinkReplacesOnlyTheLinkOnTheInput) {
    clsFilter& s1 = Put("ColorBars");
    clsFilter& s2 = Put("ColorBars");
    clsFilter& blur = Put("Blur");
    clsFilter& sharp = Put("Sharpen");
    edits.Link(Out(s1), In(blur));
    edits.Link(Out(s2), In(sharp));
    // s2 goes into blur's occupied input: s1's feed goes, s2 keeps feeding sharp as well.
    ASSERT_NE(edits.Link(Out(s2), In(blur)), nullptr);
    // The report names the link that was removed, so an undo can put it back.
    EXPECT_EQ(Last().Replaced, (std::vector<LinkRecord>{{s1.Index(), blur.Index(), "Child2"}}));
    EXPECT_EQ(sharp.Params().Item("clip")->Value, s2.Variable);
    EXPECT_EQ(blur.Params().Item("clip")->Value, s2.Variable);
    EXPECT_EQ(wp.Connections().Count(), 2u);
    EXPECT_EQ(Out(s2).Links().size(), 2u);

    // Linking the same pair again replaces the link by itself, reported once.
    ASSERT_NE(edits.Link(Out(s2), In(blur)), nullptr);
    EXPECT_EQ(Last().Replaced, (std::vector<LinkRecord>{{s2.Index(), blur.Index(), "Child2"}}));
    EXPECT_EQ(wp.Connections().Count(), 2u);
}

TEST_F(GraphEditsTest, UnlinkClearsTheClipValueAndReportsTheLink) {
    clsFilter& src = Put("ColorBars");
    clsFilter& blur = Put("Blur");
    clsConnection* c = edits.Link(Out(src), In(blur));
    ASSERT_NE(c, nullptr);
    edits.Unlink(*c);
    EXPECT_EQ(wp.Connections().Count(), 0u);
    // Unlinking empties the clip value, and the tooltip switches to the missing-clip message.
    EXPECT_EQ(blur.Params().Item("clip")->Value, "");
    EXPECT_EQ(blur.Control().ToolTipText(), "Missing clip in Function: Blur");
    EXPECT_EQ(Last().What, GraphEdit::Kind::Unlink);
    EXPECT_EQ(Last().Link, (LinkRecord{src.Index(), blur.Index(), "Child2"}));
}

// Three has three inputs, recorded as Child1 to Child3 and held in values a, b and c; b is left
// unlinked, so its recorded value is empty.
TEST_F(GraphEditsTest, DeleteRecordsTheFilterWithItsValuesAndLinks) {
    clsFilter& s1 = Put("ColorBars");
    clsFilter& s2 = Put("ColorBars");
    clsFilter& layer = Put("Three", 30, 40);
    clsFilter& after = Put("Blur");
    edits.Link(Out(s1), In(layer, 0));
    edits.Link(Out(s2), In(layer, 2));
    edits.Link(Out(layer), In(after));
    // A value changed on a feeding filter, to check that deleting its child leaves it alone.
    edits.SetValue(s1, "width", "320");

    const int n = layer.Index();
    edits.Delete(layer);
    EXPECT_FALSE(wp.Filters().Exists("V" + std::to_string(n)));
    // Deletion also removes the filter's icon from the fixture's icon set.
    EXPECT_EQ(icons.Icon(n), nullptr);
    EXPECT_EQ(wp.Connections().Count(), 0u);
    EXPECT_EQ(after.Params().Item("clip")->Value, "");
    EXPECT_EQ(s1.Params().Item("width")->Value, "320") << "feeding filters keep their values";

    ASSERT_EQ(Last().What, GraphEdit::Kind::Delete);
    ASSERT_EQ(Last().Deleted.size(), 1u);
    const FilterRecord& r = Last().Deleted[0];
    EXPECT_EQ(r.Number, n);
    EXPECT_EQ(r.ObjectName, "Three");
    EXPECT_EQ(r.Left, 30);
    EXPECT_EQ(r.Top, 40);
    // The record keeps values and links as they stood before deletion, which is what an undo needs
    // to rebuild the filter.
    EXPECT_EQ(r.Values, (std::vector<std::pair<std::string, std::string>>{
                            {"a", s1.Variable}, {"b", ""}, {"c", s2.Variable}}));
    EXPECT_EQ(r.Links, (std::vector<LinkRecord>{{s1.Index(), n, "Child1"},
                                                {s2.Index(), n, "Child3"},
                                                {n, after.Index(), "Child2"}}));
}

// Deleting the output node directly throws GraphError; DeleteMarked skips it even when marked,
// deletes only blur and returns 1.
TEST_F(GraphEditsTest, TheOutputNodeIsNeverDeleted) {
    clsFilter& blur = Put("Blur");
    EXPECT_THROW(edits.Delete(wp.OutputFilter()), GraphError);
    wp.OutputFilter().SetMarked(true);
    blur.SetMarked(true);
    EXPECT_EQ(edits.DeleteMarked(), 1);
    EXPECT_EQ(wp.Filters().Count(), 1u);
    EXPECT_EQ(wp.Filters().Item("V0").get(), &wp.OutputFilter());
    EXPECT_EQ(Last().Deleted.size(), 1u);
}

// Chain a to b to c to the output; marking a and b deletes both in a single report.
TEST_F(GraphEditsTest, DeleteMarkedTakesLinkedNeighboursTogether) {
    clsFilter& a = Put("ColorBars");
    clsFilter& b = Put("Blur");
    clsFilter& c = Put("Blur");
    edits.Link(Out(a), In(b));
    edits.Link(Out(b), In(c));
    edits.Link(Out(c), *wp.OutputFilter().InputList()[0]);
    a.SetMarked(true);
    b.SetMarked(true);
    recorder.edits.clear();
    EXPECT_EQ(edits.DeleteMarked(), 2);
    // Only root and filter 3 remain: c's clip is emptied because b is gone, and c's link into the
    // output (3>0) is kept.
    EXPECT_EQ(State(), "root@0,0;v3@0,0 clip= amount=1.0;3>0.Child2;");
    ASSERT_EQ(recorder.edits.size(), 1u) << "one edit for the whole group";
    ASSERT_EQ(Last().Deleted.size(), 2u);
    // The link between the two is recorded on both sides, as it stood before either went.
    EXPECT_EQ(Last().Deleted[0].Links, (std::vector<LinkRecord>{{1, 2, "Child2"}}));
    EXPECT_EQ(Last().Deleted[1].Links,
              (std::vector<LinkRecord>{{1, 2, "Child2"}, {2, 3, "Child2"}}));

    recorder.edits.clear();
    // With no marks left, the call returns 0 and reports nothing.
    EXPECT_EQ(edits.DeleteMarked(), 0);
    EXPECT_TRUE(recorder.edits.empty()) << "nothing marked, nothing reported";
}

TEST_F(GraphEditsTest, MovesReportTheDisplacement) {
    clsFilter& a = Put("Blur", 100, 100);
    clsFilter& b = Put("Blur", 200, 50);
    Put("Blur", 300, 300);
    // From 100,100 to 90,130 gives a displacement of -10,30.
    edits.Move(a, 90, 130);
    EXPECT_EQ(a.Control().Left(), 90);
    EXPECT_EQ(a.Control().Top(), 130);
    EXPECT_EQ(Last().What, GraphEdit::Kind::Move);
    EXPECT_EQ(Last().Filters, std::vector<int>{a.Index()});
    EXPECT_EQ(Last().DX, -10);
    EXPECT_EQ(Last().DY, 30);

    a.SetMarked(true);
    b.SetMarked(true);
    wp.OutputFilter().SetMarked(true);
    // Every marked filter shifts by 5,-7, the output node too, from 0,0 to 5,-7; unmarked filter 3
    // stays at 300,300, and the report lists the moved filters by number.
    edits.MoveMarked(5, -7);
    EXPECT_EQ(State(), "root@5,-7 marked;v1@95,123 clip= amount=1.0 marked;"
                       "v2@205,43 clip= amount=1.0 marked;v3@300,300 clip= amount=1.0;");
    EXPECT_EQ(Last().Filters, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Last().DX, 5);
    EXPECT_EQ(Last().DY, -7);

    const std::size_t told = recorder.edits.size();
    // a is already at 95,123, so both this call and MoveMarked(0,0) move nothing.
    edits.Move(a, 95, 123);
    edits.MoveMarked(0, 0);
    EXPECT_EQ(recorder.edits.size(), told) << "a move that moves nothing reports nothing";
}

TEST_F(GraphEditsTest, SetValueUpdatesTheToolTipAndRefusesUnknownNames) {
    clsFilter& blur = Put("Blur");
    // The name matches without regard to case, and the report uses the stored name "amount"
    // together with the old value "1.0".
    edits.SetValue(blur, "AMOUNT", "2.5");
    EXPECT_EQ(blur.Params().Item("amount")->Value, "2.5");
    EXPECT_EQ(blur.Control().ToolTipText(), blur.CodeLine());
    EXPECT_EQ(Last().What, GraphEdit::Kind::SetValue);
    EXPECT_EQ(Last().Parameter, "amount");
    EXPECT_EQ(Last().OldValue, "1.0");
    EXPECT_EQ(Last().NewValue, "2.5");

    const std::string before = State();
    const std::size_t told = recorder.edits.size();
    // An unknown name throws, and setting a value to what it already holds reports nothing; the
    // snapshot shows neither call changes the graph.
    EXPECT_THROW(edits.SetValue(blur, "radius", "3"), GraphError);
    edits.SetValue(blur, "amount", "2.5");
    EXPECT_EQ(State(), before);
    EXPECT_EQ(recorder.edits.size(), told);
}

TEST_F(GraphEditsTest, OrganizeReportsEveryFilterItMoved) {
    clsFilter& src = Put("ColorBars", 500, 500);
    clsFilter& blur = Put("Blur", 100, 300);
    clsFilter& loose = Put("Blur", 700, 20);
    edits.Link(Out(src), In(blur));
    blur.SetMarked(true);
    recorder.edits.clear();
    // With blur marked and fed by src, only src is expected to move; the loose filter stays at
    // 700,20, and the report's displacement is its new position minus 500,500.
    edits.Organize();
    ASSERT_EQ(recorder.edits.size(), 1u) << "only the feeding filter moves";
    EXPECT_EQ(Last().Filters, std::vector<int>{src.Index()});
    EXPECT_EQ(Last().DX, src.Control().Left() - 500);
    EXPECT_EQ(Last().DY, src.Control().Top() - 500);
    EXPECT_EQ(loose.Control().Left(), 700);
}

TEST_F(GraphEditsTest, PlacingASavedGraphReportsEveryFilterItMade) {
    TempFolder folder("graphedits");
    wp.Options().ProgramFolder = folder.Path();
    clsFilter& src = Put("ColorBars");
    clsFilter& blur = Put("Blur");
    edits.Link(Out(src), In(blur));
    // Saves the linked pair under the name Savegraph returns; the loaded file name is built from
    // that name.
    const std::string name = wp.Savegraph(blur, "Pair", "User01", "two");
    clsManDefs defs;
    ASSERT_EQ(defs.LoadUserGraph(folder.File("xml/tovGRF - " + name + ".xml")), name);

    recorder.edits.clear();
    // A saved graph gives Place no single filter to return, so the result is null; its filters
    // take the next free numbers, 3 and 4, in one report, and the new copy's link joins the
    // existing one for a count of 2.
    EXPECT_EQ(edits.Place(*defs.Objects().Item(name), 200, 200), nullptr);
    ASSERT_EQ(recorder.edits.size(), 1u);
    EXPECT_EQ(Last().Filters, (std::vector<int>{3, 4}));
    EXPECT_EQ(wp.Connections().Count(), 2u);
}

} // namespace
