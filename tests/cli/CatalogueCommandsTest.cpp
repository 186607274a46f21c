// tovalis-cli's catalogue, script and convert commands, run as the built binary on small
// program folders made per test.
#include "base/FileIo.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace tov;
using namespace tov::test;

namespace {

namespace fs = std::filesystem;

// The result of one CLI run. status is the exit code, or 128 plus the signal number when the
// process was killed; out and err are the captured streams.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    // Splits err at each newline, and a trailing newline adds no empty line. Tracing "a\nb\n": "a"
    // is pushed with start set to 2, then "b" with start set to 4, and since 4 equals the size
    // nothing more is added; "a\nb" also gives two lines through the final push.
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t at = err.find('\n'); at != std::string::npos; at = err.find('\n', start)) {
            lines.push_back(err.substr(start, at - start));
            start = at + 1;
        }
        if (start < err.size()) {
            lines.push_back(err.substr(start));
        }
        return lines;
    }
};

// Quotes s for the POSIX shell, writing each embedded single quote as '\'' (close, escaped quote,
// reopen), so Bob's becomes 'Bob'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Builds a prog folder inside a fresh TempFolder, with xml/tov - Functions.xml defining ColorBars,
// Blur and Layer. Catalogue and script runs load that file unless a test replaces or removes it.
class CliTest : public ::testing::Test {
protected:
    CliTest() : folder("cli"), dir(folder.File("prog")) {
        Write("xml/tov - Functions.xml",
              "<?xml version=\"1.0\"?><filters>" +
                  FilterXml("ColorBars", "int width 640 True;int height 480 True") +
                  FilterXml("Blur", "clip clip  False;float amount 1.0 False") +
                  FilterXml("Layer", "clip base  False;clip overlay  False;string op add False") +
                  "</filters>");
    }

    // Creates any missing parent folders, so names such as xml/… or elsewhere/… work, then writes
    // atomically and returns the full path.
    std::string Write(const std::string& name, const std::string& text) {
        fs::path p = fs::path(dir) / name;
        fs::create_directories(p.parent_path());
        WriteFileAtomic(p.string(), text);
        return p.string();
    }

    // Runs the built binary through the shell with stdin taken from /dev/null and both streams
    // redirected to files, then reads those files back. Every argument is quoted, so paths with
    // spaces stay single arguments. Each run overwrites the same two files.
    Outcome Run(const std::vector<std::string>& args) {
        std::string out = folder.File("stdout"), err = folder.File("stderr");
        std::string command = Quote(TOVALIS_CLI_PATH);
        for (const std::string& a : args) {
            command += " " + Quote(a);
        }
        command += " </dev/null >" + Quote(out) + " 2>" + Quote(err);
        int raw = std::system(command.c_str());
        Outcome o;
        // std::system returns a wait status. A normal exit yields its code, and a signal yields
        // 128 plus the signal number, the shell's convention.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        o.out = ReadFileWhole(out);
        o.err = ReadFileWhole(err);
        return o;
    }
    // Prepends --dir and this test's program folder, so every run works on the folder built in the
    // constructor.
    Outcome RunIn(std::vector<std::string> args) {
        args.insert(args.begin(), {"--dir", dir});
        return Run(args);
    }

    // Pairs every path under the folder with its modification time count, so comparing two
    // snapshots catches any file added, removed or rewritten.
    std::set<std::string> Listing() {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            names.insert(e.path().string() + " " +
                         std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()));
        }
        return names;
    }

    // A one-line failure that names the file.
    static void ExpectBadInput(const Outcome& o, const std::string& file) {
        // Status 2 marks bad input, as opposed to 1 for usage errors. The failure must be a single
        // stderr line, with nothing on stdout.
        EXPECT_EQ(o.status, 2) << o.err;
        ASSERT_EQ(o.ErrLines().size(), 1u) << o.err;
        EXPECT_NE(o.err.find(file), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }

    TempFolder folder;
    std::string dir;
};

