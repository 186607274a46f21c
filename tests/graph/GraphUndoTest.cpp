// Taking edits back and making them again: a long random run of every kind of edit, undone to
// the start and redone to the end, leaves the run script and the saved graph exactly as
// they were; and an output that feeds several inputs keeps doing so through scripts, graph
// files, copies and undo.
#include "base/Errors.h"
#include "base/FileIo.h"
#include "catalogue/clsManDefs.h"
#include "graph/GraphEdits.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace tov;
using namespace tov::test;

namespace {

// Observer that keeps each edit made forward as a record the test can later undo and redo.
// Notifications sent by undo and redo are only counted.
class Log : public IGraphEditObserver {
public:
    void Edited(const GraphEdit& edit) override {
        if (edit.Direction == GraphEdit::Way::Do) {
            edits.push_back(edit);
        } else {
            ++replays;
        }
    }
    std::vector<GraphEdit> edits;
    int replays = 0;
};

// Fixture that makes every change through GraphEdits, which reports each one to `log`. The tests
// can then take the changes back in reverse order.
class GraphUndoTest : public GraphTest {
protected:
    GraphUndoTest() : folder("graphundo") {
        wp.Options().ProgramFolder = folder.Path();
        // Plug-in lines follow the workplace's order of filters: a restored filter must
        // come back where it was for the script to be the same.
        wp.Options().PluginMode = "registry";
        // The observer is added in the constructor body, after every member is built, so the first
        // edit of each test is already logged.
        edits.AddObserver(&log);
    }

    // What the user would see of the graph: the run script, the saved graph file (its save
    // date set aside) and every filter's number, place and values in the workplace's order.
    // Marks are the selection, which no undo takes back.
    std::string Fingerprint() {
        std::string s;
        // Only a graph that feeds the output node has a script and can be saved. An unfed
        // workplace contributes only the lines below.
        clsFilter* r = wp.GetTargetFilter(*wp.OutputFilter().InputList()[0]);
        if (r != nullptr) {
            s += wp.AssembleScript(*r, wp.OutputFilter());
            // Saving is itself no edit. It overwrites the same file on each call.
            wp.Savegraph(wp.OutputFilter(), "Snap", "", "");
            std::string file = ReadFileWhole(folder.File("xml/tovGRF - Snap.xml"));
            // The save date differs from save to save, so it is blanked before the file text is
            // compared.
            s += std::regex_replace(file, std::regex("date=\"[^\"]*\""), "date=\"\"");
        }
        s += "\n" + wp.FilterIndexList() + "\n";
        for (auto& f : wp.Filters()) {
            s += f->Variable + "@" + std::to_string(f->Left()) + "," + std::to_string(f->Top()) +
                 (f->Control().Visible() ? "" : " hidden");
            for (const clsParameter* p : f->ParamList()) {
                s += " " + p->Value;
            }
            s += "; ";
        }
        return s;
    }

    // Returns a copy of the filter pointers. Callers can then delete filters while walking this
    // list instead of the workplace's own.
    std::vector<clsFilter*> All(bool withOutput) {
        std::vector<clsFilter*> out;
        for (auto& f : wp.Filters()) {
            if (withOutput || !f->IsOutput()) {
                out.push_back(f.get());
            }
        }
        return out;
    }

