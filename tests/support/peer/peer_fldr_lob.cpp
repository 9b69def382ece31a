// The loader's LOB piece messages (command 61) as the peer received them: each
// value reassembled by (set id, column, row), with the message flags checked.
#include <tuple>

#include "xq/cpu.h"
#include "xq_peer.h"

namespace xqpeer {

// Rebuilds the loader's LOB values from the logged messages of command 61. Each message body is a
// run of records whose data is appended to the value with the same set id, column and row, so the
// log must be in order of arrival. Checks continue after a problem, but out.error keeps the first
// one. Completeness is tested at the end, since a value may span several messages.
LobPieces
lob_pieces(const std::vector<Request>& log)
{
    LobPieces out;
    std::map<std::pair<uint32_t, uint16_t>, bool> ended;  // (set id, column) closed
    auto fail = [&](const std::string& why) {
        if (out.error.empty()) {
            out.error = why;
        }
    };
    for (const Request& r : log) {
        if (r.cmd != 61) {
            continue;
        }
        const Bytes& m = r.msg;
        if (m.size() < 64) {
            fail("short header");
            continue;
        }
        const uint32_t body = cpu_read_4bytes(m.data() + 6);
        if (cpu_read_4bytes(m.data()) != 0xFFFFFFFFu || body + 64 > m.size()) {
            fail("bad header");
            continue;
        }
        const uint32_t set_id = cpu_read_4bytes(m.data() + 20);
        const uint32_t last_col = cpu_read_4bytes(m.data() + 52);
        const uint32_t end_col = cpu_read_4bytes(m.data() + 56);
        out.flags.push_back({last_col, end_col});
        size_t p = 64;
        const size_t end = 64 + static_cast<size_t>(body);
        // Stands for "no record seen", so that a message without records does not close a column.
        uint16_t col = 0xFFFF;
        while (p < end) {
            if (end - p < 8) {
                fail("record past the body");
                break;
            }
            col = cpu_read_2bytes(m.data() + p);
            const uint16_t row = cpu_read_2bytes(m.data() + p + 2);
            const uint32_t total = cpu_read_4bytes(m.data() + p + 4);
            const auto key = std::make_tuple(set_id, col, row);
            if (ended[{set_id, col}]) {
                fail("a record after its column ended");
            }
            // A NULL record is only the 8 bytes of column, row and total, without offset or piece
            // length.
            if (total == 0xFFFFFFFFu) {
                out.nulls.insert(key);
                p += 8;
                continue;
            }
            if (end - p < 16) {
                fail("record past the body");
                break;
            }
            const uint32_t off = cpu_read_4bytes(m.data() + p + 8);
            const uint32_t k = cpu_read_4bytes(m.data() + p + 12);
            // The test for 16 bytes above keeps this subtraction from wrapping around.
            if (k > end - p - 16) {
                fail("piece past the body");
                break;
            }
            // Creates the entry even for a piece of length 0, so an empty value differs from a
            // NULL.
            Bytes& v = out.values[key];
            // Pieces must join without gaps: a 10-byte value may come as offset 0 with 6 bytes,
            // then offset 6 with 4.
            if (off != v.size()) {
                fail("a piece out of order");
            }
            v.insert(v.end(), m.begin() + static_cast<long>(p + 16),
                     m.begin() + static_cast<long>(p + 16 + k));
            // This total states no length, so neither the check here nor the final one compares
            // sizes for it.
            if (total == 0xFFFFFFFEu) {
                out.special.insert(key);
            } else if (v.size() > total) {
                fail("a value longer than its total");
            }
            out.totals[key] = total;
            p += 16 + k;
        }
        // Closes the column of the last record in the message; a later record for the same set and
        // column is then reported.
        if (end_col == 1 && col != 0xFFFF) {
            ended[{set_id, col}] = true;
        }
        out.messages++;
    }
    for (const auto& [key, total] : out.totals) {
        if (total != 0xFFFFFFFEu && out.values[key].size() != total) {
            fail("a value left incomplete");
        }
    }
    return out;
}

}  // namespace xqpeer
