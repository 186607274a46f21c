// Rules of the shipped filter-definitions file, read with pugixml alone: the loader and the
// filter builder take the file on trust (children by position, attributes by name, values
// written positionally into the script), so a slip in the data shows up only at run time.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Built from TOVALIS_SOURCE_DIR, so the file checked is the one under data/xml in the source tree.
const std::string kDefinitionsPath =
    std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml";

// These are all the attributes a filter element may carry, and any other attribute name is
// reported.
const std::vector<std::string> kFilterAttributes = {
    "objectname", "description",       "picture",  "helpfile", "plugin",
    "category",   "plugindescription", "functype", "variable", "colorspaces"};
// The loader reads these on every element and fails without them.
const std::vector<std::string> kRequiredAttributes = {"objectname", "description", "picture",
                                                      "helpfile", "plugin"};
// Parameter attributes in the exact order each parameter must list them. The order is compared as
// well as the names.
const std::vector<std::string> kParameterAttributes = {"paramname",  "paramtype", "value",
                                                       "isoptional", "max",       "min",
                                                       "paramlist",  "paramstep", "description"};
// The six accepted paramtype values.
const std::set<std::string> kParamTypes = {"clip", "int", "float", "bool", "string", "color"};

// Builds the accepted picture keys: 24 named keys, User01 to User24 and Red01 to Red11, making 24
// + 24 + 11 = 59. The set compares with case, so "Colorbars" and "ColorBars" are two keys.
std::set<std::string> FaceKeys() {
    std::set<std::string> keys = {
        "Effects",   "Colorbars", "Color",     "Special", "Audio",     "Info",
        "Interlace", "Layer",     "Mask",      "Output",  "Resize",    "Restoration",
        "AVISource", "AvsSource", "WavSource", "Tool",    "GreyScale", "AssumeFields",
        "ColorBars", "BlurSharp", "Amplify",   "Loop",    "Compare",   "Black"};
    // Numbers below 10 get a leading zero: i = 7 gives "User07" and i = 12 gives "User12".
    for (int i = 1; i <= 24; ++i)
        keys.insert((i < 10 ? "User0" : "User") + std::to_string(i));
    for (int i = 1; i <= 11; ++i)
        keys.insert((i < 10 ? "Red0" : "Red") + std::to_string(i));
    return keys;
}

// Lower-cases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Splits on any whitespace, which is how paramlist choices are read here.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// True only when the whole text parses. Empty text is rejected first, because the parsers would
// leave end on the terminator and accept it. Then end must land on the terminator, so "1x", or
// "1.5" read as an integer, fails. Leading whitespace is skipped by both strtol and strtod.
bool IsNumber(const std::string& text, bool integer) {
    if (text.empty())
        return false;
    char* end = nullptr;
    if (integer)
        std::strtol(text.c_str(), &end, 10);
    else
        std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// Accepts "$" followed by exactly six upper-case hex digits, such as "$FF8000". "$ff8000" and
// "$FFF" fail.
bool IsColourText(const std::string& text) {
    return text.size() == 7 && text[0] == '$' &&
           std::all_of(text.begin() + 1, text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) &&
                      !std::islower(static_cast<unsigned char>(c));
           });
}

