// Prints binary JSON as text straight from its bytes, without a value tree. Every
// extent is checked against the data it came with, and nesting is bounded.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "json_int.h"
#include "xq/cpu.h"
#include "xq/xqstr.h"

namespace {

// JSON_FMT_PRETTY is tested as a bit, while JSON_FMT_INDENT must be the whole format value. Every
// format for which this is false prints compact text.
bool
layout(uint32_t format)
{
    return (format & JSON_FMT_PRETTY) != 0 || format == JSON_FMT_INDENT;
}

int32_t
put(xqenv* env, rt_memobj* alloc, xqstr* out, const char* text, uint32_t n)
{
    return xqstr_append_with_length(env, alloc, out, text, n);
}

// Level is that of the members, so the bracket sits one step further out: members at level 2 are
// indented by 4, their closing bracket by 2. The root starts at level 1, so the subtraction cannot
// wrap.
int32_t
close_container(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t format, uint32_t level,
                uint32_t count, const char* bracket)
{
    int32_t rc = 0;
    // An empty container keeps both brackets together under JSON_FMT_INDENT, whereas
    // JSON_FMT_PRETTY indents before the closing bracket even then.
    if ((format & JSON_FMT_PRETTY) || (format == JSON_FMT_INDENT && count > 0)) {
        rc = json_out_indent(env, alloc, out, 2 * (level - 1));
    }
    return rc != 0 ? rc : put(env, alloc, out, bracket, 1);
}

// A container's header at h inside [h, end): its count and the start of its data.
int32_t
container_head(const char* data, uint32_t end, uint32_t h, uint32_t per, uint32_t* n, uint32_t* d0)
{
    // Widened to 64 bits, since a 32-bit sum could wrap for a large h and pass the check.
    if ((uint64_t)h + 4 > end) {
        return JSON_ERR_SYNTAX;
    }
    *n = cpu_read_4bytes(data + h) & JSONB_WORD_LEN;
    // per is the number of 4-byte entry words per member: 2 in an object (key and value), 1 in an
    // array. An object of 3 members at h = 16 has a head of 4 + 2 * 4 * 3 = 28 bytes, so its data
    // starts at 44. Once this fits, the callers' loops can read every entry word without a further
    // check.
    uint64_t head = 4 + (uint64_t)per * 4 * *n;
    if ((uint64_t)h + head > end) {
        return JSON_ERR_SYNTAX;
    }
    *d0 = h + (uint32_t)head;
    return 0;
}

int32_t
print_element(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data, uint32_t pos,
              uint32_t len, uint32_t word, uint32_t format, uint32_t level, uint32_t depth)
{
    // Kind 0 marks a nested container. Offsets stay relative to the same data, but the end shrinks
    // to pos + len, so a nested container cannot reach into its siblings. Quote 2 keeps strings
    // quoted at any depth.
    if ((word & JSONB_WORD_KIND) == 0) {
        return jsonb_to_string_low(env, alloc, out, data, pos + len, pos, 0, format, level + 1, 2,
                                   depth + 1);
    }
    return jsonb_scalar_to_string(env, alloc, out, data + pos, len, word, format, 2, 1);
}

}  // namespace

int32_t
jsonb_scalar_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data, uint32_t length,
                       uint32_t word, uint32_t format, uint32_t quote, uint32_t in_container)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator.
    char buf[32];
    switch (word & JSONB_WORD_KIND) {
    case 0x10000000u: {
        if (length != 8) {
            return JSON_ERR_SYNTAX;
        }
        int n = snprintf(buf, sizeof buf, "%" PRId64, (int64_t)cpu_read_lint64(data));
        return put(env, alloc, out, buf, (uint32_t)n);
    }
    case 0x20000000u:
        return put(env, alloc, out, data, length);
    case 0x30000000u:
        // Inside a container a string is always quoted; only a scalar at the root lets the
        // caller's quote choose bare text.
        if (in_container || quote == 2) {
            return json_string_convert(env, alloc, out, format, data, length, 1, 2);
        }
        if (format & JSON_FMT_ASCII) {
            return json_string_convert_ascii(env, alloc, out, format, data, length);
        }
        return put(env, alloc, out, data, length);
    case 0x40000000u:
        return put(env, alloc, out, "false", 5);
    case 0x50000000u:
        return put(env, alloc, out, "true", 4);
    case 0x60000000u:
        return put(env, alloc, out, "null", 4);
    default:
        return 0;
    }
}

