// Script generation: the walks from a filter towards its sources. They run on explicit
// stacks and splice line lists, so a chain of ten thousand filters neither overflows the
// stack nor costs quadratic copying.
#include "graph/clsWorkplace.h"

#include "base/Errors.h"
#include "base/FileIo.h"
#include "graph/IWorkplaceServices.h"

#include <filesystem>
#include <unordered_set>
#include <vector>

namespace tov {

namespace {

const char* const CrLf = "\r\n";

// A sub-graph's lines in the order the script needs them. A filter with several inputs takes
// its inputs' lines from the last input to the first, so the walk visits them in that order
// and every filter's lines simply follow what came before. An output may feed several
// inputs: its filter's line is written once, where the walk meets it first, which is before
// every line that uses it. `open` is true when the lines end in the unterminated error line
// "Blur (v4) has missing child(s)", which also swallows whatever lines would follow it.
struct Lines {
    std::vector<std::string> text;
    bool open = false;
};

Lines CollectLineList(const clsWorkplace& wp, const clsFilter& top) {
    struct Frame {
        const clsFilter* f;
        std::size_t next = 0; // inputs visited so far, from the last one
        bool open = false;    // what the last sub-graph visited ended in
    };
    Lines out;
    std::unordered_set<const clsFilter*> seen{&top};
    std::vector<Frame> stack{Frame{&top}};
    bool returnedOpen = false;
    bool returning = false;
    auto missing = [&](const clsFilter& f) {
        out.text.push_back("Graph not complete,");
        // The filter's name first: the variable alone means nothing to the user.
        out.text.push_back(f.ObjectName + " (" + f.Variable + ") has missing child(s)");
    };
    while (!stack.empty()) {
        Frame& fr = stack.back();
        const clsFilter& f = *fr.f;
        const auto& inputs = f.InputList();
        if (inputs.empty()) { // no clip inputs: the connectors follow the clip parameters
            out.text.push_back(f.CodeLine());
            stack.pop_back();
            returning = true;
            returnedOpen = false;
            continue;
        }
        if (inputs.size() == 1) {
            if (!returning) {
                const clsFilter* g = wp.GetTargetFilter(*inputs[0]);
                if (g == nullptr) {
                    missing(f);
                    returnedOpen = true;
                    returning = true;
                    stack.pop_back();
                } else if (!seen.insert(g).second) {
                    returning = true;
                    returnedOpen = false;
                } else {
                    stack.push_back(Frame{g});
                }
                continue;
            }
            if (!returnedOpen) {
                out.text.push_back(f.CodeLine());
            }
            stack.pop_back();
            continue;
        }
        // Two or three inputs, from the last: an open input (missing, or ending in the error)
        // ends the walk over them.
        if (returning) {
            returning = false;
            fr.open = returnedOpen;
        }
        bool descended = false;
        while (!fr.open && fr.next < inputs.size()) {
            const clsFilter* g = wp.GetTargetFilter(*inputs[inputs.size() - 1 - fr.next++]);
            if (g == nullptr) {
                missing(f);
                fr.open = true;
                break;
            }
            if (!seen.insert(g).second) {
                continue;
            }
            stack.push_back(Frame{g});
            descended = true;
            break;
        }
        if (descended) {
            continue;
        }
        out.text.push_back(f.CodeLine());
        stack.pop_back();
        returning = true;
        returnedOpen = false;
    }
    out.open = returnedOpen;
    return out;
}

// Pre-order of (filter, its connected inputs' sub-graphs), calling visit(f) for each filter
// and edge(f) once per connected input of f, before that input's sub-graph.
template <class Visit, class Edge>
void WalkSubGraph(const clsWorkplace& wp, const clsFilter& top, Visit visit, Edge edge) {
    struct Item {
        const clsFilter* f;
        bool isEdgeOf; // true: emit edge(f) then nothing else
    };
    std::vector<Item> stack{{&top, false}};
    // An output feeding several inputs of the sub-graph is walked once.
    std::unordered_set<const clsFilter*> seen;
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.isEdgeOf) {
            edge(*it.f);
            continue;
        }
        if (!seen.insert(it.f).second) {
            continue;
        }
        visit(*it.f);
        const auto& inputs = it.f->InputList();
        for (auto in = inputs.rbegin(); in != inputs.rend(); ++in) {
            if (const clsFilter* g = wp.GetTargetFilter(**in)) {
                stack.push_back({g, false});
                stack.push_back({it.f, true});
            }
        }
    }
}