// The name, instruction and filters are spliced into the markup as given, so the multi-line-name
// test can only write its own file by hand.
std::string Graph(const std::string& name, const std::string& instruction,
                  const std::string& filters) {
    return "<?xml version=\"1.0\"?><Tovalis-graph-file date=\"x\"><objects><graph objectname=\"" +
           name + "\" picture=\"\" description=\"\" instruction=\"" + instruction + "\">" +
           filters + "</graph></objects></Tovalis-graph-file>";
}

// Builds a filter element with FilterXml and replaces its 13-character variable="zz" attribute
// with the given variable.
std::string Element(const std::string& name, const std::string& variable,
                    const std::string& params) {
    std::string x = FilterXml(name, params);
    return x.replace(x.find("variable=\"zz\""), 13, "variable=\"" + variable + "\"");
}

std::string UserFunction(const std::string& name) {
    return "<?xml version=\"1.0\"?><Tovalis-userfunctions-file date=\"x\"><objects>" +
           FilterXml(name, "clip c  0", "", "userfunction", "return c") +
           "</objects></Tovalis-userfunctions-file>";
}

// Blur (v2) takes clip v1, which is the ColorBars element. The expected script shows the output
// renumbers them: ColorBars becomes v2 and Blur becomes v1.
const std::string Chain = Element("Blur", "v2", "clip clip v1 False;float amount 2.0 False") +
                          Element("ColorBars", "v1", "int width 320 True;int height 240 True");

// The fixed header the generator writes, with CR LF line ends. The code and the result variable
// follow, the variable on a last line with no line end.
std::string Script(const std::string& code, const std::string& result) {
    return "### Tovalis Workbench          #\r\n"
           "### generated AviSynth Script  #\r\n"
           "### (change at your own risk)  #\r\n"
           "\r\n"
           "### Plugin Section             #\r\n"
           "### Functions Section          #\r\n"
           "### Code Section               #\r\n" +
           code + "\r\n" + result;
}

} // namespace

