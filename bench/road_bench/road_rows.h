// The rows every road of the benchmark fetches: row i (from 0) of table T(ID INT,
// BIG BIGINT, NAME VARCHAR(32), AMOUNT DEC(18,4), STAMP TIMESTAMP), the row set the
// application binds them into, and a checksum over a row set so that each road
// proves it delivered the same values.
#ifndef XQ_BENCH_ROAD_ROAD_ROWS_H
#define XQ_BENCH_ROAD_ROAD_ROWS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "xqvexa.h"

namespace road {

constexpr uint32_t kRowSet = 1000;  // rows per fetch on every road
constexpr size_t kNameCap = 33;  // VARCHAR(32) and its NUL

// Rows in the table: XQ_ROAD_ROWS when set to a positive number, else 1,000,000.
uint32_t row_count();

// Row i as the text its columns are loaded from (amount "123456.7890", stamp
// "2024-01-01 00:00:00.000000").
struct TextRow {
    int32_t id;
    int64_t big;
    std::string name;
    std::string amount;
    std::string stamp;
};
TextRow text_row(uint32_t i);

// One row set in the C types the application binds: the same buffers on each road.
struct RowSet {
    int32_t id[kRowSet];
    int64_t big[kRowSet];
    char name[kRowSet][kNameCap];
    double amount[kRowSet];
    vexa_timestamp_struct stamp[kRowSet];
    slength id_ind[kRowSet], big_ind[kRowSet], name_ind[kRowSet], amount_ind[kRowSet],
        stamp_ind[kRowSet];
};

// Adds the first n rows of rs to sum (order-free: rows may come in any order).
void checksum(const RowSet& rs, uint32_t n, uint64_t* sum);
// The checksum of rows 0..count-1 as generated.
uint64_t expected_checksum(uint32_t count);

// Days since 1970-01-01 to a civil date, and back.
void civil_of_days(int64_t days, int32_t* y, uint32_t* m, uint32_t* d);
int64_t days_of_civil(int32_t y, uint32_t m, uint32_t d);
// "YYYY-MM-DD HH:MM:SS[.ffffff]" into *ts; false when it is not in that form.
bool parse_stamp(const char* p, size_t n, vexa_timestamp_struct* ts);

}  // namespace road

#endif
