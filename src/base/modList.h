#pragma once
// Word lists: texts whose words are separated by spaces (code 32 only; tabs and line breaks
// are ordinary word characters). Positions count from 1.
#include <string>
#include <string_view>
#include <vector>

namespace tov::modList {

// The n-th word, or an empty text when the list has fewer than n words or n < 1.
std::string NthWord(int n, std::string_view list);

// The number of words.
int WordCount(std::string_view list);

// The list without every occurrence of the word, the others in order, single-spaced.
std::string RemoveWord(std::string_view list, std::string_view word);

// All words in order: the linear way to walk a list, where NthWord in a loop would be
// quadratic.
std::vector<std::string_view> Words(std::string_view list);

} // namespace tov::modList
