// A conversion context, single-value calls into a destination of an exact size,
// and block columns laid out as a fetched block holds them.
#ifndef XQ_TEST_D2C_UTIL_H
#define XQ_TEST_D2C_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "test_cvt_util.h"
#include "xq/ucvt.h"
#include "vexa/vexa_d2c_int.h"

// The same context as the application-to-server tests use, without a conversion mode.
inline vexa_zone_info
d2c_ctx(int32_t local = PG_UTF8, int32_t server = PG_UTF8)
{
    return cvt_ctx(local, server);
}

inline vexa_zone_info
d2c_wide_ctx()
{
    vexa_zone_info zi = d2c_ctx();
    zi.app_code = 12;
    return zi;
}

struct D2cOut {
    int32_t rc;
    std::string bytes;  // the destination's bytes up to written (plus nothing)
    std::vector<char> buf;  // the whole destination
    int32_t consumed;
    int64_t written;
    int64_t full;
};

inline D2cOut
d2c_run(int32_t dtype, const std::string& src, int16_t ctype, int64_t dst_size,
        const vexa_zone_info& zi, int32_t prec = 0, int32_t scale = 0, bool null_dst = false)
{
    D2cOut o{};
    o.buf.assign(static_cast<size_t>(dst_size > 0 ? dst_size : 0), '\x7f');
    vexa_type_desc td{dtype, prec, scale, nullptr};
    vexa_zone_info z = zi;
    o.rc = vexa_dtype2ctype(&td, src.data(), static_cast<int32_t>(src.size()), ctype,
                            null_dst ? nullptr : o.buf.data(), dst_size, &z, &o.consumed,
                            &o.written, &o.full);
    if (o.written >= 0 && o.written <= dst_size) {
        o.bytes.assign(o.buf.data(), static_cast<size_t>(o.written));
    }
    return o;
}

template <typename T>
inline std::string
d2c_bytes(T v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// A column of fixed cells or string cells with its state bytes (0 = NULL).
struct D2cColumn {
    bdta3_col col{};
    bdta3_coldata data{};
    std::vector<uint8_t> states;
    std::vector<uint8_t> cells;
    std::vector<bdta3_colstr> strs;
    std::vector<std::string> texts;

    template <typename T> void fixed(const std::vector<T>& values, std::vector<uint8_t> st = {})
    {
        cells.resize(values.size() * sizeof(T));
        memcpy(cells.data(), values.data(), cells.size());
        states = st.empty() ? std::vector<uint8_t>(values.size(), 1) : st;
        link(cells.data());
    }

    // Each text is split into the cell text and its trailing blanks.
    void strings(const std::vector<std::string>& values, std::vector<uint8_t> st = {},
                 bool keep_blanks = false)
    {
        texts = values;
        strs.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string& t = texts[i];
            size_t end = t.size();
            while (!keep_blanks && end > 0 && t[end - 1] == ' ') {
                --end;
            }
            strs[i].len = static_cast<int32_t>(end);
            strs[i].n_blanks = static_cast<int32_t>(t.size() - end);
            strs[i].data = const_cast<char*>(texts[i].data());
        }
        states = st.empty() ? std::vector<uint8_t>(values.size(), 1) : st;
        link(strs.data());
    }

    void link(void* values)
    {
        data.states = states.data();
        data.values = values;
        col.data = &data;
        col.all_not_null = 0;
        col.row_sel = nullptr;
    }

    D2cColumn() = default;
    D2cColumn(const D2cColumn&) = delete;
    D2cColumn& operator=(const D2cColumn&) = delete;
};

// The application side of a column-wise call: n rows of elem bytes, indicator,
// written lengths, flags, status and counters.
struct D2cRun {
    std::vector<char> data;
    std::vector<int64_t> ind;
    std::vector<int64_t> wlen;
    std::vector<int32_t> consumed;
    std::vector<int64_t> written;
    std::vector<uint8_t> flags;
    std::vector<int16_t> status;
    vexa_fill_info fill{};
    vexa_row_err_info err{};
    int32_t rc = 0;

    D2cRun(uint32_t n, int64_t elem, bool with_ind = true)
        : data(static_cast<size_t>(n * elem), '\x7f'), ind(n, 99), wlen(n, 99), consumed(n, 99),
          written(n, 99), flags(n, 0), status(n, 0)
    {
        fill = {data.data(), elem, with_ind ? ind.data() : nullptr, with_ind ? ind.data() : nullptr,
                wlen.data()};
        err.row_failed = flags.data();
        err.row_failed_capacity = n;
        err.status = status.data();
        err.column = 2;
    }

    int32_t go(int32_t dtype, const D2cColumn& c, uint32_t first, uint32_t count, int16_t ctype,
               const vexa_zone_info& zi, int32_t prec = 0, int32_t scale = 0)
    {
        vexa_type_desc td{dtype, prec, scale, nullptr};
        vexa_zone_info z = zi;
        rc = vexa_dtype2ctype_ex(&td, &c.col, first, count, ctype, &z, consumed.data(),
                                 written.data(), &fill, &err);
        return rc;
    }

    std::string row(uint32_t i, size_t n) const
    {
        return std::string(data.data() + i * fill.elem_size, n);
    }
};

#endif
