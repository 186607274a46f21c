// Parameter values as users type them: whatever the bytes and the type, the check must not
// crash, and a value it lets through must keep the filter's script line one line that the
// language's reader takes as one call with exactly the arguments the filter gave it.
#include "graph/ParameterValueCheck.h"
#include "graph/clsParameter.h"
#include "script/ScriptError.h"
#include "script/ScriptParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kTypes[] = {"int", "float", "bool", "string", "color", "var", "clip"};
    const std::string type = input.PickValueInArray(kTypes);
    const std::string value = input.ConsumeRemainingBytesAsString();

    const std::string message = tov::CheckParameterValue("Filter", "param", type, value);
    if (message.find('\n') != std::string::npos || message.find('\r') != std::string::npos) {
        std::abort();
    }
    if (!message.empty() || value.empty()) {
        return 0;
    }
    tov::clsParameter parameter;
    parameter.ParamType = type;
    parameter.Value = value;
    // The line as the script writer makes it, the value between two other arguments.
    const std::string line = "v2 = Filter( v1, " + parameter.ParamStr() + ", 3)";
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
        std::abort();
    }
    try {
        const auto program = tov::script::ParseScript(line, "fuzz");
        if (program->statements.size() != 1 || !program->functions.empty()) {
            std::abort();
        }
        const auto& s = *program->statements.front();
        if (s.kind != tov::script::Stmt::Kind::Assign) {
            std::abort();
        }
        const auto& call = *s.exprs.front();
        if (call.kind != tov::script::Expr::Kind::Call || call.key != "filter" ||
            call.args.size() != 3 || !call.named.empty()) {
            std::abort();
        }
    } catch (const tov::script::ScriptError&) {
        std::abort();
    }
    return 0;
}
