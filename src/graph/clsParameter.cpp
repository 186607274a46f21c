#include "graph/clsParameter.h"

#include "base/Errors.h"
#include "base/KeyedCollection.h"
#include "base/Text.h"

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
    if (TrimSpaces(text).empty()) {
        return false; // an attribute left empty reads like one left out
    }
    if (const std::optional<bool> truth = ParseTruth(text)) {
        return *truth;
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
