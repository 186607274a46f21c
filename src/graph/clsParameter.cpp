#include "graph/clsParameter.h"

#include "base/Errors.h"
#include "base/KeyedCollection.h"

#include <cstdlib>

namespace tov {

std::string clsParameter::ParamStr() const {
    if (Value.empty()) {
        return "Error";
    }
    if (ParamType == "string") {
        return "\"" + Value + "\"";
    }
    return Value;
}

bool ParseBooleanText(std::string_view text) {
    std::string folded = FoldKey(text);
    // Surrounding spaces are tolerated, as a number conversion would.
    while (!folded.empty() && folded.front() == ' ') {
        folded.erase(folded.begin());
    }
    while (!folded.empty() && folded.back() == ' ') {
        folded.pop_back();
    }
    if (folded.empty()) {
        return false; // an attribute left empty reads like one left out
    }
    if (folded == "true") {
        return true;
    }
    if (folded == "false") {
        return false;
    }
    if (!folded.empty()) {
        char* end = nullptr;
        double number = std::strtod(folded.c_str(), &end);
        if (end != nullptr && *end == '\0') {
            return number != 0.0;
        }
    }
    throw FormatError("'" + std::string(text) + "' is not a boolean (True, False or a number)");
}

bool clsParameter::SetProperty(std::string_view attribute, const std::string& text) {
    std::string name = FoldKey(attribute);
    if (name == "paramname") {
        ParamName = text;
    } else if (name == "paramtype") {
        ParamType = text;
    } else if (name == "value") {
        // The value is written into the script between double quotes or as it is: a quote
        // would end the string early and a line break would add lines of its own.
        if (text.find_first_of("\"\r\n") != std::string::npos) {
            std::string shown;
            for (char c : text) {
                shown += c == '\r'   ? std::string("\\r")
                         : c == '\n' ? std::string("\\n")
                                     : std::string(1, c);
            }
            throw FormatError("the value '" + shown +
                              "' holds a double quote or a line break, which a script value "
                              "cannot hold");
        }
        Value = text;
    } else if (name == "isoptional") {
        IsOptional = ParseBooleanText(text);
    } else if (name == "min") {
        Min = text;
    } else if (name == "max") {
        Max = text;
    } else if (name == "paramlist") {
        ParamList = text;
    } else if (name == "paramstep") {
        ParamStep = text;
    } else if (name == "default") {
        Default = text;
    } else if (name == "description") {
        Description = text;
    } else {
        return false;
    }
    return true;
}

} // namespace tov