    // One random edit of any kind, through the edits as the windows make them.
    void RandomEdit(std::mt19937& rng) {
        // Uniform whole number from 0 to n-1.
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        static const char* const names[] = {"ColorBars", "AVISource", "Blur",  "Sharpen",
                                            "Layer",     "Three",     "MyFx",  "MyFilter",
                                            "OtherFx",   "Version",   "Titled"};
        std::vector<clsFilter*> filters = All(false);
        // With no filter besides the output node, only a placement is possible. Otherwise one of
        // eleven kinds is drawn, and placing takes two of them.
        switch (filters.empty() ? 0 : pick(11)) {
        case 0:
        case 1:
            edits.Place(StandardCatalogue().Entry(names[pick(11)]), pick(600), pick(400));
            break;
        case 2:
            edits.Delete(*filters[pick(static_cast<int>(filters.size()))]);
            break;
        case 3: {
            wp.UnMarkAll();
            // About one filter in three is marked, the output node included.
            for (clsFilter* f : All(true)) {
                if (pick(3) == 0) {
                    f->SetMarked(true);
                }
            }
            // Deleting several marked filters and their links is one edit.
            edits.DeleteMarked();
            break;
        }
        case 4: {
            // A drag: many small moves, one step.
            GraphEdits::Group drag(edits);
            clsFilter& f = *filters[pick(static_cast<int>(filters.size()))];
            for (int i = 0; i < 5; ++i) {
                // Each move goes by up to 10 either way, measured from where the filter already
                // is.
                edits.Move(f, f.Left() + pick(21) - 10, f.Top() + pick(21) - 10);
            }
            break;
        }
        case 5: {
            wp.UnMarkAll();
            for (clsFilter* f : All(true)) {
                // About half the filters are marked, and the four moves of the drag shift all of
                // them together.
                f->SetMarked(pick(2) == 0);
            }
            GraphEdits::Group drag(edits);
            for (int i = 0; i < 4; ++i) {
                edits.MoveMarked(pick(11) - 5, pick(11) - 5);
            }
            break;
        }
        case 6:
        case 7: {
            std::vector<clsFilter*> all = All(true);
            clsFilter& from = *filters[pick(static_cast<int>(filters.size()))];
            clsFilter& to = *all[pick(static_cast<int>(all.size()))];
            // A filter without inputs, such as a source, can't take a link, so nothing is done.
            if (!to.InputList().empty()) {
                const auto& ins = to.InputList();
                edits.Link(*from.ParentConnector(), *ins[pick(static_cast<int>(ins.size()))]);
            }
            break;
        }
        case 8:
            if (!wp.Connections().Empty()) {
                std::vector<clsConnection*> links;
                for (auto& c : wp.Connections()) {
                    links.push_back(c.get());
                }
                // Connections are copied into a vector so that a random one can be indexed.
                edits.Unlink(*links[pick(static_cast<int>(links.size()))]);
            }
            break;
        case 9: {
            clsFilter& f = *filters[pick(static_cast<int>(filters.size()))];
            for (const clsParameter* p : f.ParamList()) {
                // Only the first parameter that is not a clip gets a value from 0 to 999. A filter
                // whose parameters are all clips is left alone.
                if (p->ParamType != "clip") {
                    edits.SetValue(f, p->ParamName, std::to_string(pick(1000)));
                    break;
                }
            }
            break;
        }
        case 10: {
            if (pick(2) == 0) {
                std::vector<const clsFilter*> some;
                for (clsFilter* f : filters) {
                    if (pick(2) == 0) {
                        some.push_back(f);
                    }
                }
                if (!some.empty()) {
                    // Copies a random subset of the filters as graph text and pastes it at a
                    // random point, as one edit.
                    edits.PlaceText(wp.GraphText(some), pick(500), pick(300));
                }
            } else {
                wp.UnMarkAll();
                filters[pick(static_cast<int>(filters.size()))]->SetMarked(true);
                edits.Organize();
            }
            break;
        }
        default:
            break;
        }
    }