// Loads the definitions once for the whole suite and keeps every filter element in document order.
// All tests share the static document and node list, and the nodes point into doc_.
class DefinitionsFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created here and deleted in TearDownTestSuite, and the nodes in filters_ are valid only
        // while it exists.
        doc_ = new pugi::xml_document;
        // Comments and processing instructions are kept so that a stray one between the two
        // children of a filter is seen: it would shift the positions the loader relies on.
        result_ = doc_->load_file(kDefinitionsPath.c_str(),
                                  pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
        // "//filter" matches filter elements at any depth, in document order.
        for (const pugi::xpath_node& x : doc_->select_nodes("//filter"))
            filters_.push_back(x.node());
    }
    static void TearDownTestSuite() {
        // filters_ is emptied before doc_ is deleted, so no stored node outlives its document.
        filters_.clear();
        delete doc_;
        doc_ = nullptr;
    }

    // Gives an empty string when objectname is missing, because pugixml's value() returns "" for
    // an absent attribute.
    static std::string Name(pugi::xml_node filter) {
        return filter.attribute("objectname").value();
    }
    // Collects every child node of parameters, not only elements, so a comment there becomes an
    // entry with no attributes.
    static std::vector<pugi::xml_node> Params(pugi::xml_node filter) {
        std::vector<pugi::xml_node> params;
        for (pugi::xml_node p : filter.child("parameters").children())
            params.push_back(p);
        return params;
    }
    // Returns the first filter whose name matches exactly, with case. When none matches it returns
    // an empty node, which tests false.
    static pugi::xml_node Find(const std::string& name) {
        for (pugi::xml_node f : filters_)
            if (Name(f) == name)
                return f;
        return {};
    }

    // The three statics are shared by every test and by the parameterised subclass, which inherits
    // this fixture.
    static pugi::xml_document* doc_;
    static pugi::xml_parse_result result_;
    static std::vector<pugi::xml_node> filters_;
};

pugi::xml_document* DefinitionsFileTest::doc_ = nullptr;
pugi::xml_parse_result DefinitionsFileTest::result_;
std::vector<pugi::xml_node> DefinitionsFileTest::filters_;

// If the file does not parse, this stops with pugixml's description and byte offset. The tests
// that only loop over filters_ would pass on an empty list, so this check is the one that fails.
// 70 is a floor, not an exact count.
TEST_F(DefinitionsFileTest, ParsesAndHoldsAtLeastSeventyFilters) {
    ASSERT_TRUE(result_) << kDefinitionsPath << ": " << result_.description() << " at offset "
                         << result_.offset;
    EXPECT_GE(filters_.size(), 70u);
}

TEST_F(DefinitionsFileTest, FilterElementsCarryOnlyKnownAttributesAndTheRequiredOnes) {
    for (pugi::xml_node f : filters_) {
        // An attribute that is present but empty counts as missing.
        for (const std::string& a : kRequiredAttributes)
            EXPECT_FALSE(f.attribute(a.c_str()).empty() ||
                         std::string(f.attribute(a.c_str()).value()).empty())
                << Name(f) << ": attribute '" << a << "' must be present and non-empty";
        for (pugi::xml_attribute a : f.attributes())
            EXPECT_TRUE(std::find(kFilterAttributes.begin(), kFilterAttributes.end(), a.name()) !=
                        kFilterAttributes.end())
                << Name(f) << ": attribute '" << a.name() << "' is not a filter property";
        // category is not in kRequiredAttributes, yet it must still be non-empty.
        EXPECT_FALSE(std::string(f.attribute("category").value()).empty())
            << Name(f) << ": the chooser needs a category";
    }
}

TEST_F(DefinitionsFileTest, FilterHasExactlyParametersThenEmptyCodelines) {
    for (pugi::xml_node f : filters_) {
        // Counts every child node. parse_default drops whitespace-only text, so only a comment, a
        // processing instruction or stray text makes the count differ from two.
        std::vector<pugi::xml_node> children(f.children().begin(), f.children().end());
        // ASSERT rather than EXPECT, because children[1] below needs two entries.
        ASSERT_EQ(children.size(), 2u) << Name(f) << ": exactly two child nodes expected";
        EXPECT_EQ(children[0].type(), pugi::node_element) << Name(f);
        EXPECT_STREQ(children[0].name(), "parameters") << Name(f);
        EXPECT_EQ(children[1].type(), pugi::node_element) << Name(f);
        EXPECT_STREQ(children[1].name(), "codelines") << Name(f);
        // codelines must have no child nodes of any kind.
        EXPECT_TRUE(children[1].first_child().empty())
            << Name(f) << ": a built-in filter has no code lines";
        for (pugi::xml_node p : children[0].children())
            EXPECT_TRUE(p.type() == pugi::node_element && std::string(p.name()) == "parameter")
                << Name(f) << ": only parameter elements belong under parameters";
    }
}

