/*
 * Splits a space-separated word list and answers questions on it: all words, the nth one, their
 * count, and the list without a given word. Only the space character separates words. Runs of
 * spaces count as one, and leading or trailing spaces yield no empty words.
 */
#include "graph/modList.h"

namespace tov::modList {

std::vector<std::string_view> Words(std::string_view list) {
    // The views point into list, so its text must outlive the result.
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
    // Words count from 1; 0, negatives and an n past the last word all give empty text.
    if (n < 1) {
        return {};
    }
    int k = 0;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') {
            ++i;
        }
        std::size_t start = i;
        while (i < list.size() && list[i] != ' ') {
            ++i;
        }
        if (i > start && ++k == n) {
            return std::string(list.substr(start, i - start));
        }
    }
    return {};
}

int WordCount(std::string_view list) {
    return static_cast<int>(Words(list).size());
}

std::string RemoveWord(std::string_view list, std::string_view word) {
    std::string result;
    for (std::string_view w : Words(list)) {
        // Drops every exact, case-sensitive match and rejoins the rest with single spaces:
        // removing "a" from " a b  a c" gives "b c".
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
