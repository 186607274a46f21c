#include "engine/ScriptEvaluator.h"

#include "base/Errors.h"
#include "engine/EngineClip.h"
#include "engine/EngineContext.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tov::engine {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string Where(const std::string& path, int line) {
    std::string name = std::filesystem::path(path).filename().string();
    return line > 0 ? " (" + name + ", line " + std::to_string(line) + ")" : " (" + name + ")";
}

// Depth of nested Import calls; deeper is surely a loop the path check missed.
constexpr std::size_t kMaxImportDepth = 32;

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

} // namespace

std::uint64_t FrameBytes(const ClipInfo& info) {
    if (!info.HasVideo()) {
        return 0;
    }
    const std::uint64_t pixels = std::uint64_t(std::max(info.Width, 0)) * std::max(info.Height, 0);
    switch (info.Format) {
    case PixelFormat::RGB32:
        return pixels * 4;
    case PixelFormat::RGB24:
    case PixelFormat::YV24:
        return pixels * 3;
    case PixelFormat::YUY2:
        return pixels * 2;
    case PixelFormat::YV12:
        return pixels * 3 / 2;
    default:
        return pixels;
    }
}

ScriptEvaluator::ScriptEvaluator(EngineContext& context, const FunctionTable& table)
    : context_(context), table_(table) {}

EngineValue ScriptEvaluator::EvaluateFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(path);
    if (!std::filesystem::exists(p, ec)) {
        throw FileError("the script '" + path + "' does not exist");
    }
    if (std::filesystem::is_directory(p, ec)) {
        throw FileError("the script '" + path + "' is a folder, not a script");
    }
    auto size = std::filesystem::file_size(p, ec);
    if (ec) {
        throw FileError("the script '" + path + "' cannot be read: " + ec.message());
    }
    if (size > kMaxScriptBytes) {
        throw FileError("the script '" + path + "' is " + std::to_string(size) +
                        " bytes long; a script of more than " +
                        std::to_string(kMaxScriptBytes >> 20) + " MB is not read");
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        throw FileError("the script '" + path + "' cannot be opened for reading");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw FileError("the script '" + path + "' cannot be read");
    }
    return EvaluateText(text.str(), path);
}