TEST_F(DefinitionsFileTest, ParametersCarryTheNineAttributesInOrder) {
    for (pugi::xml_node f : filters_)
        for (pugi::xml_node p : Params(f)) {
            std::vector<std::string> names;
            for (pugi::xml_attribute a : p.attributes())
                names.push_back(a.name());
            // Comparing the two vectors checks count, names and order in one step, for example a
            // missing "min" or a "max" listed after "min".
            EXPECT_EQ(names, kParameterAttributes)
                << Name(f) << "." << p.attribute("paramname").value();
        }
}

TEST_F(DefinitionsFileTest, ParameterValuesSuitTheirTypes) {
    for (pugi::xml_node f : filters_) {
        // clips counts the clip parameters of this filter, and seen holds lower-cased names to
        // catch duplicates that differ only in case.
        int clips = 0;
        std::set<std::string> seen;
        for (pugi::xml_node p : Params(f)) {
            const std::string name = p.attribute("paramname").value();
            const std::string type = p.attribute("paramtype").value();
            const std::string value = p.attribute("value").value();
            const std::string where = Name(f) + "." + name;
            EXPECT_FALSE(name.empty()) << Name(f) << ": parameter without a name";
            EXPECT_TRUE(seen.insert(Lower(name)).second)
                << where << ": parameter names are keys, unique ignoring case";
            EXPECT_EQ(name.find('\''), std::string::npos)
                << where << ": an apostrophe breaks the element queries";
            EXPECT_TRUE(kParamTypes.count(type)) << where << ": unknown type '" << type << "'";
            const std::string optional = p.attribute("isoptional").value();
            EXPECT_TRUE(optional == "True" || optional == "False")
                << where << ": isoptional '" << optional << "'";
            // Clip parameters skip the value, range and choice checks below.
            if (type == "clip") {
                ++clips;
                EXPECT_TRUE(value.empty()) << where << ": a clip value comes from a connection";
                continue;
            }
            // An empty value makes the script line a "Missing ..." error.
            EXPECT_FALSE(value.empty()) << where << ": every listed argument needs a value";
            // Only min and max that are set are compared, and a value above max or below min is
            // reported. strtod reads both int and float values, and an int has already passed
            // IsNumber.
            if (type == "int" || type == "float") {
                EXPECT_TRUE(IsNumber(value, type == "int")) << where << ": '" << value << "'";
                const std::string lo = p.attribute("min").value();
                const std::string hi = p.attribute("max").value();
                const double v = std::strtod(value.c_str(), nullptr);
                if (!lo.empty()) {
                    EXPECT_GE(v, std::strtod(lo.c_str(), nullptr)) << where << " below min";
                }
                if (!hi.empty()) {
                    EXPECT_LE(v, std::strtod(hi.c_str(), nullptr)) << where << " above max";
                }
            } else if (type == "bool") {
                EXPECT_TRUE(value == "True" || value == "False") << where << ": '" << value << "'";
            } else if (type == "color") {
                EXPECT_TRUE(IsColourText(value)) << where << ": '" << value << "' is not $RRGGBB";
            }
            // A non-empty paramlist is a list of choices, and the starting value must equal one of
            // its words exactly.
            const std::vector<std::string> offered = Words(p.attribute("paramlist").value());
            if (!offered.empty()) {
                EXPECT_TRUE(std::find(offered.begin(), offered.end(), value) != offered.end())
                    << where << ": starting value '" << value << "' is not offered";
            }
        }
        // Connector types exist for one to three inputs only.
        EXPECT_LE(clips, 3) << Name(f);
    }
}

