/* The optimizer settings of two parameter files side by side: values are compared as
 * texts, a missing one standing for the built-in default. */
#include <string.h>

#include "ini_rd.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"
#include "xq/xqstr.h"

extern "C" {

// Compares the numeric settings within one range of parameter numbers across two files and builds
// a text of those that differ. Each file is parsed into its own array of records indexed by
// parameter number, where state tells absent, whole or cut. The comparison then fills gaps with
// built-in defaults and appends one item per difference, showing the first file's side. Errors are
// pushed again at each level on the way out, so the error stack shows the call path.
#define INI_DIFF_FIRST 86u
#define INI_DIFF_LAST 268u
#define INI_DIFF_FILE_MAX 102400
// Leaves out the terminator, so a record's value needs room for 16 bytes.
#define INI_DIFF_VALUE_MAX 15u

int32_t
ini_diff_ini_concerned(uint32_t n)
{
    return n >= INI_DIFF_FIRST && n <= INI_DIFF_LAST && !ini_para_is_string(n);
}

// Writes the default as text into the record and leaves its state alone. Doubles get six decimals
// and other values print as unsigned, so a default of 2 held as a double becomes "2.000000", and a
// file that spells it "2.0" counts as different.
int32_t
ini_get_concerned_ini_default_value_2str(xqenv* env, ini_diff_rec* rec, uint32_t n)
{
    if (!ini_diff_ini_concerned(n) || rec == nullptr) {
        xqerr_stk_push(env, INI_ERR_UNDEFINED, "ini_get_concerned_ini_default_value_2str",
                       XQ_SRC_TAG);
        return INI_ERR_UNDEFINED;
    }
    const void* def = xqini_alter_array_1[n].def_value;
    if (ini_para_is_double(n)) {
        double d;
        memcpy(&d, def, sizeof d);
        xq_snprintf(rec->value, sizeof rec->value, "%.6f", d);
    } else {
        uint32_t u;
        memcpy(&u, def, sizeof u);
        xq_snprintf(rec->value, sizeof rec->value, "%u", u);
    }
    return 0;
}

int32_t
ini_read_info_for_diff_ini_low(xqenv* env, const char* path, ini_diff_rec* recs)
{
    static const char fn[] = "ini_read_info_for_diff_ini_low";
    int32_t rc = 0;
    size_t plen = path == nullptr ? 0 : strlen(path);
    // The path must be 4 to 256 characters long and end in ".ini". The lower bound is tested
    // before the suffix so that path + plen - 4 cannot point before the text; a null path counts
    // as length 0 and is rejected.
    if (recs == nullptr || plen >= 257 || plen < 4 || xq_stricmp(path + plen - 4, ".ini") != 0) {
        xqerr_stk_push(env, INI_ERR_INI_PATH, fn, XQ_SRC_TAG);
        return INI_ERR_INI_PATH;
    }
    int32_t fd = os_file_open_normal(path);
    if (fd == -1) {
        xqerr_stk_push(env, INI_ERR_NO_ACCESS, fn, XQ_SRC_TAG);
        return INI_ERR_NO_ACCESS;
    }
    int64_t size = os_file_size_in_bytes(fd);
    if (size > INI_DIFF_FILE_MAX) {
        os_file_close(fd);
        xqerr_stk_push(env, INI_ERR_FILE_SIZE, fn, XQ_SRC_TAG);
        return INI_ERR_FILE_SIZE;
    }
    // A size of 0 or below is treated as an empty file, which succeeds with no parameter found.
    uint32_t fsize = size > 0 ? (uint32_t)size : 0;
    char* file = (char*)os_malloc(fsize + 1);
    char* work = (char*)os_malloc(3 * INI_LINE_BUF);
    // From here failures only set rc, so that the close and both frees below run on every path.
    if (file == nullptr || work == nullptr) {
        rc = INI_ERR_OOM;
    } else if (fsize != 0 && !os_file_read_by_offset_normal(fd, 0, file, fsize)) {
        rc = INI_ERR_READ;
    }
    os_file_close(fd);
    if (rc == 0) {
        // Resetting the states lets a caller reuse the array; old value texts stay until they are
        // overwritten.
        for (uint32_t i = 0; i < INI_DIFF_REC_NUM; i++) {
            recs[i].state = 0;
        }
        // One block serves as three equal buffers for the raw line, the name and the value.
        char* line = work;
        char* name = work + INI_LINE_BUF;
        char* value = work + 2 * INI_LINE_BUF;
        uint32_t off = 0;
        while (off < fsize) {
            uint32_t next = off;
            ini_read_line(file, off, line, INI_LINE_MAX, &next, fsize);
            // Guarantees progress: if the reader did not move forward, the scan jumps to the end
            // instead of looping.
            off = next > off ? next : fsize;
            if (ini_is_empty_line(line) || !ini_decode_line(line, name, value)) {
                continue;
            }
            int32_t idx = ini_get_xqini_array_index(name);
            // The sign is tested before the cast, since a negative index would turn into a huge
            // unsigned one.
            if (idx < 0 || (uint32_t)idx >= INI_DIFF_REC_NUM ||
                !ini_diff_ini_concerned((uint32_t)idx)) {
                continue;
            }
            // A name that occurs twice overwrites its record, so the last line in the file wins.
            ini_diff_rec& rec = recs[idx];
            size_t vlen = strlen(value);
            size_t keep = vlen > INI_DIFF_VALUE_MAX ? INI_DIFF_VALUE_MAX : vlen;
            memcpy(rec.value, value, keep);
            rec.value[keep] = '\0';
            // State 2 marks a cut value: a text of 20 characters keeps its first 15.
            rec.state = vlen > INI_DIFF_VALUE_MAX ? 2u : 1u;
        }
    }
    os_free(file);
    os_free(work);
    if (rc != 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
    }
    return rc;
}

int32_t
ini_read_info_for_diff_ini(xqenv* env, const char* path1, const char* path2, ini_diff_rec* recs1,
                           ini_diff_rec* recs2)
{
    int32_t rc = ini_read_info_for_diff_ini_low(env, path1, recs1);
    if (rc == 0) {
        rc = ini_read_info_for_diff_ini_low(env, path2, recs2);
    }
    if (rc != 0) {
        xqerr_stk_push(env, rc, "ini_read_info_for_diff_ini", XQ_SRC_TAG);
    }
    return rc;
}

int32_t
ini_diff_ini_file(xqenv* env, rt_memobj* alloc, const char* path1, const char* path2, char* out,
                  uint32_t out_size)
{
    static const char fn[] = "ini_diff_ini_file";
    // One allocation holds both arrays, the second file's records starting right after the
    // first's, so a single free releases them.
    ini_diff_rec* recs = (ini_diff_rec*)os_malloc(2 * INI_DIFF_REC_NUM * sizeof(ini_diff_rec));
    if (recs == nullptr) {
        xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
        return INI_ERR_OOM;
    }
    memset(recs, 0, 2 * INI_DIFF_REC_NUM * sizeof(ini_diff_rec));
    ini_diff_rec* r1 = recs;
    ini_diff_rec* r2 = recs + INI_DIFF_REC_NUM;
    int32_t rc = ini_read_info_for_diff_ini(env, path1, path2, r1, r2);
    if (rc != 0) {
        os_free(recs);
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
        return rc;
    }
    xqstr* str = xqstr_create(env, alloc, 200);
    if (str == nullptr) {
        os_free(recs);
        xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
        return INI_ERR_OOM;
    }
    for (uint32_t n = INI_DIFF_FIRST; n <= INI_DIFF_LAST && rc == 0; n++) {
        // A parameter that neither file mentions has the default on both sides and cannot differ.
        if (!ini_diff_ini_concerned(n) || (r1[n].state == 0 && r2[n].state == 0)) {
            continue;
        }
        uint32_t state1 = r1[n].state;
        // A name present with an empty value is treated like a missing one and takes the default.
        if (state1 == 0 || r1[n].value[0] == '\0') {
            ini_get_concerned_ini_default_value_2str(env, &r1[n], n);
        }
        if (r2[n].state == 0 || r2[n].value[0] == '\0') {
            ini_get_concerned_ini_default_value_2str(env, &r2[n], n);
        }
        if (strcmp(r1[n].value, r2[n].value) == 0) {
            continue;
        }
        char item[INI_LINE_BUF];
        // A cut value is shown as empty parentheses rather than as a misleading prefix.
        if (state1 == 2) {
            xq_snprintf(item, sizeof item, "%s() ", xqini_alter_array_1[n].name);
        } else {
            xq_snprintf(item, sizeof item, "%s(%s) ", xqini_alter_array_1[n].name, r1[n].value);
        }
        rc = xqstr_append(env, alloc, str, item);
    }
    os_free(recs);
    if (rc == 0) {
        char* all = xqstr_getstr(env, alloc, str);
        if (all == nullptr) {
            rc = INI_ERR_OOM;
        } else if (out != nullptr && out_size != 0) {
            size_t n = strlen(all);
            // Long results are cut to fit: an out_size of 10 keeps 9 characters and the
            // terminator. When an error is returned, out has not been written.
            if (n > out_size - 1) {
                n = out_size - 1;
            }
            memcpy(out, all, n);
            out[n] = '\0';
        }
        // a joined copy of several chunks is the caller allocator's block
        if (all != nullptr && (str->first == nullptr || all != str->first->buf) &&
            alloc != nullptr && alloc->free_fn != nullptr && alloc->ctx != nullptr) {
            alloc->free_fn(env, alloc->ctx, all);
        }
    }
    // The text may lie inside the string's first chunk, so the string is released only after the
    // copy.
    xqstr_free(env, alloc, str);
    if (rc != 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
    }
    return rc;
}

}  // extern "C"
