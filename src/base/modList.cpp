#include "base/modList.h"

namespace tov::modList {

std::vector<std::string_view> Words(std::string_view list) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') {
            ++i;
        }
        std::size_t start = i;
        while (i < list.size() && list[i] != ' ') {
            ++i;
        }
        if (i > start) {
            words.push_back(list.substr(start, i - start));
        }
    }
    return words;
}

std::string NthWord(int n, std::string_view list) {
    if (n < 1) {
        return {};
    }
    std::vector<std::string_view> words = Words(list);
    return static_cast<std::size_t>(n) <= words.size() ? std::string(words[n - 1]) : std::string();
}

int WordCount(std::string_view list) {
    return static_cast<int>(Words(list).size());
}

std::string RemoveWord(std::string_view list, std::string_view word) {
    std::string result;
    for (std::string_view w : Words(list)) {
        if (w != word) {
            if (!result.empty()) {
                result += ' ';
            }
            result += w;
        }
    }
    return result;
}

} // namespace tov::modList
