#include "engine/FunctionTable.h"

#include "base/Errors.h"
#include "engine/EngineFunctions.h"

#include <algorithm>
#include <cctype>

namespace tov::engine {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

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
    }
    return "";
}

std::string ArgumentName(const FunctionSpec& sig, std::size_t i) {
    return sig.Name + ": argument " + std::to_string(i + 1) + " (" + sig.Params[i].Name + ")";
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
    case Type::String:
        return "the string \"" + text + "\"";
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
        if (sig.Params[i].Optional) {
            s += '?';
        }
    }
    return s + ")";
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

void FunctionTable::Add(const std::string& name, const std::string& signature, FunctionCode code) {
    FunctionSpec sig;
    sig.Name = name;
    sig.Code = std::move(code);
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
        ParamSpec p;
        if (part.back() == '?') {
            p.Optional = true;
            part.pop_back();
        }
        std::size_t space = part.find(' ');
        if (space == std::string::npos) {
            throw Error("engine function table: " + name + " has a parameter without a type");
        }
        p.Type = ParseType(part.substr(0, space), name);
        p.Name = Trimmed(part.substr(space + 1));
        sig.Params.push_back(std::move(p));
    }
    functions_[Lower(name)].push_back(std::move(sig));
}

const FunctionSpec* FunctionTable::Find(const std::string& name) const {
    auto it = functions_.find(Lower(name));
    return it == functions_.end() || it->second.empty() ? nullptr : &it->second.front();
}

const FunctionSpec& FunctionTable::Choose(const FunctionSpec& first,
                                          const std::vector<EngineValue>& values) const {
    auto it = functions_.find(Lower(first.Name));
    if (it == functions_.end() || it->second.size() < 2) {
        return first;
    }
    auto fits = [&values](const FunctionSpec& sig, bool strict) {
        if (values.size() > sig.Params.size()) {
            return false;
        }
        for (std::size_t i = 0; i < sig.Params.size(); ++i) {
            const bool given = i < values.size() && values[i].type != EngineValue::Type::Void;
            if (!given) {
                if (!sig.Params[i].Optional) {
                    return false;
                }
                continue;
            }
            if (!Fits(sig.Params[i].Type, values[i]) ||
                (strict && sig.Params[i].Type == ParamType::Float &&
                 values[i].type == EngineValue::Type::Int)) {
                return false;
            }
        }
        return true;
    };
    for (bool strict : {true, false}) {
        for (const FunctionSpec& sig : it->second) {
            if (fits(sig, strict)) {
                return sig;
            }
        }
    }
    return first;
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

Arguments FunctionTable::Bind(const FunctionSpec& sig, std::vector<EngineValue> values) const {
    if (values.size() > sig.Params.size()) {
        throw Error(sig.Name + ": too many arguments: it takes " +
                    std::to_string(sig.Params.size()) + " " + SignatureText(sig) + ", got " +
                    std::to_string(values.size()));
    }
    for (std::size_t i = 0; i < sig.Params.size(); ++i) {
        const ParamSpec& p = sig.Params[i];
        if (i >= values.size() || values[i].type == EngineValue::Type::Void) {
            if (!p.Optional) {
                throw Error(ArgumentName(sig, i) + " is missing");
            }
            continue;
        }
        if (!Fits(p.Type, values[i])) {
            throw Error(ArgumentName(sig, i) + " must be " + Expected(p.Type) + ", got " +
                        values[i].Describe());
        }
        if (p.Type == ParamType::Float && values[i].type == EngineValue::Type::Int) {
            values[i] = EngineValue::OfFloat(values[i].integer);
        }
    }
    values.resize(sig.Params.size());
    return Arguments(sig, std::move(values));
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
        return t;
    }();
    return table;
}

} // namespace tov::engine
