#include "engine/FunctionTable.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "engine/EngineFunctions.h"

#include <algorithm>
#include <cctype>

namespace tov::engine {

namespace {

std::string Trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    std::size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

ParamType ParseType(const std::string& word, const std::string& function) {
    if (word == "clip") {
        return ParamType::Clip;
    }
    if (word == "int") {
        return ParamType::Int;
    }
    if (word == "float") {
        return ParamType::Float;
    }
    if (word == "bool") {
        return ParamType::Bool;
    }
    if (word == "string") {
        return ParamType::String;
    }
    if (word == "color") {
        return ParamType::Color;
    }
    if (word == "val") {
        return ParamType::Any;
    }
    throw Error("engine function table: " + function + " has a parameter of unknown type '" + word +
                "'");
}

bool Fits(ParamType type, const EngineValue& v) {
    using T = EngineValue::Type;
    switch (type) {
    case ParamType::Clip:
        return v.type == T::Clip;
    case ParamType::Int:
    case ParamType::Color:
        return v.type == T::Int;
    case ParamType::Float:
        return v.type == T::Int || v.type == T::Float;
    case ParamType::Bool:
        return v.type == T::Bool;
    case ParamType::String:
        return v.type == T::String;
    case ParamType::Any:
        return true;
    }
    return false;
}

const char* Expected(ParamType type) {
    switch (type) {
    case ParamType::Clip:
        return "a clip";
    case ParamType::Int:
        return "a whole number";
    case ParamType::Float:
        return "a number";
    case ParamType::Bool:
        return "true or false";
    case ParamType::String:
        return "a string in double quotes";
    case ParamType::Color:
        return "a colour ($RRGGBB)";
    case ParamType::Any:
        return "a value";
    }
    return "";
}

std::string ArgumentName(const FunctionSpec& sig, std::size_t i) {
    // Values of a repeated last parameter are counted on under its name.
    const std::string& name =
        sig.Params.empty() ? std::string() : sig.Params[std::min(i, sig.Params.size() - 1)].Name;
    return sig.Name + ": argument " + std::to_string(i + 1) + " (" + name + ")";
}

// Checks one value against its parameter and stores it (whole numbers become numbers for a
// float parameter); the reason when it does not fit. strict: a whole number does not fit a
// float parameter, for choosing among signatures as AviSynth does.
bool Take(const FunctionSpec& sig, std::size_t i, const ParamSpec& p, const EngineValue& v,
          bool strict, std::vector<EngineValue>& out, std::string& why) {
    if (!Fits(p.Type, v) ||
        (strict && p.Type == ParamType::Float && v.type == EngineValue::Type::Int)) {
        why = ArgumentName(sig, i) + " must be " + Expected(p.Type) + ", got " + v.Describe();
        return false;
    }
    if (p.Type == ParamType::Float && v.type == EngineValue::Type::Int) {
        out.push_back(EngineValue::OfFloat(v.integer));
    } else {
        out.push_back(v);
    }
    return true;
}

// The binding Bind makes, or the reason there is none.
bool BindValues(const FunctionSpec& sig, const std::vector<EngineValue>& positional,
                const std::vector<NamedValue>& named, bool strict, std::vector<EngineValue>& out,
                std::string& why) {
    const std::vector<ParamSpec>& params = sig.Params;
    const bool repeated = !params.empty() && params.back().Repeated;
    const std::size_t fixed = repeated ? params.size() - 1 : params.size();
    if (positional.size() > fixed && !repeated) {
        why = sig.Name + ": too many arguments: it takes " + std::to_string(params.size()) + " " +
              SignatureText(sig) + ", got " + std::to_string(positional.size());
        return false;
    }

    // Every fixed parameter's value and whether one was given at all (a "val" parameter
    // given an undefined variable holds Void, and that is not "missing").
    std::vector<const EngineValue*> given(fixed, nullptr);
    for (std::size_t i = 0; i < fixed && i < positional.size(); ++i) {
        given[i] = &positional[i];
    }
    for (const NamedValue& n : named) {
        const std::string key = Lower(n.Name);
        std::size_t j = 0;
        while (j < params.size() && Lower(params[j].Name) != key) {
            ++j;
        }
        if (j == params.size()) {
            why = sig.Name + " does not have an argument named \"" + n.Name + "\"";
            return false;
        }
        if (params[j].Repeated) {
            why = ArgumentName(sig, j) + " takes its values by position only, not by name";
            return false;
        }
        if (j < positional.size()) {
            why = ArgumentName(sig, j) + " is given both by position and by name";
            return false;
        }
        if (given[j] != nullptr) {
            why = ArgumentName(sig, j) + " is given twice by name";
            return false;
        }
        given[j] = &n.Value;
    }

    out.clear();
    out.reserve(std::max(positional.size(), params.size()));
    for (std::size_t i = 0; i < fixed; ++i) {
        const ParamSpec& p = params[i];
        const bool present = given[i] != nullptr && (p.Type == ParamType::Any ||
                                                     given[i]->type != EngineValue::Type::Void);
        if (!present) {
            if (!p.Optional) {
                why = ArgumentName(sig, i) + " is missing";
                return false;
            }
            out.emplace_back();
            continue;
        }
        if (!Take(sig, i, p, *given[i], strict, out, why)) {
            return false;
        }
    }
    if (repeated) {
        const ParamSpec& p = params.back();
        if (positional.size() <= fixed && !p.Optional) {
            why = ArgumentName(sig, fixed) + " is missing: it takes one value or more";
            return false;
        }
        for (std::size_t i = fixed; i < positional.size(); ++i) {
            if (!Take(sig, i, p, positional[i], strict, out, why)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

const char* ParamTypeName(ParamType type) {
    switch (type) {
    case ParamType::Clip:
        return "clip";
    case ParamType::Int:
        return "int";
    case ParamType::Float:
        return "float";
    case ParamType::Bool:
        return "bool";
    case ParamType::String:
        return "string";
    case ParamType::Color:
        return "color";
    case ParamType::Any:
        return "val";
    }
    return "";
}

std::string EngineValue::Describe() const {
    switch (type) {
    case Type::Void:
        return "nothing";
    case Type::Clip:
        return "a clip";
    case Type::Bool:
        return boolean ? "true" : "false";
    case Type::Int:
        return "the whole number " + std::to_string(integer);
    case Type::Float: {
        std::string s = std::to_string(number);
        return "the number " + s;
    }
    case Type::Function:
        return "a function";
    case Type::Array: {
        const std::size_t n = ArraySize();
        return n == 0 ? std::string("an empty array")
                      : "an array of " + std::to_string(n) + (n == 1 ? " value" : " values");
    }
    case Type::String: {
        // Long strings are shown by their start; a message is one line.
        constexpr std::size_t kShown = 60;
        std::size_t cut = std::min(text.size(), kShown);
        // Not inside a UTF-8 character.
        while (cut > 0 && cut < text.size() &&
               (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        std::string shown = text.substr(0, cut);
        for (char& c : shown) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        return "the string \"" + shown + (text.size() > kShown ? "...\"" : "\"") +
               (text.size() > kShown ? " (" + std::to_string(text.size()) + " bytes)" : "");
    }
    }
    return "";
}

std::string SignatureText(const FunctionSpec& sig) {
    std::string s = "(";
    for (std::size_t i = 0; i < sig.Params.size(); ++i) {
        if (i > 0) {
            s += ", ";
        }
        s += ParamTypeName(sig.Params[i].Type);
        s += ' ';
        s += sig.Params[i].Name;
        if (sig.Params[i].Repeated) {
            s += sig.Params[i].Optional ? '*' : '+';
        } else if (sig.Params[i].Optional) {
            s += '?';
        }
    }
    return s + ")";
}

const EngineValue& Arguments::Value(std::size_t i) const {
    static const EngineValue kVoid;
    return i < values_.size() ? values_[i] : kVoid;
}

ClipPtr Arguments::Clip(std::size_t i) const {
    if (!Defined(i) || values_[i].type != EngineValue::Type::Clip) {
        Fail(i, "must be a clip");
    }
    return values_[i].clip;
}

int Arguments::Int(std::size_t i, int fallback) const {
    return Defined(i) ? values_[i].integer : fallback;
}

double Arguments::Float(std::size_t i, double fallback) const {
    return Defined(i) ? values_[i].number : fallback;
}

bool Arguments::Bool(std::size_t i, bool fallback) const {
    return Defined(i) ? values_[i].boolean : fallback;
}

std::string Arguments::String(std::size_t i, const std::string& fallback) const {
    return Defined(i) ? values_[i].text : fallback;
}

void Arguments::Fail(std::size_t i, const std::string& rule) const {
    throw Error(ArgumentName(sig_, i) + " " + rule);
}

void Arguments::Fail(const std::string& text) const {
    throw Error(sig_.Name + ": " + text);
}

std::vector<ParamSpec> FunctionTable::ParseSignature(const std::string& function,
                                                     const std::string& signature) {
    std::vector<ParamSpec> params;
    std::size_t start = 0;
    while (start < signature.size()) {
        std::size_t comma = signature.find(',', start);
        if (comma == std::string::npos) {
            comma = signature.size();
        }
        std::string part = Trimmed(signature.substr(start, comma - start));
        start = comma + 1;
        if (part.empty()) {
            continue;
        }
        if (!params.empty() && params.back().Repeated) {
            throw Error("engine function table: " + function +
                        " has a parameter after its repeated one");
        }
        ParamSpec p;
        if (part.back() == '?') {
            p.Optional = true;
            part.pop_back();
        } else if (part.back() == '+' || part.back() == '*') {
            p.Repeated = true;
            p.Optional = part.back() == '*';
            part.pop_back();
        }
        std::size_t space = part.find(' ');
        if (space == std::string::npos) {
            throw Error("engine function table: " + function + " has a parameter without a type");
        }
        p.Type = ParseType(part.substr(0, space), function);
        p.Name = Trimmed(part.substr(space + 1));
        params.push_back(std::move(p));
    }
    return params;
}

void FunctionTable::Add(const std::string& name, const std::string& signature, FunctionCode code) {
    FunctionSpec sig;
    sig.Name = name;
    sig.Code = std::move(code);
    sig.Params = ParseSignature(name, signature);
    functions_[Lower(name)].push_back(std::move(sig));
}

const FunctionSpec* FunctionTable::Find(const std::string& name) const {
    auto it = functions_.find(Lower(name));
    return it == functions_.end() || it->second.empty() ? nullptr : &it->second.front();
}

const FunctionSpec& FunctionTable::Choose(const FunctionSpec& first,
                                          const std::vector<EngineValue>& positional,
                                          const std::vector<NamedValue>& named) const {
    auto it = functions_.find(Lower(first.Name));
    if (it == functions_.end() || it->second.size() < 2) {
        return first;
    }
    std::vector<EngineValue> out;
    std::string why;
    for (bool strict : {true, false}) {
        for (const FunctionSpec& sig : it->second) {
            if (BindValues(sig, positional, named, strict, out, why)) {
                return sig;
            }
        }
    }
    return first;
}

const FunctionSpec& FunctionTable::Choose(const FunctionSpec& first,
                                          const std::vector<EngineValue>& values) const {
    return Choose(first, values, {});
}

std::vector<const FunctionSpec*> FunctionTable::All() const {
    std::vector<const FunctionSpec*> all;
    for (const auto& [key, sigs] : functions_) {
        for (const FunctionSpec& sig : sigs) {
            all.push_back(&sig);
        }
    }
    return all;
}

Arguments FunctionTable::Bind(const FunctionSpec& sig, std::vector<EngineValue> positional,
                              std::vector<NamedValue> named) const {
    std::vector<EngineValue> values;
    std::string why;
    if (!BindValues(sig, positional, named, false, values, why)) {
        throw Error(why);
    }
    return Arguments(sig, std::move(values));
}

Arguments FunctionTable::Bind(const FunctionSpec& sig, std::vector<EngineValue> values) const {
    return Bind(sig, std::move(values), {});
}

const FunctionTable& FunctionTable::Builtin() {
    static const FunctionTable table = [] {
        FunctionTable t;
        AddSourceFunctions(t);
        AddMediaFunctions(t);
        AddTimeFunctions(t);
        AddFadeFunctions(t);
        AddGeometryFunctions(t);
        AddConvertFunctions(t);
        AddColorFunctions(t);
        AddFilterFunctions(t);
        AddResizeFunctions(t);
        AddAudioFunctions(t);
        AddFieldFunctions(t);
        AddLayerFunctions(t);
        AddTextFunctions(t);
        AddHistogramFunctions(t);
        AddPlaneFunctions(t);
        AddScriptFunctions(t);
        AddStringFunctions(t);
        AddArrayFunctions(t);
        AddClipPropertyFunctions(t);
        return t;
    }();
    return table;
}

} // namespace tov::engine