// Expected order is the definitions' filters in file order, then user functions and graphs by file
// name. broken.xml fails to parse, tovUF - Blur.xml is only a warning, and other.xml draws no
// message; the stderr lines also come in file-name order.
TEST_F(CliTest, CatalogueListsDefinitionsThenUserFunctionsThenGraphsByFileName) {
    Write("xml/tovUF - B.xml", UserFunction("Bfx"));
    Write("xml/tovUF - A.xml", UserFunction("Afx"));
    Write("xml/tovGRF - G.xml", Graph("G", "Connect()", Chain));
    Write("xml/tovUF - broken.xml", "<not xml");
    Write("xml/tovUF - Blur.xml", UserFunction("Blur"));
    Write("xml/other.xml", UserFunction("Other"));
    Outcome o = RunIn({"catalogue"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "filter\tColorBars\tTest\n"
                     "filter\tBlur\tTest\n"
                     "filter\tLayer\tTest\n"
                     "userfunction\tAfx\t\n"
                     "userfunction\tBfx\t\n"
                     "graph\tG\t\n");
    // The two files that fail are reported and passed over.
    std::vector<std::string> lines = o.ErrLines();
    ASSERT_EQ(lines.size(), 2u) << o.err;
    EXPECT_NE(lines[0].find("tovUF - Blur.xml"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("warning"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("tovUF - broken.xml"), std::string::npos) << lines[1];
}

// The Definitions key under [App] in Tovalis.ini names a different definitions file inside xml/.
TEST_F(CliTest, TheSettingsNameTheDefinitions) {
    Write("xml/mine.xml", "<f>" + FilterXml("Only", "") + "</f>");
    Write("Tovalis.ini", "[App]\r\nDefinitions=mine.xml\r\n");
    Outcome o = RunIn({"catalogue"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "filter\tOnly\tTest\n");
}

// The graph file lies outside xml/, and a graph of the same name inside xml/ must not clash with
// it. The two Listing snapshots show the run writes nothing.
TEST_F(CliTest, ScriptOfAGraphEndingInTheOutputNode) {
    std::string file = Write("elsewhere/tovGRF - G.xml", Graph("G", "Connect('root')", Chain));
    Write("xml/tovGRF - G.xml", Graph("G", "Connect()", Chain)); // same name, no clash
    std::set<std::string> before = Listing();
    Outcome o = RunIn({"script", file});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, Script("v2 = ColorBars( 320, 240)\r\nv1 = Blur( v2, 2.0)\r\n", "v1"));
    EXPECT_EQ(Listing(), before) << "script writes nothing into the folder";
}

// The second graph's Blur takes clip v9, which no element defines, so the graph is incomplete. The
// CLI still exits 0 and prints a script whose code is the complaint.
TEST_F(CliTest, ScriptOfAGraphEndingInAFilterIsItsPreview) {
    std::string file = Write("g.xml", Graph("G", "Connect()", Chain));
    Outcome o = RunIn({"script", file});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, Script("v2 = ColorBars( 320, 240)\r\nv1 = Blur( v2, 2.0)\r\n", "v1"));
    // An open input shows as the script's own complaint, not as a failure of the tool.
    file =
        Write("open.xml", Graph("O", "Connect()",
                                Element("Blur", "v2", "clip clip v9 False;float amount 1 False")));
    o = RunIn({"script", file});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, Script("Graph not complete,\r\nBlur (v1) has missing child(s)", "v1"));
}

// Runs against the repository's data folder and sample graph, so any change to that sample changes
// this expected script.
TEST_F(CliTest, TheSampleGraphPrintsItsScript) {
    Outcome o = Run({"--dir", std::string(TOVALIS_SOURCE_DIR) + "/data", "script",
                     std::string(TOVALIS_SOURCE_DIR) + "/data/samples/tovGRF - Sample.xml"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, Script("v3 = ColorBars( 640, 480, \"YV12\")\r\n"
                            "v2 = BicubicResize( v3, 320, 240, 0.33, 0.33)\r\n"
                            "v1 = Tweak( v2, 20.0, 1.3, 0.0, 1.0)\r\n",
                            "v1"));
}

// The explicit length 14 keeps the string's NUL bytes. Every input here, from a folder or an empty
// graph to a bad flag, duplicated elements or a name holding a newline, must give status 2 and one
// stderr line naming the file.
TEST_F(CliTest, BadGraphFilesAreOneLineNamingTheFile) {
    std::string garbage = Write("garbage.xml", std::string("\x89PNG\r\n\x1a\n\0\0\xff<<&", 14));
    ExpectBadInput(RunIn({"script", garbage}), garbage);
    ExpectBadInput(RunIn({"script", folder.File("missing.xml")}), "missing.xml");
    ExpectBadInput(RunIn({"script", folder.Path()}), folder.Path());
    std::string noGraph = Write("nograph.xml", "<r><objects/></r>");
    ExpectBadInput(RunIn({"script", noGraph}), noGraph);
    std::string empty = Write("empty.xml", Graph("E", "Connect('root')", ""));
    ExpectBadInput(RunIn({"script", empty}), empty);
    std::string badFlag =
        Write("flag.xml", Graph("F", "Connect()",
                                Element("Blur", "v1", "clip clip  maybe;float amount 1 False")));
    ExpectBadInput(RunIn({"script", badFlag}), badFlag);
    std::string twice = Write("twice.xml", Graph("T", "Connect()", Chain + Chain));
    ExpectBadInput(RunIn({"script", twice}), twice);
    std::string multiLine =
        Write("lines.xml", "<r><objects><graph objectname=\"a\nb\"/></objects></r>");
    ExpectBadInput(RunIn({"script", multiLine}), multiLine);
}

// A missing definitions file, one whose filter lacks required parts, and a --dir that does not
// exist each count as bad input naming the file or folder.
TEST_F(CliTest, AFolderWithoutDefinitionsIsBadInput) {
    fs::remove(fs::path(dir) / "xml/tov - Functions.xml");
    Outcome o = RunIn({"catalogue"});
    ExpectBadInput(o, "tov - Functions.xml");
    Write("xml/tov - Functions.xml", "<filters><filter objectname=\"x\"/></filters>");
    ExpectBadInput(RunIn({"catalogue"}), "tov - Functions.xml");
    ExpectBadInput(Run({"--dir", folder.File("nowhere"), "catalogue"}), "nowhere");
}

// convert writes xml/tovUF - <name>.xml, prints that path and makes the function appear in the
// catalogue. Options are accepted both as "--name X" and "--name=X", in any order.
TEST_F(CliTest, ConvertWritesTheUserFunctionFile) {
    std::string text = Write("soft.tovuf", "# soften\r\nfunction Soft(clip c, int n) {\r\nreturn "
                                           "c.Blur(1.0)\r\n}\r\n");
    Outcome o = RunIn({"convert", text, "--name", "Softer", "--picture", "Effects"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string path = dir + "/xml/tovUF - Softer.xml";
    EXPECT_EQ(o.out, path + "\n");
    EXPECT_TRUE(fs::exists(path));
    o = RunIn({"catalogue"});
    EXPECT_NE(o.out.find("userfunction\tSofter\t\n"), std::string::npos) << o.out;

    // Converting again under the same name replaces the file.
    std::string other = Write("other.tovuf", "function X(clip c) {\r\nreturn c\r\n}");
    o = RunIn({"convert", other, "--picture=Tool", "--name=Softer"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(ReadFileWhole(path).find("picture=\"Tool\""), std::string::npos);
}

// Names holding path parts, the empty name, a filter name in other letter case (blur) and a
// graph's name (Graphy) are all refused with status 2. A text with no function and a missing file
// are bad input, and the final Listing shows nothing was written.
TEST_F(CliTest, ConvertRefusesBadAndTakenNamesWritingNothing) {
    std::string text = Write("soft.tovuf", "function Soft(clip c) {\r\nreturn c\r\n}");
    Write("xml/tovGRF - G.xml", Graph("Graphy", "Connect()", Chain));
    std::set<std::string> before = Listing();
    for (const char* name : {"../Evil", "a/b", "..", "", "blur", "Graphy"}) {
        Outcome o = RunIn({"convert", text, "--name", name, "--picture", "P"});
        EXPECT_EQ(o.status, 2) << name;
        EXPECT_EQ(o.ErrLines().size(), 1u) << o.err;
        EXPECT_EQ(o.out, "");
    }
    std::string none = folder.File("none.tovuf");
    WriteFileAtomic(none, "just words");
    ExpectBadInput(RunIn({"convert", none, "--name", "N", "--picture", "P"}), none);
    ExpectBadInput(RunIn({"convert", folder.File("gone.tovuf"), "--name", "N", "--picture", "P"}),
                   "gone.tovuf");
    EXPECT_FALSE(fs::exists(folder.File("Evil.xml")));
    EXPECT_FALSE(fs::exists(folder.File("tovUF - Evil.xml")));
    EXPECT_EQ(Listing(), before);
}

// Each list is malformed: no command, an unknown command or option, a missing option value, the
// wrong count of positional arguments, or convert lacking its file, name or picture. All of them
// exit 1 with the usage on stderr, whereas --help prints the usage on stdout and exits 0.
TEST_F(CliTest, UsageErrorsGiveStatusOneAndTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nonsense"},
        {"--verbose", "catalogue"},
        {"--backend", "vapour", "catalogue"},
        {"--dir"},
        {"script"},
        {"script", "a.xml", "b.xml"},
        {"catalogue", "extra"},
        {"convert", "f.tovuf", "--name", "N"},
        {"convert", "f.tovuf", "--picture", "P"},
        {"convert", "--name", "N", "--picture", "P"},
    };
    for (const auto& args : cases) {
        Outcome o = Run(args);
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        EXPECT_EQ(o.status, 1) << shown << o.err;
        EXPECT_NE(o.err.find("usage: tovalis-cli"), std::string::npos) << shown;
        EXPECT_EQ(o.out, "") << shown;
    }
    Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tovalis-cli"), std::string::npos);
}
