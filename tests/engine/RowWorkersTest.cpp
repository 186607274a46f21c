/*
 * Tests RowWorkers, built with a thread count, which hands rows to a callback in bands given as
 * half-open ranges [first, last). Run covers a single row count, and RunPlanes covers a list of
 * per-plane row counts and also passes the plane index. Every row of every plane must reach the
 * callback exactly once for each thread count. A band that throws must surface from Run, and the
 * same workers must keep serving later calls.
 */
#include "engine/RowWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tov::engine {
namespace {

// Counters are atomic because bands may run at once. The row counts include zero, one, and 63 and
// 1081, which do not split evenly between two or four threads.
TEST(RowWorkersTest, BandsCoverEveryRowOnce) {
    for (int threads : {1, 2, 4}) {
        RowWorkers workers(threads);
        for (int rows : {0, 1, 63, 64, 200, 1081}) {
            // A vector of atomics cannot be resized, so it is built at its final size, with each
            // counter value-initialized to zero.
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
            workers.Run(rows, [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    ++seen[static_cast<std::size_t>(y)];
                }
            });
            for (int y = 0; y < rows; ++y) {
                ASSERT_EQ(seen[static_cast<std::size_t>(y)], 1)
                    << threads << " threads, " << rows << " rows, row " << y;
            }
        }
    }
}

// Plane lists shaped like 4:2:0 pictures, a single plane, three equal planes, and an odd luma
// height of 97 over 48-row chroma.
TEST(RowWorkersTest, PlaneBandsCoverEveryRowOfEveryPlaneOnce) {
    const std::vector<std::vector<int>> pictures = {
        {576, 288, 288}, {1080, 540, 540}, {97, 48, 48}, {130}, {65, 65, 65}};
    for (int threads : {1, 2, 3}) {
        RowWorkers workers(threads);
        for (const std::vector<int>& rows : pictures) {
            std::vector<std::vector<std::atomic<int>>> seen;
            for (int r : rows) {
                seen.emplace_back(static_cast<std::size_t>(r));
            }
            workers.RunPlanes(rows, [&](int plane, int first, int last) {
                for (int y = first; y < last; ++y) {
                    ++seen[static_cast<std::size_t>(plane)][static_cast<std::size_t>(y)];
                }
            });
            for (std::size_t p = 0; p < rows.size(); ++p) {
                for (int y = 0; y < rows[p]; ++y) {
                    ASSERT_EQ(seen[p][static_cast<std::size_t>(y)], 1)
                        << threads << " threads, plane " << p << " row " << y;
                }
            }
        }
    }
}

// Any band starting past row 0 throws, so the throw is only seen if Run splits 1000 rows into more
// than one band. The second Run on the same object must then still cover all 1000 rows.
TEST(RowWorkersTest, AFailingBandIsRethrownAndTheWorkersGoOn) {
    RowWorkers workers(2);
    EXPECT_THROW(workers.Run(1000,
                             [](int first, int) {
                                 if (first > 0) {
                                     throw std::runtime_error("band failed");
                                 }
                             }),
                 std::runtime_error);
    std::atomic<int> rows{0};
    workers.Run(1000, [&](int first, int last) { rows += last - first; });
    EXPECT_EQ(rows, 1000);
}

} // namespace
} // namespace tov::engine
