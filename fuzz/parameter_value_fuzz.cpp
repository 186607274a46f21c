// Parameter values as users type them: whatever the bytes and the type, the check must not
// crash, and a value it lets through must keep the filter's script text on one line with its
// strings closed, and be a number where the type wants one.
#include "base/Text.h"
#include "graph/ParameterValueCheck.h"
#include "graph/clsParameter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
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
    if (!message.empty() || value.empty() || type == "clip") {
        return 0;
    }
    tov::clsParameter parameter;
    parameter.ParamType = type;
    parameter.Value = value;
    const std::string text = parameter.ParamStr();
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos ||
        std::count(text.begin(), text.end(), '"') % 2 != 0) {
        std::abort();
    }
    if (type == "int" || type == "float") {
        // Spaces and tabs aside, a number: digits, a sign, a point, or "$" and hex digits.
        const std::string bare(tov::TrimSpaces(value));
        if (bare.find_first_not_of("0123456789.-$abcdefABCDEF") != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
