// Scripts from anywhere: whatever the bytes, the engine's reader must either refuse them with
// a ScriptError or return statements that, written out again in the generated form, read
// back the same.
#include "engine/EngineScript.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using tov::engine::EngineScript;
using tov::engine::ScriptArgument;

// Turns one argument back into text the reader takes: a float is its kept source text, so its
// number reads back unchanged, a bool is True or False, a string goes between double quotes as it
// stands and a variable is its name.
std::string Written(const ScriptArgument& a) {
    switch (a.kind) {
    case ScriptArgument::Kind::Int:
        // The lowest whole number has no decimal form the reader takes back.
        return a.integer == INT_MIN ? std::string("$80000000") : std::to_string(a.integer);
    case ScriptArgument::Kind::Float:
        return a.source;
    case ScriptArgument::Kind::Bool:
        return a.boolean ? "True" : "False";
    case ScriptArgument::Kind::String:
        return "\"" + a.text + "\"";
    case ScriptArgument::Kind::Variable:
        return a.text;
    }
    // Reached only for a kind outside the listed ones; such an argument is written as nothing.
    return {};
}

// Writes one line per statement, each ending in CR LF; a statement without a function is its
// variable alone. Example: variable c, function Blur, arguments 3 and true give "c = Blur( 3,
// True)", and no arguments give "c = Blur()".
std::string Write(const EngineScript& s) {
    std::string out;
    for (const auto& st : s.statements) {
        if (st.function.empty()) {
            out += st.variable + "\r\n";
            continue;
        }
        out += st.variable + " = " + st.function + "(";
        for (std::size_t i = 0; i < st.arguments.size(); ++i) {
            out += (i == 0 ? " " : ", ") + Written(st.arguments[i]);
        }
        out += ")\r\n";
    }
    return out;
}

// Compares integer, boolean and text for every kind, but number only for floats.
bool Same(const EngineScript& a, const EngineScript& b) {
    if (a.statements.size() != b.statements.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.statements.size(); ++i) {
        const auto& x = a.statements[i];
        const auto& y = b.statements[i];
        if (x.variable != y.variable || x.function != y.function ||
            x.arguments.size() != y.arguments.size()) {
            return false;
        }
        for (std::size_t k = 0; k < x.arguments.size(); ++k) {
            const auto& p = x.arguments[k];
            const auto& q = y.arguments[k];
            if (p.kind != q.kind || p.integer != q.integer || p.boolean != q.boolean ||
                p.text != q.text ||
                (p.kind == ScriptArgument::Kind::Float && p.number != q.number)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    EngineScript script;
    try {
        script = tov::engine::ReadEngineScript(text);
    } catch (const tov::engine::ScriptError& e) {
        // A refusal must name a line no lower than zero.
        if (e.Line() < 0) {
            std::abort();
        }
        return 0;
    }
    EngineScript again;
    try {
        // What the reader returned, written out again, must read back without error.
        again = tov::engine::ReadEngineScript(Write(script));
    } catch (const tov::engine::ScriptError&) {
        std::abort();
    }
    if (!Same(script, again)) {
        std::abort();
    }
    return 0;
}