// length is the end offset within data, not the size of this object. On an error the text already
// appended stays in out, and the caller has to discard it.
int32_t
jsonb_object_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data, uint32_t length,
                       uint32_t h, uint32_t format, uint32_t level, uint32_t depth)
{
    uint32_t n;
    uint32_t pos;
    int32_t rc = container_head(data, length, h, 2, &n, &pos);
    if (rc != 0 || (rc = put(env, alloc, out, "{", 1)) != 0) {
        return rc;
    }
    const char* sep = (format & JSON_FMT_PRETTY) ? " : " : format == JSON_FMT_INDENT ? ": " : ":";
    uint32_t seplen = (uint32_t)strlen(sep);
    for (uint32_t i = 0; i < n; i++) {
        // Key and value words alternate after the header word. With h = 16, pair 1 has its key
        // word at 28 and its value word at 32.
        uint32_t kw = cpu_read_4bytes(data + h + 4 + 8 * (uint64_t)i);
        uint32_t vw = cpu_read_4bytes(data + h + 8 + 8 * (uint64_t)i);
        uint32_t klen;
        uint32_t vlen;
        if ((rc = jsonb_entry_extent(kw, h, pos, length, &klen)) != 0) {
            return rc;
        }
        if (i > 0 && (rc = put(env, alloc, out, ",", 1)) != 0) {
            return rc;
        }
        if (layout(format) && (rc = json_out_indent(env, alloc, out, 2 * level)) != 0) {
            return rc;
        }
        if ((rc = json_string_convert(env, alloc, out, format, data + pos, klen, 1, 2)) != 0 ||
            (rc = put(env, alloc, out, sep, seplen)) != 0) {
            return rc;
        }
        // The value's bytes directly follow its key's, so pos must move before the value's extent
        // is worked out.
        pos += klen;
        if ((rc = jsonb_entry_extent(vw, h, pos, length, &vlen)) != 0) {
            return rc;
        }
        // JSON_FMT_PRETTY places a nested container on an indent of its own, level with its key;
        // scalars stay behind the separator.
        if ((vw & JSONB_WORD_KIND) == 0 && (format & JSON_FMT_PRETTY) &&
            (rc = json_out_indent(env, alloc, out, 2 * level)) != 0) {
            return rc;
        }
        rc = print_element(env, alloc, out, data, pos, vlen, vw, format, level, depth);
        if (rc != 0) {
            return rc;
        }
        pos += vlen;
    }
    return close_container(env, alloc, out, format, level, n, "}");
}

int32_t
jsonb_array_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data, uint32_t length,
                      uint32_t h, uint32_t format, uint32_t level, uint32_t depth)
{
    uint32_t n;
    uint32_t pos;
    int32_t rc = container_head(data, length, h, 1, &n, &pos);
    if (rc != 0 || (rc = put(env, alloc, out, "[", 1)) != 0) {
        return rc;
    }
    // Entries carry no start offset that is used here: pos is the running sum of the lengths so
    // far, so elements must be visited in order.
    for (uint32_t i = 0; i < n; i++) {
        uint32_t w = cpu_read_4bytes(data + h + 4 + 4 * (uint64_t)i);
        uint32_t len;
        if ((rc = jsonb_entry_extent(w, h, pos, length, &len)) != 0) {
            return rc;
        }
        if (i > 0 && (rc = put(env, alloc, out, ",", 1)) != 0) {
            return rc;
        }
        if (layout(format) && (rc = json_out_indent(env, alloc, out, 2 * level)) != 0) {
            return rc;
        }
        rc = print_element(env, alloc, out, data, pos, len, w, format, level, depth);
        if (rc != 0) {
            return rc;
        }
        pos += len;
    }
    return close_container(env, alloc, out, format, level, n, "]");
}

int32_t
jsonb_to_string_low(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data, uint32_t length,
                    uint32_t off, uint32_t word, uint32_t format, uint32_t level, uint32_t quote,
                    uint32_t depth)
{
    (void)word;
    // The depth test bounds the recursion through print_element, so hostile or damaged nesting
    // ends in an error rather than an exhausted stack. The root counts as depth 1.
    if (depth > JSONB_MAX_DEPTH || (uint64_t)off + 4 > length) {
        return JSON_ERR_SYNTAX;
    }
    uint32_t hdr = cpu_read_4bytes(data + off);
    // These kinds belong to container headers and differ from those of entry words: 0x40000000 is
    // an array here but false in jsonb_scalar_to_string.
    switch (hdr & JSONB_WORD_KIND) {
    // A lone scalar is wrapped as header word, entry word, then its bytes at off + 8. With off =
    // 16, an 8-byte integer needs length to be at least 32.
    case 0x10000000u: {
        if ((uint64_t)off + 8 > length) {
            return JSON_ERR_SYNTAX;
        }
        uint32_t w = cpu_read_4bytes(data + off + 4);
        uint32_t len = w & JSONB_WORD_LEN;
        if ((w & 0x80000000u) || (uint64_t)off + 8 + len > length) {
            return JSON_ERR_SYNTAX;
        }
        return jsonb_scalar_to_string(env, alloc, out, data + off + 8, len, w, format, quote, 0);
    }
    case 0x20000000u:
        return jsonb_object_to_string(env, alloc, out, data, length, off, format, level, depth);
    case 0x40000000u:
        return jsonb_array_to_string(env, alloc, out, data, length, off, format, level, depth);
    default:
        return 0;
    }
}

int32_t
jsonb_to_string(xqenv* env, rt_memobj* alloc, const char* data, uint32_t length, uint32_t format,
                uint32_t quote, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    // The outputs are cleared before this, so every failure leaves a null pointer and zero length.
    int32_t rc = jsonb_check_header(data, length);
    if (rc != 0) {
        return rc;
    }
    xqstr* str = xqstr_create(env, alloc, 100);
    if (str == nullptr) {
        return JSON_ERR_OOM;
    }
    // The root container begins 16 bytes into the data.
    rc = jsonb_to_string_low(env, alloc, str, data, length, 16, 0, format, 1, quote, 1);
    if (rc == 0) {
        char* joined = (char*)json_memobj_alloc(env, alloc, (size_t)str->len + 1);
        char* all = joined != nullptr ? xqstr_getstr(env, alloc, str) : nullptr;
        if (all == nullptr) {
            json_memobj_free(env, alloc, joined);
            rc = JSON_ERR_OOM;
        } else {
            memcpy(joined, all, (size_t)str->len + 1);
            // The joined text may be the string's own first buffer, which xqstr_free releases
            // below; only a separate block is freed here.
            if (all != str->first->buf) {
                json_memobj_free(env, alloc, all);
            }
            *out = joined;
            *out_len = str->len;
        }
    }
    // Reached on success and failure alike; the result survives because it was copied into its own
    // block from alloc.
    xqstr_free(env, alloc, str);
    return rc;
}
