// Arbitrary bytes as a function text: the parse must never fail, and its results must keep
// the shape that the user-function and graph writers rely on.
#include "catalogue/clsFunction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok, const char* rule) {
    if (!ok) {
        std::fprintf(stderr, "function text parser broke a rule: %s\n", rule);
        std::abort();
    }
}

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::vector<std::string> Items(const tov::KeyedCollection<std::string>& collection,
                               const std::string& prefix) {
    std::vector<std::string> items;
    for (auto it = collection.begin(); it != collection.end(); ++it) {
        Check(it.key() == prefix + std::to_string(items.size()), "keys run in order from 0");
        items.push_back(*it);
    }
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tov::clsFunction f;
    f.SetFuncText(text);

    const bool crlfText = Has(text, "\r\n");
    const std::vector<std::string> lines = Items(f.BodyLines(), "L");
    const std::vector<std::string> params = Items(f.Parameters(), "P");

    const std::vector<std::string> exact = Items(f.ExactBodyLines(), "L");
    Check(exact.size() == lines.size(), "exact lines and stored lines pair up");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        Check(!Has(line, "\r\n"), "a body line holds no CR LF");
        Check(crlfText || !Has(line, "\n"), "without CR LF, a body line holds no LF");
        Check(!Has(line, "\""), "a body line holds no double quote");
        std::string turned = exact[i];
        std::replace(turned.begin(), turned.end(), '"', '\'');
        Check(turned == line, "a stored line is its exact line with double quotes turned");
    }
    // Braces that nest: the body is whole, so its braces outside strings and comments balance,
    // which a second parse of the body in a fresh definition shows by giving it back.
    if (!exact.empty() && !crlfText) {
        std::string again = "function G() {";
        for (const std::string& line : exact) {
            again += line + "\n";
        }
        again += "}";
        tov::clsFunction g;
        g.SetFuncText(again);
        Check(!g.Unbalanced(), "a body taken whole closes its own braces");
    }
    for (const std::string& piece : params) {
        // A second "(" before the header's ")" stays in a piece; a comma or ")" never does.
        Check(!Has(piece, ",") && !Has(piece, ")"),
              "a parameter piece holds no comma or closing parenthesis");
        Check(!Has(piece, "\"") && !Has(piece, "'"), "a parameter piece holds no quote");
    }

    const std::string& header = f.FuncHeader();
    if (!header.empty()) {
        Check(header.size() >= 9 && header.back() == ')', "a header ends with ')'");
        Check(!Has(header, "\"") && !Has(header, "'"), "a header holds no quote");
        std::string word = header.substr(0, 8);
        for (char& c : word) {
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        Check(word == "function", "a header starts with the word function");
    }
    Check(!Has(f.FuncName(), "(") && !Has(f.FuncName(), ")"), "a name holds no parenthesis");
    Check(header.empty() ? f.FuncName().empty() && lines.empty() && params.empty() : true,
          "without a header there is no name, body or parameter");
    const std::size_t open = text.find('{');
    const std::size_t close = text.find('}', open == std::string_view::npos ? 0 : open);
    const bool braces = open != std::string_view::npos && close != std::string_view::npos;
    Check(braces || (params.empty() && lines.empty()),
          "parameters and body lines only come with a '{' and a '}' after it");
    Check(!f.Unbalanced() || (params.empty() && lines.empty()),
          "an unbalanced body gives no lines and no parameters");

    const std::string& description = f.Description();
    Check(!Has(description, "#") && !Has(description, "  "),
          "a description holds no '#' and no double space");
    Check(description.empty() || (description.front() != ' ' && description.back() != ' '),
          "a description is trimmed");
    Check(!Has(description, crlfText ? "\r\n" : "\n"), "a description is one line");

    // The same text parsed again, on an object that held it already, gives the same results.
    f.SetFuncText(text);
    Check(Items(f.BodyLines(), "L") == lines && Items(f.Parameters(), "P") == params,
          "a second parse gives the same results");
    return 0;
}
