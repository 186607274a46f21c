#pragma once
// Whether a text can stand as a parameter's value in the filter's script line. The script
// writer puts values in as they are (strings between two double quotes, everything else
// bare), so a value must read, in the call, as one expression of AviSynth's language (a
// number, a name, "Width()/2", "v1.FrameCount" ...): one that would end the line, close the
// string early, leave a bracket open or add arguments would break the whole script; such a
// value is refused before it reaches the filter or the catalogue. The language is read by
// the same reader the built-in engine runs.
#include <string>
#include <string_view>

namespace tov {

// Empty when the value is sound for a parameter of that type; otherwise a one-line message
// naming the object, the parameter, its type and the rule, for example
// "Blur: amount (float) cannot hold a comma outside brackets: ...". An empty value is
// sound: it means "no value", which the script reports as a missing argument.
std::string CheckParameterValue(std::string_view objectName, std::string_view paramName,
                                std::string_view paramType, std::string_view value);

// Empty when a sound value of an "int" or "float" parameter lies within the definition's
// minimum and maximum (either may be empty: no bound); otherwise a one-line warning such as
// "Blur: amount 2.5 is above its maximum of 1.58; AviSynth decides what it makes of it". The
// value is taken all the same: the bounds are advice, not a rule of the script.
std::string RangeWarning(std::string_view objectName, std::string_view paramName,
                         std::string_view paramType, std::string_view value, std::string_view min,
                         std::string_view max);

} // namespace tov
