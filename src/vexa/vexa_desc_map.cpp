// Descriptor values of a server type: the one place that turns the server's type
// code, length and scale into what the application reads from descriptor fields.
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"

extern "C" {

namespace {

// Concise type and date-time/interval code of each interval qualifier 0..12.
constexpr int16_t kIntvConcise[13] = {100, 106, 101, 102, 107, 108, 109,
                                      103, 110, 111, 104, 112, 105};
constexpr int16_t kIntvCode[13] = {1, 7, 2, 3, 8, 9, 10, 4, 11, 12, 5, 13, 6};

bool
intv_has_seconds(uint32_t q)
{
    return q == 6 || q == 9 || q == 11 || q == 12;
}

int32_t
effective_dtype(const vexa_type_desc* td)
{
    // A BLOB with scale 5 carries a class value.
    if (td->dtype == 12 && td->scale == 5) {
        return 119;
    }
    return td->dtype;
}

bool
is_collection(const vexa_type_desc* td)
{
    // The object descriptor begins with its kind; 4 marks a collection.
    if (td->comp == nullptr) {
        return false;
    }
    return *static_cast<const int32_t*>(td->comp) == 4;
}

uint32_t
intv_size(uint32_t s)
{
    uint32_t q = (s >> 8) & 0xFF;
    uint32_t p = (s >> 4) & 0xF;
    uint32_t f = s & 0xF;
    switch (q) {
    case 0:
    case 2:
    case 3:
    case 7:
    case 10:
        return p;
    case 1:
    case 4:
    case 8:
        return p + 3;
    case 5:
        return p + 6;
    case 6:
        return f != 0 ? p + f + 10 : p + 9;
    case 9:
        return f != 0 ? p + f + 7 : p + 6;
    case 11:
        return f != 0 ? p + f + 4 : p + 3;
    case 12:
        return f != 0 ? p + f + 1 : p;
    default:
        return 27;
    }
}

}  // namespace

uint32_t
vexa_get_column_size_by_dtype(const vexa_type_desc* td)
{
    uint32_t s = static_cast<uint32_t>(td->scale);
    switch (td->dtype) {
    case 3:
        return 1;
    case 5:
        return 3;
    case 6:
    case 13:
        return 5;
    case 7:
    case 14:
        return 10;
    case 8:
        return 19;
    case 10:
        return 14;
    case 11:
        return 53;
    case 22:
        return 27;
    case 23:
    case 27:
        return 36;
    case 28:
        return 12;
    case 15:
        return s != 0 ? s + 9 : 8;
    case 16:
    case 26:
        return (s & 0xFFF) != 0 ? (s & 0xFFF) + 20 : 19;
    case 20:
    case 21:
        return intv_size(s);
    default:
        return static_cast<uint32_t>(td->prec);
    }
}

uint32_t
vexa_get_column_display_size_by_dtype(const vexa_type_desc* td, uint8_t dec2double)
{
    uint32_t l = static_cast<uint32_t>(td->prec);
    uint32_t s = static_cast<uint32_t>(td->scale);
    switch (td->dtype) {
    case 3:
        return 1;
    case 5:
        return 4;
    case 6:
    case 13:
        return 6;
    case 7:
        return 11;
    case 8:
        return 20;
    case 10:
    case 11:
        return 54;
    case 14:
        return 10;
    case 22:
        return 27;
    case 23:
    case 27:
        return 36;
    case 28:
        return 18;
    case 9:
        if (l != 0 || s != 0) {
            return s == 129 ? 42 : l + 2;
        }
        return dec2double == 1 ? 54 : 42;
    case 15:
        return s != 0 ? s + 9 : 8;
    case 16:
    case 26:
        return (s & 0xFFF) != 0 ? (s & 0xFFF) + 20 : 19;
    case 17:
    case 18:
        return 2 * l;
    case 20:
    case 21: {
        static constexpr uint32_t kDisp[13] = {28, 40, 29, 27, 30, 43, 56, 28, 41, 54, 30, 53, 33};
        uint32_t q = (s >> 8) & 0xFF;
        return q <= 12 ? kDisp[q] : 27;
    }
    default:
        return l;
    }
}

void
vexa_dtype_2_desc_type(const vexa_type_desc* td, vexa_desc_type_info* out, uint8_t dec2double,
                       int32_t len_cap)
{
    const int32_t dt = effective_dtype(td);
    const int64_t l = static_cast<uint32_t>(td->prec);
    const int32_t s = td->scale;
    auto set = [out](int16_t concise, int16_t sql, int64_t len, int64_t oct, int16_t prec,
                     int16_t scale, int16_t code) {
        out->concise_type = concise;
        out->type = sql;
        out->length = len;
        out->octet_length = oct;
        out->precision = prec;
        out->scale = scale;
        out->dt_code = code;
        out->dt_precision = 0;
    };
    const int64_t csize = vexa_get_column_size_by_dtype(td);
    const int16_t l16 = static_cast<int16_t>(l);
    switch (dt) {
    case 0:
    case 1:
        set(1, 1, l, l, l16, 0, 0);
        return;
    case 2:
        if (td->prec == 512 && s == 6) {
            set(1000, 1000, l, l, l16, 0, 0);
        } else if (s == 8) {
            set(1, 1, l, l, l16, 0, 0);
        } else {
            int64_t n = l;
            if ((s == 0 || s == 9) && len_cap != -1 && l > len_cap) {
                n = len_cap;
            }
            set(2, 2, n, n, static_cast<int16_t>(n), 0, 0);
        }
        return;
    case 3:
        set(3, 3, 1, 1, 1, 0, 0);
        return;
    case 5:
        set(5, 5, 3, l, 3, 0, 0);
        return;
    case 6:
        set(6, 6, 5, l, 5, 0, 0);
        return;
    case 7:
        set(7, 7, 10, l, 10, 0, 0);
        return;
    case 8:
        set(8, 8, 19, l, 19, 0, 0);
        return;
    case 9:
        if (l != 0 || s != 0) {
            set(9, 9, l, s == 129 ? 42 : l + 2, l16, static_cast<int16_t>(s), 0);
        } else if (dec2double == 1) {
            set(11, 11, 53, 8, 53, 0, 0);
        } else {
            set(9, 9, 0, 42, 0, 0, 0);
        }
        return;
    case 10:
        set(10, 10, 24, l, 24, 0, 0);
        return;
    case 11:
        set(11, 11, 53, l, 53, 0, 0);
        return;
    case 12:
        set(12, 12, l, l, l16, 0, 0);
        return;
    case 13:
        set(13, 13, csize, l, l16, 0, 0);
        return;
    case 14:
        set(14, 50, csize, l, 0, 0, 1);
        return;
    case 15:
        set(15, 50, csize, l, static_cast<int16_t>(s), static_cast<int16_t>(s), 2);
        return;
    case 16:
    case 26: {
        int16_t f = static_cast<int16_t>(s & 0xFFF);
        set(16, 50, csize, l, f, f, 3);
        return;
    }
    case 17:
    case 18:
    case 19:
        set(static_cast<int16_t>(dt), static_cast<int16_t>(dt), l, l, l16, 0, 0);
        return;
    case 20:
    case 21: {
        uint32_t q = (static_cast<uint32_t>(s) >> 8) & 0xFF;
        int16_t f = intv_has_seconds(q) ? static_cast<int16_t>(s & 0xF) : 0;
        out->type = 51;
        out->length = csize;
        out->octet_length = l;
        out->precision = f;
        out->scale = f;
        out->dt_precision = (s >> 4) & 0xF;
        if (q <= 12) {
            out->concise_type = kIntvConcise[q];
            out->dt_code = kIntvCode[q];
        }
        return;
    }
    case 22:
        set(22, 22, csize, l, static_cast<int16_t>(s), static_cast<int16_t>(s), 0);
        return;
    case 23:
    case 27:
        set(23, 23, csize, l, static_cast<int16_t>(s), static_cast<int16_t>(s), 0);
        return;
    case 28:
        set(28, 28, l, l, l16, 0, 0);
        return;
    case 117:
        set(26, 26, l, l, l16, 0, 0);
        return;
    case 119: {
        int16_t c = is_collection(td) ? 26 : 24;
        set(c, c, l, l, l16, 0, 0);
        return;
    }
    case 120:
        set(119, 119, l, l, l16, 0, 0);
        return;
    case 121:
        set(25, 25, l, l, l16, 0, 0);
        return;
    case 122:
        set(27, 27, l, l, l16, 0, 0);
        return;
    default:
        set(2, 2, 8188, 8188, 8188, 0, 0);
        return;
    }
}

}  // extern "C"
