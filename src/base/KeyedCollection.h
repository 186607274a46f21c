#pragma once
// The one keyed collection of the program: insertion order, keys compared without letter
// case (ASCII), constant-time lookup. Adding a present key and reading a missing key throw
// KeyError, so a caller can never mistake a failed lookup for an empty item.
#include "base/Errors.h"

#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tov {

std::string FoldKey(std::string_view key);

template <class T> class KeyedCollection {
    struct Entry {
        std::string key;
        T item;
    };
    using List = std::list<Entry>;

public:
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;
        iterator() = default;
        explicit iterator(typename List::iterator it) : it_(it) {}
        T& operator*() const { return it_->item; }
        T* operator->() const { return &it_->item; }
        const std::string& key() const { return it_->key; }
        iterator& operator++() {
            ++it_;
            return *this;
        }
        iterator operator++(int) {
            auto old = *this;
            ++it_;
            return old;
        }
        iterator& operator--() {
            --it_;
            return *this;
        }
        bool operator==(const iterator& o) const { return it_ == o.it_; }

    private:
        typename List::iterator it_;
    };

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        explicit const_iterator(typename List::const_iterator it) : it_(it) {}
        const T& operator*() const { return it_->item; }
        const T* operator->() const { return &it_->item; }
        const std::string& key() const { return it_->key; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++it_;
            return old;
        }
        const_iterator& operator--() {
            --it_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }

    private:
        typename List::const_iterator it_;
    };

    KeyedCollection() = default;
    KeyedCollection(const KeyedCollection&) = delete;
    KeyedCollection& operator=(const KeyedCollection&) = delete;
    KeyedCollection(KeyedCollection&&) = default;
    KeyedCollection& operator=(KeyedCollection&&) = default;

    // Appends; throws KeyError when the key (ignoring letter case) is present.
    T& Add(std::string_view key, T item) {
        std::string folded = FoldKey(key);
        if (index_.count(folded) != 0) {
            throw KeyError("the key '" + std::string(key) + "' is already in the collection");
        }
        entries_.push_back(Entry{std::string(key), std::move(item)});
        index_.emplace(std::move(folded), std::prev(entries_.end()));
        return entries_.back().item;
    }

    // Inserts in front of the item keyed `before`, or appends when there is none.
    T& AddBefore(std::string_view key, T item, std::string_view before) {
        std::string folded = FoldKey(key);
        if (index_.count(folded) != 0) {
            throw KeyError("the key '" + std::string(key) + "' is already in the collection");
        }
        auto at = entries_.end();
        if (!before.empty()) {
            if (auto it = index_.find(FoldKey(before)); it != index_.end()) {
                at = it->second;
            }
        }
        auto pos = entries_.insert(at, Entry{std::string(key), std::move(item)});
        index_.emplace(std::move(folded), pos);
        return pos->item;
    }

    // Throws KeyError when the key is missing.
    T& Item(std::string_view key) { return Find(key)->item; }
    const T& Item(std::string_view key) const { return Find(key)->item; }

    // Null when missing, for callers to whom a missing key is an expected answer.
    T* TryItem(std::string_view key) {
        auto it = index_.find(FoldKey(key));
        return it == index_.end() ? nullptr : &it->second->item;
    }
    const T* TryItem(std::string_view key) const {
        auto it = index_.find(FoldKey(key));
        return it == index_.end() ? nullptr : &it->second->item;
    }

    bool Exists(std::string_view key) const { return index_.count(FoldKey(key)) != 0; }

    // Removes and returns the item; throws KeyError when the key is missing.
    T Remove(std::string_view key) {
        auto it = index_.find(FoldKey(key));
        if (it == index_.end()) {
            throw KeyError("the key '" + std::string(key) + "' is not in the collection");
        }
        auto pos = it->second;
        index_.erase(it);
        T item = std::move(pos->item);
        entries_.erase(pos);
        return item;
    }

    std::size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    void Clear() {
        index_.clear();
        entries_.clear();
    }

    // Position from 1, as the collection's users count; linear, for the odd first-item read.
    T& ItemAt(std::size_t position) {
        if (position < 1 || position > entries_.size()) {
            throw KeyError("position " + std::to_string(position) + " is outside the collection");
        }
        auto it = entries_.begin();
        std::advance(it, position - 1);
        return it->item;
    }
    T& First() { return ItemAt(1); }

    iterator begin() { return iterator(entries_.begin()); }
    iterator end() { return iterator(entries_.end()); }
    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }

private:
    typename List::iterator Find(std::string_view key) {
        auto it = index_.find(FoldKey(key));
        if (it == index_.end()) {
            throw KeyError("the key '" + std::string(key) + "' is not in the collection");
        }
        return it->second;
    }
    typename List::const_iterator Find(std::string_view key) const {
        auto it = index_.find(FoldKey(key));
        if (it == index_.end()) {
            throw KeyError("the key '" + std::string(key) + "' is not in the collection");
        }
        return it->second;
    }

    List entries_;
    std::unordered_map<std::string, typename List::iterator> index_;
};

} // namespace tov