// CR LF line ends throughout; quotes stay as the function text has them, since a placed
// filter's text is built with the right ones.
std::string NormaliseFunctionText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += CrLf;
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += CrLf;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string clsWorkplace::CollectLines(const clsFilter& filter, const std::string& acc) const {
    Lines l = CollectLineList(*this, filter);
    std::string text;
    std::size_t size = acc.size();
    for (const auto& line : l.text) {
        size += line.size() + 2;
    }
    text.reserve(size);
    for (std::size_t i = 0; i < l.text.size(); ++i) {
        text += l.text[i];
        if (i + 1 != l.text.size() || !l.open) {
            text += CrLf;
        }
    }
    if (!l.open) {
        text += acc;
    }
    return text;
}

std::string clsWorkplace::CollectFilterVars(const clsFilter& filter,
                                            const std::string& list) const {
    std::string out = list;
    WalkSubGraph(
        *this, filter,
        [&](const clsFilter& f) {
            if (f.InputList().empty()) {
                out += ' ';
                out += f.Variable;
            }
        },
        [&](const clsFilter& f) {
            out += ' ';
            out += f.Variable;
        });
    return out;
}

std::string clsWorkplace::CollectFunctions(const clsFilter& filter) {
    // The filters in the order of CollectFilterVars' words, less the output node: walked
    // directly instead of writing the words and looking each one up again.
    if (functionFilters_ == 0) {
        return {};
    }
    std::vector<const std::string*> kept;
    std::unordered_set<std::string_view> seen;
    auto take = [&](const clsFilter& f) {
        const std::string& t = f.FunctionText;
        if (!f.IsOutput() && !t.empty() && seen.insert(t).second) {
            kept.push_back(&t);
        }
    };
    WalkSubGraph(
        *this, filter,
        [&](const clsFilter& f) {
            if (f.InputList().empty()) {
                take(f);
            }
        },
        take);
    std::string result;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        result += **it;
        result += CrLf;
        result += CrLf;
    }
    return result;
}

std::string clsWorkplace::CountGraphFilter(const clsFilter& filter, int start) const {
    long long n = start;
    WalkSubGraph(
        *this, filter,
        [&](const clsFilter& f) {
            if (f.InputList().empty()) {
                ++n;
            }
        },
        [&](const clsFilter&) { ++n; });
    return std::to_string(n);
}

std::string clsWorkplace::PluginLines() const {
    std::string lines;
    for (const auto& f : filters_) {
        if (!f->Plugin.empty() && f->Plugin != "Core") {
            lines += CrLf;
            lines += "loadPlugin(\"" + options_.Pluginpath + options_.PathSeparator + f->Plugin +
                     options_.PluginSuffix + "\")";
        }
    }
    return lines;
}

std::string clsWorkplace::AssembleScript(const clsFilter& result, const clsFilter& functionsFrom) {
    std::string text;
    text += "### Tovalis Workbench          #\r\n";
    text += "### generated AviSynth Script  #\r\n";
    text += "### (change at your own risk)  #\r\n";
    text += "\r\n";
    text += "### Plugin Section             #\r\n";
    if (options_.PluginMode == "registry") {
        text += PluginLines() + CrLf + CrLf;
    }
    text += "### Functions Section          #\r\n";
    text += NormaliseFunctionText(CollectFunctions(functionsFrom));
    text += "### Code Section               #\r\n";
    text += CollectLines(result, std::string());
    text += CrLf;
    text += result.Variable;
    return text;
}

std::string clsWorkplace::PreviewFilePath() const {
    return JoinPath(JoinPath(options_.ProgramFolder, "avs"), "tov - Preview.avs");
}

std::string clsWorkplace::RunFilePath() const {
    return JoinPath(JoinPath(options_.ProgramFolder, "avs"), "tov - Temp.avs");
}

void clsWorkplace::WriteScript(const std::string& path, const std::string& text) const {
    EnsureParentFolder(path);
    WriteFileAtomic(path, text);
}

int clsWorkplace::WritePreviewFile(const clsFilter* filter) {
    if (filter == nullptr) {
        return 2;
    }
    WriteScript(PreviewFilePath(), AssembleScript(*filter, *filter));
    return 1;
}

void clsWorkplace::ExecuteGraph() {
    clsFilter* result = GetTargetFilter(*output_->InputList().front());
    if (result == nullptr) {
        if (errorReporter_ != nullptr) {
            errorReporter_->ReportError("generic02");
        }
        return;
    }
    std::string path = RunFilePath();
    WriteScript(path, AssembleScript(*result, *output_));
    if (fileOpener_ != nullptr) {
        fileOpener_->OpenFile(path);
    }
}

} // namespace tov
