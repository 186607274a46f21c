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

// The lines of a sub-graph, as a singly linked run of indexes into one pool of line texts,
// so that putting one run in front of another costs nothing whatever their lengths. `open`
// is true when the run ends in the unterminated error line "Blur (v4) has missing child(s)",
// which also swallows whatever lines would follow it.
struct LinePool {
    std::vector<std::string> text;
    std::vector<std::size_t> next;
    static constexpr std::size_t End = static_cast<std::size_t>(-1);
    std::size_t Add(std::string line) {
        text.push_back(std::move(line));
        next.push_back(End);
        return text.size() - 1;
    }
};

struct Lines {
    std::size_t head = LinePool::End;
    std::size_t tail = LinePool::End;
    bool open = false;
    bool Empty() const { return head == LinePool::End; }
};

Lines Single(LinePool& pool, std::string line) {
    std::size_t i = pool.Add(std::move(line));
    return Lines{i, i, false};
}

// a := a followed by b.
void Append(LinePool& pool, Lines& a, const Lines& b) {
    if (b.Empty()) {
        return;
    }
    if (a.Empty()) {
        a = b;
        return;
    }
    pool.next[a.tail] = b.head;
    a.tail = b.tail;
    a.open = b.open;
}

Lines MissingChildLines(LinePool& pool, const clsFilter& f) {
    Lines l = Single(pool, "Graph not complete,");
    // The filter's name first: the variable alone means nothing to the user.
    Append(pool, l, Single(pool, f.ObjectName + " (" + f.Variable + ") has missing child(s)"));
    l.open = true;
    return l;
}

// own := result(g, own): g's lines, then own's unless g's lines end in the error text.
void Prepend(LinePool& pool, Lines& own, Lines sub) {
    if (!sub.open) {
        Append(pool, sub, own);
    }
    own = sub;
}

Lines CollectLineList(const clsWorkplace& wp, const clsFilter& top, LinePool& pool) {
    struct Frame {
        const clsFilter* f;
        std::size_t next = 0; // next input to visit
        Lines own;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{&top, 0, {}});
    Lines ret;
    bool returning = false;
    while (!stack.empty()) {
        Frame& fr = stack.back();
        const clsFilter& f = *fr.f;
        const auto& inputs = f.InputList();
        if (inputs.empty()) { // no clip inputs: the connectors follow the clip parameters
            ret = Single(pool, f.CodeLine());
            stack.pop_back();
            returning = true;
            continue;
        }
        if (inputs.size() == 1) {
            if (!returning) {
                const clsFilter* g = wp.GetTargetFilter(*inputs[0]);
                if (g == nullptr) {
                    ret = MissingChildLines(pool, f);
                    stack.pop_back();
                    returning = true;
                } else {
                    stack.push_back(Frame{g, 0, {}});
                }
                continue;
            }
            if (!ret.open) {
                Append(pool, ret, Single(pool, f.CodeLine()));
            }
            stack.pop_back();
            continue;
        }
        // Two or three inputs: each input's lines go in front of what came before.
        if (returning) {
            Prepend(pool, fr.own, ret);
            returning = false;
        }
        bool descended = false;
        while (fr.next < inputs.size()) {
            const clsFilter* g = wp.GetTargetFilter(*inputs[fr.next++]);
            if (g == nullptr) {
                fr.own = MissingChildLines(pool, f);
                continue;
            }
            stack.push_back(Frame{g, 0, {}});
            returning = false;
            descended = true;
            break;
        }
        if (descended) {
            continue;
        }
        ret = fr.own;
        Append(pool, ret, Single(pool, f.CodeLine()));
        ret.open = false;
        stack.pop_back();
        returning = true;
    }
    return ret;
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
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.isEdgeOf) {
            edge(*it.f);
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
    LinePool pool;
    Lines l = CollectLineList(*this, filter, pool);
    std::string text;
    std::size_t size = acc.size();
    for (const auto& line : pool.text) {
        size += line.size() + 2;
    }
    text.reserve(size);
    for (std::size_t i = l.head; i != LinePool::End; i = pool.next[i]) {
        text += pool.text[i];
        if (i != l.tail || !l.open) {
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
