// Output parameters and per-row affected counts of the peer's EXECUTE answers,
// in the layout the session's message version asks for.
#include <algorithm>

#include "peer_priv.h"

namespace xqpeer {

namespace {

// Below message version 18 0xFFFD is a length like any other, and a value of
// that many bytes goes with it; from 18 on it means "no value" and such a value
// takes the long form.
void
write_value(MsgWriter& w, uint16_t msg_ver, const OutValue& v)
{
    switch (v.kind) {
    case OutValue::kNull:
        w.u16(0xFFFE);
        return;
    case OutValue::kAbsent:
        w.u16(0xFFFD);
        return;
    case OutValue::kData:
        if (v.bytes.size() > 0xFFFD || (v.bytes.size() == 0xFFFD && msg_ver >= 18)) {
            w.u16(0xFFFF);
            w.u32(static_cast<uint32_t>(v.bytes.size()));
        } else {
            w.u16(static_cast<uint16_t>(v.bytes.size()));
        }
        w.bytes(v.bytes.data(), v.bytes.size());
        return;
    }
}

}  // namespace

void
write_out_params(MsgWriter& w, uint16_t msg_ver, const Result& res)
{
    if (!res.out_values.empty()) {
        if (res.param_num == 0) {
            w.h16(32, static_cast<uint16_t>(res.out_values.size()));
        }
        if (msg_ver < 12) {
            size_t rows = 0;
            for (const auto& p : res.out_values) {
                rows = std::max(rows, p.size());
            }
            for (size_t k = 0; k < rows; k++) {
                // Every row has an entry in this layout: no value goes as NULL.
                for (const auto& p : res.out_values) {
                    const bool none = k >= p.size() || p[k].kind == OutValue::kAbsent;
                    write_value(w, msg_ver, none ? OutValue{OutValue::kNull, {}} : p[k]);
                }
            }
        } else {
            for (const auto& p : res.out_values) {
                std::vector<const OutValue*> entries;
                for (const OutValue& v : p) {
                    if (v.kind != OutValue::kAbsent || msg_ver >= 18) {
                        entries.push_back(&v);
                    }
                }
                w.u32(static_cast<uint32_t>(entries.size()) | res.out_count_flags);
                for (const OutValue* v : entries) {
                    write_value(w, msg_ver, *v);
                }
            }
        }
    }
    if (!res.row_counts.empty()) {
        w.h8(59, static_cast<uint8_t>(res.rows_retid_flag | 0x01));
        w.u32(static_cast<uint32_t>(res.row_counts.size()));
        for (uint64_t c : res.row_counts) {
            w.u64(c);
        }
    }
}

}  // namespace xqpeer