    TempFolder folder;
    GraphEdits edits{wp};
    Log log;
};

TEST_F(GraphUndoTest, UndoingEveryEditOfARandomRunGivesBackTheStartAndRedoTheEnd) {
    // Each seed runs the same steps on its own random run. The workplace is cleared at the end of
    // each round.
    for (unsigned seed : {1u, 2u, 7u, 42u, 1234u, 99991u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A start that is not empty: a few linked filters, one of them feeding two inputs.
        clsFilter& src = *edits.Place(StandardCatalogue().Entry("ColorBars"), 100, 50);
        clsFilter& blur = *edits.Place(StandardCatalogue().Entry("Blur"), 60, 150);
        clsFilter& layer = *edits.Place(StandardCatalogue().Entry("Layer"), 120, 250);
        edits.Link(*src.ParentConnector(), *blur.InputList()[0]);
        edits.Link(*blur.ParentConnector(), *layer.InputList()[0]);
        edits.Link(*src.ParentConnector(), *layer.InputList()[1]);
        edits.Link(*layer.ParentConnector(), *wp.OutputFilter().InputList()[0]);
        // The start-up edits are forgotten, so undoing stops at this state instead of an empty
        // workplace.
        log.edits.clear();

        const std::string before = Fingerprint();
        std::mt19937 rng(seed);
        for (int i = 0; i < 150; ++i) {
            RandomEdit(rng);
        }
        const std::string after = Fingerprint();
        // More than 100 of the 150 random edits must have been logged, so the run exercises the
        // undo code at length.
        ASSERT_GT(log.edits.size(), 100u);

        for (auto e = log.edits.rbegin(); e != log.edits.rend(); ++e) {
            // Undone newest first, because each edit was recorded against the state the earlier
            // ones left.
            edits.Undo(*e);
        }
        EXPECT_EQ(Fingerprint(), before);
        for (GraphEdit& e : log.edits) {
            edits.Redo(e);
        }
        EXPECT_EQ(Fingerprint(), after);
        // Each edit is reported once when undone and once when redone.
        EXPECT_EQ(log.replays, static_cast<int>(2 * log.edits.size())) << "undo and redo are told";

        // The next seed starts from an empty workplace.
        log.edits.clear();
        log.replays = 0;
        for (clsFilter* f : All(false)) {
            // Cleared directly on the workplace, not through `edits`, so the clearing is not
            // logged.
            wp.DeleteFilter(*f);
        }
    }
}

TEST_F(GraphUndoTest, ADeletedGroupComesBackWithItsNumbersLinksAndPlaceInTheOrder) {
    clsFilter& a = *edits.Place(StandardCatalogue().Entry("MyFilter"), 10, 10);
    clsFilter& b = *edits.Place(StandardCatalogue().Entry("MyFx"), 10, 100);
    clsFilter& c = *edits.Place(StandardCatalogue().Entry("Blur"), 10, 200);
    edits.SetValue(b, "n", "9");
    edits.Link(*a.ParentConnector(), *b.InputList()[0]);
    edits.Link(*b.ParentConnector(), *c.InputList()[0]);
    edits.Link(*c.ParentConnector(), *wp.OutputFilter().InputList()[0]);
    const std::string before = Fingerprint();
    a.SetMarked(true);
    b.SetMarked(true);
    // Two filters are deleted together with their links, a–b and b–c. Only c's link to the output
    // node remains.
    ASSERT_EQ(edits.DeleteMarked(), 2);
    GraphEdit group = log.edits.back();
    EXPECT_EQ(wp.Connections().Count(), 1u);
    edits.Undo(group);
    EXPECT_EQ(Fingerprint(), before);
    // The restored filters take back numbers 1 and 2 and their old places in the order.
    EXPECT_EQ(wp.FilterIndexList(), "0 1 2 3");
    EXPECT_TRUE(wp.Filters().Item("V1")->IsMarked() && wp.Filters().Item("V2")->IsMarked())
        << "they come back marked";
}

TEST_F(GraphUndoTest, OneDragIsOneMoveHoweverManyStepsItTook) {
    clsFilter& a = *edits.Place(StandardCatalogue().Entry("Blur"), 100, 100);
    clsFilter& b = *edits.Place(StandardCatalogue().Entry("Blur"), 200, 100);
    a.SetMarked(true);
    b.SetMarked(true);
    log.edits.clear();
    {
        GraphEdits::Group drag(edits);
        for (int i = 0; i < 30; ++i) {
            // Thirty steps of (1,2) are logged as one Move of (30,60). That brings a from
            // (100,100) to (130,160).
            edits.MoveMarked(1, 2);
        }
    }
    ASSERT_EQ(log.edits.size(), 1u);
    EXPECT_EQ(log.edits[0].What, GraphEdit::Kind::Move);
    EXPECT_EQ(log.edits[0].DX, 30);
    EXPECT_EQ(log.edits[0].DY, 60);
    {
        // A drag that ends where it began (the save zone puts the filter back) is no edit.
        GraphEdits::Group drag(edits);
        // a goes away and back to (130,160), so the group's net move is zero and nothing more is
        // logged.
        edits.Move(a, 10, 10);
        edits.Move(a, 130, 160);
    }
    EXPECT_EQ(log.edits.size(), 1u);
    // Undoing the one logged drag moves both marked filters back by (30,60).
    edits.Undo(log.edits[0]);
    EXPECT_EQ(a.Left(), 100);
    EXPECT_EQ(b.Top(), 100);
}

TEST_F(GraphUndoTest, AnOutputFeedingTwoInputsIsWrittenOnceBeforeItsFirstUse) {
    // The source goes both through a Blur and, unblurred, into the Layer over it; in
    // either order of the Layer's inputs its line comes once and first.
    for (bool blurFirst : {true, false}) {
        SCOPED_TRACE(blurFirst ? "blur into the first input" : "blur into the second input");
        // Starts each round from an empty workplace, so the filters are numbered v1, v2 and v3 as
        // the expected lines assume.
        for (clsFilter* f : All(false)) {
            wp.DeleteFilter(*f);
        }
        clsFilter& src = *edits.Place(StandardCatalogue().Entry("AVISource"), 100, 50);
        clsFilter& blur = *edits.Place(StandardCatalogue().Entry("Blur"), 60, 150);
        clsFilter& layer = *edits.Place(StandardCatalogue().Entry("Layer"), 120, 250);
        ASSERT_NE(edits.Link(*src.ParentConnector(), *blur.InputList()[0]), nullptr);
        ASSERT_NE(edits.Link(*blur.ParentConnector(), *layer.InputList()[blurFirst ? 0 : 1]),
                  nullptr);
        ASSERT_NE(edits.Link(*src.ParentConnector(), *layer.InputList()[blurFirst ? 1 : 0]),
                  nullptr);
        ASSERT_NE(edits.Link(*layer.ParentConnector(), *wp.OutputFilter().InputList()[0]), nullptr);
        EXPECT_EQ(src.ParentConnector()->Links().size(), 2u);
        const std::string lines = wp.CollectLines(layer, "");
        const std::string srcLine = "v1 = AVISource( \"C:\\a.avi\")\r\n";
        const std::string blurLine = "v2 = Blur( v1, 1.0)\r\n";
        // The source line comes first and only once, although two inputs use it.
        EXPECT_EQ(lines.find(srcLine), 0u) << lines;
        EXPECT_EQ(lines.find(srcLine, 1), std::string::npos) << lines;
        EXPECT_NE(lines.find(blurLine), std::string::npos) << lines;
        EXPECT_GT(lines.find("v3 = Layer("), lines.find(blurLine)) << lines;

        // Saved and placed again: one element for the source, and both links come back.
        wp.Savegraph(wp.OutputFilter(), "Fan", "", "");
        const std::string file = ReadFileWhole(folder.File("xml/tovGRF - Fan.xml"));
        const std::string element = "<filter objectname=\"AVISource\"";
        // If find and rfind return the same position, the AVISource element occurs exactly once in
        // the file.
        EXPECT_EQ(file.find(element), file.rfind(element)) << "written once";
        clsManDefs defs;
        ASSERT_EQ(defs.LoadUserGraph(folder.File("xml/tovGRF - Fan.xml")), "Fan");
        for (clsFilter* f : All(false)) {
            wp.DeleteFilter(*f);
        }
        edits.Place(*defs.Objects().Item("Fan"), 300, 300);
        ASSERT_EQ(wp.Filters().Count(), 4u);
        // Four links: source to Blur, source to Layer, Blur to Layer, and Layer to the output
        // node.
        ASSERT_EQ(wp.Connections().Count(), 4u);
        clsFilter* placedSrc = nullptr;
        for (auto& f : wp.Filters()) {
            if (f->ObjectName == "AVISource") {
                placedSrc = f.get();
            }
        }
        ASSERT_NE(placedSrc, nullptr);
        EXPECT_EQ(placedSrc->ParentConnector()->Links().size(), 2u);
        clsFilter* top = wp.GetTargetFilter(*wp.OutputFilter().InputList()[0]);
        const std::string again = wp.CollectLines(*top, "");
        // One line for each of the three filters, so the placed source is also written only once.
        EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 3) << again;
    }
}

TEST_F(GraphUndoTest, CopiesKeepTheirInnerLinksAndDropTheOnesToOutside) {
    clsFilter& src = *edits.Place(StandardCatalogue().Entry("ColorBars"), 100, 50);
    clsFilter& blur = *edits.Place(StandardCatalogue().Entry("Blur"), 100, 150);
    clsFilter& sharp = *edits.Place(StandardCatalogue().Entry("Sharpen"), 160, 250);
    edits.Link(*src.ParentConnector(), *blur.InputList()[0]);
    edits.Link(*blur.ParentConnector(), *sharp.InputList()[0]);
    edits.SetValue(sharp, "amount", "0.75");

    // Blur and Sharpen: the link between them is kept, the one from the source is not.
    const std::string text = wp.GraphText({&blur, &sharp});
    log.edits.clear();
    const std::vector<int> placed = edits.PlaceText(text, 400, 400);
    // The copies take the next free numbers, 4 and 5, and placement returns them in copy order.
    ASSERT_EQ(placed, (std::vector<int>{4, 5}));
    clsFilter& blur2 = *wp.Filters().Item("V4");
    clsFilter& sharp2 = *wp.Filters().Item("V5");
    // The link from the source crosses the edge of the copy, so the copied Blur's clip is empty.
    EXPECT_EQ(blur2.Params().Item("clip")->Value, "") << "fed from outside the copy";
    EXPECT_EQ(sharp2.Params().Item("clip")->Value, "v4");
    EXPECT_EQ(sharp2.Params().Item("amount")->Value, "0.75");
    // The two original links plus the one between the copies.
    EXPECT_EQ(wp.Connections().Count(), 3u);
    // The layout is kept, its corner at the drop point.
    EXPECT_EQ(blur2.Left(), 400);
    EXPECT_EQ(blur2.Top(), 400);
    // Blur was at (100,150) and Sharpen at (160,250). With the copy's top-left corner at
    // (400,400), Sharpen keeps its offset of (60,100) and lands at (460,500).
    EXPECT_EQ(sharp2.Left(), 460);
    EXPECT_EQ(sharp2.Top(), 500);
    ASSERT_EQ(log.edits.size(), 1u) << "a paste is one step";
    edits.Undo(log.edits[0]);
    EXPECT_EQ(wp.Filters().Count(), 4u);
    // Undoing the paste removes both copies and their link, leaving the output node, the three
    // originals and their two links.
    EXPECT_EQ(wp.Connections().Count(), 2u);
}

TEST_F(GraphUndoTest, TextThatIsNoGraphPlacesNothing) {
    edits.Place(StandardCatalogue().Entry("Blur"), 0, 0);
    const std::string before = Fingerprint();
    log.edits.clear();
    const std::string good = wp.GraphText({wp.Filters().Item("V1").get()});
    // None of these is a graph that can be placed: nothing, plain text, unrelated markup, a graph
    // element with nothing in it, a second filter naming one parameter twice, and half of a valid
    // copy.
    const std::string texts[] = {
        "",
        "Blur(1.0)",
        "<html><body>hello</body></html>",
        "<Tovalis-graph-file><objects><graph/></objects></Tovalis-graph-file>",
        // A graph whose second filter breaks the format: the first is not left behind.
        "<Tovalis-graph-file><objects><graph instruction=\"Connect()\">"
        "<filter objectname=\"Blur\" variable=\"v1\"><parameters/><codelines/></filter>"
        "<filter objectname=\"Bad\" variable=\"v2\"><parameters><parameter paramname=\"a\"/>"
        "<parameter paramname=\"a\"/></parameters><codelines/></filter>"
        "</graph></objects></Tovalis-graph-file>",
        good.substr(0, good.size() / 2),
    };
    for (const std::string& t : texts) {
        EXPECT_THROW(edits.PlaceText(t, 10, 10), FormatError) << t;
        // Each failure leaves the workplace exactly as before, including a filter read before the
        // failing one.
        EXPECT_EQ(Fingerprint(), before) << t;
    }
    // A refused paste logs no edit.
    EXPECT_TRUE(log.edits.empty());
}

} // namespace
