#pragma once
// A value of the engine's script language: what a variable holds and what a function gets.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tov::script {
struct FunctionDef;
}

namespace tov::engine {

class EngineClip;
using ClipPtr = std::shared_ptr<EngineClip>;
struct FunctionValue;

struct EngineValue {
    enum class Type { Void, Clip, Bool, Int, Float, String, Array, Function };
    Type type = Type::Void;
    ClipPtr clip;
    // Array: the values, shared between copies; an array is never changed once made (the
    // script's array functions make new ones).
    std::shared_ptr<const std::vector<EngineValue>> array;
    std::shared_ptr<const FunctionValue> function;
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

    // Array: integer holds how deep arrays nest in it (1: no arrays among its values), so that
    // makers of arrays can refuse nesting that would recurse off the stack.
    static EngineValue OfArray(std::vector<EngineValue> items) {
        EngineValue v;
        v.type = Type::Array;
        v.integer = 1;
        for (const EngineValue& item : items) {
            if (item.type == Type::Array && item.integer >= v.integer) {
                v.integer = item.integer + 1;
            }
        }
        v.array = std::make_shared<const std::vector<EngineValue>>(std::move(items));
        return v;
    }
    std::size_t ArraySize() const { return array ? array->size() : 0; }

    // For messages: "a clip", "the string \"abc\"", "the number 3" ...
    std::string Describe() const;
};

// A function as a value: one written in place, with the values of the variables it took along
// when it was made, or the name of a function (func(Blur)).
struct FunctionValue {
    const ::tov::script::FunctionDef* definition = nullptr; // null for a name
    std::string name;                                       // the function named
    std::vector<std::pair<std::string, EngineValue>> captures;
    std::string text; // what String() gives for it
};

} // namespace tov::engine