TEST_F(DefinitionsFileTest, PicturesAreFaceKeys) {
    const std::set<std::string> faces = FaceKeys();
    // This guards the hand-written list: if a key is added or dropped, 59 + 5 no longer makes 64.
    ASSERT_EQ(faces.size() + 5, 64u) << "the face list plus five masks make the 64 keys";
    for (pugi::xml_node f : filters_) {
        const std::string picture = f.attribute("picture").value();
        EXPECT_TRUE(faces.count(picture)) << Name(f) << ": '" << picture << "' is no face key";
    }
}

TEST_F(DefinitionsFileTest, HelpNamesAreBarePageNames) {
    for (pugi::xml_node f : filters_) {
        const std::string help = f.attribute("helpfile").value();
        // The help name must be lower case with no dot, slash, backslash or space, so "avisource"
        // passes and "AviSource.htm" fails on two counts.
        EXPECT_EQ(help, Lower(help)) << Name(f);
        EXPECT_EQ(help.find_first_of("./\\ "), std::string::npos)
            << Name(f) << ": '" << help << "' must be a base name without folder or extension";
        // Every filter in this file must name Core as its plugin.
        EXPECT_STREQ(f.attribute("plugin").value(), "Core") << Name(f);
    }
}

TEST_F(DefinitionsFileTest, NamesAreUniqueIgnoringCase) {
    std::set<std::string> seen;
    for (pugi::xml_node f : filters_) {
        // Names are lower-cased before insertion, so "Blur" and "BLUR" clash.
        EXPECT_TRUE(seen.insert(Lower(Name(f))).second) << Name(f) << " occurs twice";
        EXPECT_EQ(Name(f).find('\''), std::string::npos) << Name(f);
    }
}

TEST_F(DefinitionsFileTest, DroppedFilesFindTheirSourcesWithAFilenameFirst) {
    for (const char* source : {"AVISource", "WavSource", "Import", "DirectShowSource"}) {
        pugi::xml_node f = Find(source);
        ASSERT_TRUE(f) << source << " is missing";
        // first_child is the first node of any kind, so a comment before the filename parameter
        // also fails this check.
        pugi::xml_node first = f.child("parameters").first_child();
        EXPECT_STREQ(first.attribute("paramname").value(), "filename") << source;
        EXPECT_STREQ(first.attribute("paramtype").value(), "string") << source;
    }
}

// The program serves these sources on Linux; their descriptions say what they open here.
TEST_F(DefinitionsFileTest, SourcesServedHereSayWhatTheyOpen) {
    // An empty node from Find gives an empty description, so EXPECT_NE fails instead of the test
    // crashing.
    for (const char* source : {"AVISource", "DirectShowSource", "WavSource"}) {
        const std::string description = Find(source).attribute("description").value();
        EXPECT_EQ(description.find("Windows only"), std::string::npos) << source;
        EXPECT_NE(description.find("any file FFmpeg reads"), std::string::npos) << source;
    }
}

// The engine's functions, each looked up by exact name.
TEST_F(DefinitionsFileTest, HoldsTheFunctionsTheBuiltInEngineServes) {
    const std::vector<std::string> served = {"AVISource",
                                             "DirectShowSource",
                                             "Import",
                                             "WavSource",
                                             "ColorBars",
                                             "BlankClip",
                                             "Version",
                                             "ImageSource",
                                             "BilinearResize",
                                             "BicubicResize",
                                             "LanczosResize",
                                             "Lanczos4Resize",
                                             "Spline36Resize",
                                             "PointResize",
                                             "Crop",
                                             "AddBorders",
                                             "Letterbox",
                                             "FlipHorizontal",
                                             "FlipVertical",
                                             "TurnLeft",
                                             "TurnRight",
                                             "Turn180",
                                             "Greyscale",
                                             "Invert",
                                             "Tweak",
                                             "Levels",
                                             "RGBAdjust",
                                             "ConvertToRGB32",
                                             "ConvertToRGB24",
                                             "ConvertToYV12",
                                             "ConvertToYUY2",
                                             "Blur",
                                             "Sharpen",
                                             "Trim",
                                             "Loop",
                                             "Reverse",
                                             "SelectEven",
                                             "SelectOdd",
                                             "SelectEvery",
                                             "AssumeFPS",
                                             "ChangeFPS",
                                             "FreezeFrame",
                                             "DuplicateFrame",
                                             "DeleteFrame",
                                             "Interleave",
                                             "AlignedSplice",
                                             "UnalignedSplice",
                                             "FadeIn",
                                             "FadeOut",
                                             "FadeIO",
                                             "Dissolve",
                                             "Overlay",
                                             "Layer",
                                             "StackHorizontal",
                                             "StackVertical",
                                             "Mask",
                                             "ResetMask",
                                             "Subtitle",
                                             "ShowFrameNumber",
                                             "Info",
                                             "Histogram",
                                             "AudioDub",
                                             "Amplify",
                                             "AmplifydB",
                                             "Normalize",
                                             "KillAudio",
                                             "AssumeTFF",
                                             "AssumeBFF",
                                             "AssumeFieldBased",
                                             "AssumeFrameBased",
                                             "SeparateFields",
                                             "Weave",
                                             "Bob"};
    for (const std::string& name : served)
        EXPECT_TRUE(Find(name)) << name << " is missing";
}

