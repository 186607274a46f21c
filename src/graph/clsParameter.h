#pragma once
// One argument of one placed filter: its definition and its current value as script text.
#include <string>
#include <string_view>

namespace tov {

class clsParameter {
public:
    std::string ParamName;
    std::string ParamType;
    std::string Value;
    bool IsOptional = false;
    std::string Min;
    std::string Max;
    std::string ParamList;
    std::string ParamStep;
    std::string Default;
    std::string Description;

    // The value as written in the script: strings quoted, everything else as it stands, and
    // the sentinel "Error" when there is no value.
    std::string ParamStr() const;

    // Sets the property named like the attribute (letter case ignored). Returns false for an
    // attribute that names no property; the caller decides whether that matters.
    bool SetProperty(std::string_view attribute, const std::string& text);
};

// "True"/"False" in any letter case, or a number (0 false, others true). Throws FormatError
// for any other text.
bool ParseBooleanText(std::string_view text);

} // namespace tov
