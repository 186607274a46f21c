/*
 * Tests KeyedCollection: values iterate in insertion order, keys compare ignoring letter case, and
 * ItemAt counts from 1. Duplicate keys, missing keys and out-of-range indexes throw KeyError,
 * while TryItem returns nullptr.
 */
#include "base/KeyedCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tov::KeyedCollection;
using tov::KeyError;

TEST(KeyedCollection, KeepsInsertionOrderAndIgnoresLetterCase) {
    KeyedCollection<int> c;
    c.Add("V0", 0);
    c.Add("v3", 3);
    c.Add("V1", 1);
    std::vector<int> order;
    for (int v : c) {
        order.push_back(v);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1}));
    // The key "V3" finds the value added as "v3".
    EXPECT_EQ(c.Item("V3"), 3);
    EXPECT_TRUE(c.Exists("v1"));
    // ItemAt counts from 1, so position 2 is the second value added, 3.
    EXPECT_EQ(c.ItemAt(2), 3);
}

TEST(KeyedCollection, DuplicateAndMissingKeysAreErrors) {
    // unique_ptr values show that the collection takes move-only values.
    KeyedCollection<std::unique_ptr<int>> c;
    c.Add("Blur", std::make_unique<int>(1));
    // "BLUR" collides with "Blur".
    EXPECT_THROW(c.Add("BLUR", std::make_unique<int>(2)), KeyError);
    EXPECT_THROW(c.Item("Sharpen"), KeyError);
    EXPECT_THROW(c.Remove("Sharpen"), KeyError);
    // With one item, both 0 and 2 are outside the 1-based range.
    EXPECT_THROW(c.ItemAt(0), KeyError);
    EXPECT_THROW(c.ItemAt(2), KeyError);
    EXPECT_EQ(c.TryItem("sharpen"), nullptr);
    EXPECT_EQ(*c.Item("blur"), 1);
}

TEST(KeyedCollection, RemovedKeyCanBeAddedAgainAtTheEnd) {
    KeyedCollection<int> c;
    c.Add("a", 1);
    c.Add("b", 2);
    // Remove matches "A" to "a" and returns the removed value.
    EXPECT_EQ(c.Remove("A"), 1);
    c.Add("a", 3);
    std::vector<std::string> keys;
    for (auto it = c.begin(); it != c.end(); ++it) {
        keys.push_back(it.key());
    }
    // The re-added "a" goes to the end, after "b".
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(c.Count(), 2u);
}