// Positional order of the first arguments as AviSynth takes them; the engine and the script
// writer both depend on it, so a reordering in the data must not slip through.
struct Leading {
    // The filter name passed to Find, with case.
    const char* filter;
    // The expected paramtype values of the first parameters, in order. Parameters beyond these are
    // not checked.
    std::vector<std::string> types;
};

// gtest uses this overload to print a parameter, so a failure shows the filter name rather than
// raw bytes.
void PrintTo(const Leading& c, std::ostream* os) {
    *os << c.filter;
}

class DefinitionsLeadingTypesTest : public DefinitionsFileTest,
                                    public ::testing::WithParamInterface<Leading> {};

TEST_P(DefinitionsLeadingTypesTest, ArgumentsStartInAviSynthOrder) {
    const Leading& c = GetParam();
    pugi::xml_node f = Find(c.filter);
    ASSERT_TRUE(f) << c.filter;
    std::vector<std::string> types;
    for (pugi::xml_node p : Params(f))
        types.push_back(p.attribute("paramtype").value());
    // The file's list is cut to the expected length: Crop's first five parameter types are
    // compared with the five listed for it.
    ASSERT_GE(types.size(), c.types.size()) << c.filter;
    types.resize(c.types.size());
    EXPECT_EQ(types, c.types) << c.filter;
}

// Each instance is named after its filter, so a failure names the filter that is out of order.
INSTANTIATE_TEST_SUITE_P(
    Signatures, DefinitionsLeadingTypesTest,
    ::testing::Values(Leading{"AVISource", {"string", "bool"}},
                      Leading{"ColorBars", {"int", "int", "string"}},
                      Leading{"BlankClip", {"int", "int", "int", "string", "float", "int"}},
                      Leading{"BicubicResize", {"clip", "int", "int", "float", "float"}},
                      Leading{"Crop", {"clip", "int", "int", "int", "int"}},
                      Leading{"AddBorders", {"clip", "int", "int", "int", "int", "color"}},
                      Leading{"Levels", {"clip", "int", "float", "int", "int", "int"}},
                      Leading{"Layer", {"clip", "clip", "string", "int", "int", "int"}},
                      Leading{"Overlay", {"clip", "clip", "int", "int"}},
                      Leading{"Subtitle", {"clip", "string", "int", "int", "int", "int"}},
                      Leading{"FadeIn", {"clip", "int", "color"}},
                      Leading{"Dissolve", {"clip", "clip", "int"}},
                      Leading{"Trim", {"clip", "int", "int"}},
                      Leading{"FreezeFrame", {"clip", "int", "int", "int"}},
                      Leading{"Bob", {"clip", "float", "float"}}),
    [](const ::testing::TestParamInfo<Leading>& info) { return std::string(info.param.filter); });

} // namespace
