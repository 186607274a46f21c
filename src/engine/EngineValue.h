#pragma once
// A value of the engine's script language: what a variable holds and what a function gets.
#include <memory>
#include <string>

namespace tov::engine {

class EngineClip;
using ClipPtr = std::shared_ptr<EngineClip>;

struct EngineValue {
    enum class Type { Void, Clip, Bool, Int, Float, String };
    Type type = Type::Void;
    ClipPtr clip;
    bool boolean = false;
    int integer = 0;
    double number = 0.0;
    std::string text;

    static EngineValue Of(ClipPtr c) {
        EngineValue v;
        v.type = Type::Clip;
        v.clip = std::move(c);
        return v;
    }
    static EngineValue Of(bool b) {
        EngineValue v;
        v.type = Type::Bool;
        v.boolean = b;
        return v;
    }
    static EngineValue OfInt(int i) {
        EngineValue v;
        v.type = Type::Int;
        v.integer = i;
        v.number = i;
        return v;
    }
    static EngineValue OfFloat(double f) {
        EngineValue v;
        v.type = Type::Float;
        v.number = f;
        return v;
    }
    static EngineValue OfString(std::string s) {
        EngineValue v;
        v.type = Type::String;
        v.text = std::move(s);
        return v;
    }

    // For messages: "a clip", "the string \"abc\"", "the number 3" ...
    std::string Describe() const;
};

} // namespace tov::engine