EngineValue ScriptEvaluator::EvaluateText(const std::string& text, const std::string& path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    std::string key = ec ? path : canonical.string();
    for (const std::string& open : importing_) {
        if (open == key) {
            throw Error("Import: the script '" + path + "' imports itself");
        }
    }
    if (importing_.size() >= kMaxImportDepth) {
        throw Error("Import: scripts are nested more than " + std::to_string(kMaxImportDepth) +
                    " deep at '" + path + "'");
    }

    EngineScript script;
    try {
        script = ReadEngineScript(text);
    } catch (const ScriptError& e) {
        throw ScriptError(e.Line(), e.what() + Where(path, e.Line()), e.ScriptsOwn());
    }

    importing_.push_back(key);
    struct Pop {
        std::vector<std::string>& v;
        ~Pop() { v.pop_back(); }
    } pop{importing_};

    std::string folder = std::filesystem::path(key).parent_path().string();
    std::map<std::string, EngineValue> variables;
    std::map<std::string, int> userFunctions;
    for (const ScriptFunctionDefinition& f : script.functions) {
        userFunctions.emplace(Lower(f.name), f.line);
    }

    EngineValue last;
    for (const ScriptStatement& s : script.statements) {
        if (s.function.empty()) {
            auto it = variables.find(Lower(s.variable));
            if (it == variables.end()) {
                throw Error(s.variable + " is not defined" + Where(path, s.line));
            }
            last = it->second;
            continue;
        }
        if (auto user = userFunctions.find(Lower(s.function)); user != userFunctions.end()) {
            throw Error(s.function + ": a user function (defined on line " +
                        std::to_string(user->second) +
                        "); the built-in engine does not run user functions, AviSynth+ does" +
                        Where(path, s.line));
        }
        const FunctionSpec* sig = table_.Find(s.function);
        if (sig == nullptr) {
            std::string why;
            if (!script.plugins.empty()) {
                std::string list;
                for (const ScriptPluginLine& pl : script.plugins) {
                    list += (list.empty() ? "" : ", ") +
                            std::filesystem::path(pl.path).filename().string();
                }
                why = s.function +
                      ": not a function of the built-in engine; it presumably comes from a "
                      "plug-in the script loads (" +
                      list + "), and the built-in engine does not load plug-ins";
            } else {
                why = "There is no function named '" + s.function +
                      "' in the built-in engine (it serves AviSynth's core functions only; "
                      "plug-in functions and user functions need AviSynth+)";
            }
            throw Error(why + Where(path, s.line));
        }
        std::vector<EngineValue> values;
        values.reserve(s.arguments.size());
        int depth = 1;
        for (const ScriptArgument& a : s.arguments) {
            switch (a.kind) {
            case ScriptArgument::Kind::Int:
                values.push_back(EngineValue::OfInt(a.integer));
                break;
            case ScriptArgument::Kind::Float:
                values.push_back(EngineValue::OfFloat(a.number));
                break;
            case ScriptArgument::Kind::Bool:
                values.push_back(EngineValue::Of(a.boolean));
                break;
            case ScriptArgument::Kind::String:
                values.push_back(EngineValue::OfString(a.text));
                break;
            case ScriptArgument::Kind::Variable: {
                auto it = variables.find(Lower(a.text));
                if (it == variables.end()) {
                    throw Error(s.function + ": " + a.text + " is not defined" +
                                Where(path, s.line));
                }
                values.push_back(it->second);
                if (it->second.type == EngineValue::Type::Clip) {
                    auto d = depth_.find(it->second.clip.get());
                    depth = std::max(depth, (d != depth_.end() ? d->second : 1) + 1);
                }
                break;
            }
            }
        }
        try {
            if (depth > kMaxChainDepth) {
                throw Error("the chain of filters is more than " + std::to_string(kMaxChainDepth) +
                            " calls deep");
            }
            const FunctionSpec& chosen = table_.Choose(*sig, values);
            Arguments args = table_.Bind(chosen, std::move(values));
            CallSite site{context_, *this, folder};
            EngineValue made = chosen.Code(args, site);
            if (made.type == EngineValue::Type::Clip) {
                const ClipInfo& vi = made.clip->Info();
                const std::uint64_t bytes = FrameBytes(vi);
                const std::string size = std::to_string(vi.Width) + "x" +
                                         std::to_string(vi.Height) + " " +
                                         PixelFormatName(vi.Format);
                if (bytes > kMaxFrameBytes) {
                    throw Error(chosen.Name + ": a " + size + " frame needs " + Megabytes(bytes) +
                                ", more than the engine's limit of " + Megabytes(kMaxFrameBytes) +
                                " a frame");
                }
                const bool fresh = depth_.find(made.clip.get()) == depth_.end();
                if (fresh && made.clip->MakesPictures()) {
                    frameBytes_ += bytes;
                    if (frameBytes_ > kMaxScriptFrameBytes) {
                        throw Error(chosen.Name + ": with this " + size +
                                    " frame the script's filters hold more than " +
                                    Megabytes(kMaxScriptFrameBytes) +
                                    " of frames at once, the engine's limit");
                    }
                }
                int& known = depth_[made.clip.get()];
                known = std::max(known, depth);
            }
            variables[Lower(s.variable)] = std::move(made);
        } catch (const ScriptError&) {
            throw; // an imported script's own report, already placed
        } catch (const Error& e) {
            throw Error(e.what() + Where(path, s.line));
        }
    }

    if (script.result.empty()) {
        throw Error("the script returns nothing: its last line must be the variable of the "
                    "result, as the workbench writes it" +
                    Where(path, 0));
    }
    if (last.type != EngineValue::Type::Clip) {
        throw Error("the script's result " + script.result + " is not a clip but " +
                    last.Describe() + Where(path, script.resultLine));
    }
    return last;
}

} // namespace tov::engine
