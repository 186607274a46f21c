#pragma once
#include <string>

namespace tov {

// What the catalogue asks of the AviSynth link: whether it is in use, and whether the
// installed AviSynth knows a function.
class IFunctionOracle {
public:
    virtual ~IFunctionOracle() = default;
    virtual bool Enabled() const = 0;
    virtual bool IsFunction(const std::string& name) = 0;
};

} // namespace tov
