// The routing tests' blocks and partition nodes (fldr_route_nodes.h), the blocks
// checked as they are made.
#ifndef XQ_TESTS_FLDR_ROUTE_FIXTURE_H
#define XQ_TESTS_FLDR_ROUTE_FIXTURE_H

#include <optional>
#include <string>
#include <vector>

#include "fldr_route_nodes.h"
#include "fldr_test_env.h"

namespace fldr_test {

// A block of the column types with the rows given column by column.
inline bdta3*
make_block(rt_memobj* mem, const std::vector<uint16_t>& types,
           const std::vector<std::vector<dop_data>>& cols)
{
    bdta3* b = build_block(mem, types, cols);
    EXPECT_NE(b, nullptr);
    return b;
}

// A range bound block of one key type (see build_bounds).
inline bdta3*
make_bounds(rt_memobj* mem, uint16_t key_type, const std::vector<dop_data>& keys,
            const std::vector<int32_t>& results, std::optional<int32_t> all_result = std::nullopt)
{
    bdta3* b = build_bounds(mem, key_type, keys, results, all_result);
    EXPECT_NE(b, nullptr);
    return b;
}

}  // namespace fldr_test

#endif
