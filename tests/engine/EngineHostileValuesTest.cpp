// Every float parameter of the engine's function table given not-a-number, both infinities
// and numbers far past a float: each call is served or refused on one line, never carried
// into an undefined conversion (which the sanitised test build turns into a failure).
#include "engine/EngineTestSupport.h"
#include "engine/FunctionTable.h"

#include "base/Errors.h"

#include <string>

namespace tov::test {
namespace {

using engine::FunctionSpec;
using engine::ParamSpec;
using engine::ParamType;

// An argument that fits the parameter, for those before the one under test.
std::string Plain(const ParamSpec& p) {
    switch (p.Type) {
    case ParamType::Clip:
        return "v1";
    case ParamType::Float:
        return "1.0";
    case ParamType::Bool:
        return "true";
    case ParamType::String:
        return "\"\"";
    default:
        return "16";
    }
}

TEST_F(EngineFixture, FloatParametersTakeNotANumberAndInfinityWithoutHarm) {
    const char* const hostile[] = {"Log( -1.0)", "Exp( 1000.0)", "-Exp( 1000.0)",
                                   "Pow( 10.0, 300.0)"};
    int served = 0;
    int refused = 0;
    for (const FunctionSpec* f : engine::FunctionTable::Builtin().All()) {
        if (f->Name == "Import") {
            continue;
        }
        for (std::size_t i = 0; i < f->Params.size(); ++i) {
            if (f->Params[i].Type != ParamType::Float) {
                continue;
            }
            for (const char* value : hostile) {
                for (const char* format : {"RGB32", "YV12", "YUY2"}) {
                    std::string call = f->Name + "(";
                    for (std::size_t k = 0; k <= i; ++k) {
                        call += (k == 0 ? " " : ", ") + (k == i ? "h" : Plain(f->Params[k]));
                    }
                    call += ")";
                    const std::string what = call + " with h = " + value + " on " + format;
                    OpenResult r =
                        Open("hostile.avs",
                             {std::string("v1 = BlankClip( 10, 64, 48, \"") + format + "\")",
                              std::string("h = ") + value, "v2 = " + call},
                             "v2");
                    if (r.Failure != OpenFailure::None) {
                        EXPECT_EQ(r.Detail.find('\n'), std::string::npos) << what;
                        ++refused;
                        continue;
                    }
                    try {
                        r.Reader->NativeFrame(0);
                        r.Reader->NativeFrame(9);
                    } catch (const Error& e) {
                        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << what;
                    }
                    ++served;
                }
            }
        }
    }
    // Both answers occur: the table did reach the filters.
    EXPECT_GT(served, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace tov::test
