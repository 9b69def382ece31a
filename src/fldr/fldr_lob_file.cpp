// LOB columns whose fields name pieces of local files: the reference is resolved
// against LOB_DIRECTORY, the piece read with one positioned read and stored in-row;
// CLOB pieces are converted into the connection's code, JSON BLOBs parsed.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "fldr_cast.h"
#include "fldr_convert.h"
#include "xq/json.h"
#include "xq/os_file.h"
#include "xq/os_safe.h"
#include "xq/ucvt.h"
#include "xq/utl.h"

namespace {

constexpr uint32_t kPathMax = 257;
constexpr uint32_t kSmallBuf = 2048;
constexpr uint32_t kReadSlack = 1024;
constexpr int32_t kNoMem = -503;
constexpr int32_t kJsonSyntax = -3105;
constexpr uint16_t kJsonText = 0x2000;
constexpr uint16_t kJsonBinary = 0x4000;

// A name a data file gives may not leave the LOB directory: no absolute name and
// no ".." component.
bool
escapes_dir(const char* name)
{
    if (name[0] == '/') {
        return true;
    }
    for (const char* p = name; *p != '\0';) {
        const char* e = strchr(p, '/');
        const size_t k = e != nullptr ? static_cast<size_t>(e - p) : strlen(p);
        if (k == 2 && p[0] == '.' && p[1] == '.') {
            return true;
        }
        if (e == nullptr) {
            break;
        }
        p = e + 1;
    }
    return false;
}

// LOB_DIRECTORY, opened once for the references that need it: by the walk that
// judges every folder and link on its way, so a link another user put on the way
// (or at its name) chooses no folder, and every file is then opened inside the
// folder that was opened. A refused folder gives each reference -9107.
class LobDir {
public:
    explicit LobDir(const char* text) : text_(text) {}
    ~LobDir()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LobDir(const LobDir&) = delete;
    LobDir& operator=(const LobDir&) = delete;
    const char* text() const { return text_; }
    // The folder's descriptor, or -1 when it was refused.
    int fd()
    {
        if (!tried_) {
            tried_ = true;
            fd_ = os_path_open_trusted(text_, O_PATH | O_DIRECTORY, 0, nullptr, 0);
        }
        return fd_;
    }

private:
    const char* text_;
    int fd_ = -1;
    bool tried_ = false;
};

// fldr_analyse_lob_buffer with the LOB directory held by dir.
int32_t
analyse(char* text, LobDir* dir, int32_t form, uint64_t* out_offset, int32_t* out_len,
        int32_t* out_fd)
{
    *out_fd = -1;
    char file[kPathMax];
    uint64_t off = 0;
    int32_t len = 0;
    int32_t rc = form == 2 ? utl_lob_get_info_db2(text, file, &off, &len)
                           : utl_lob_get_info(text, file, &off, &len);
    if (rc < 0) {
        return rc;
    }
    const char* lob_dir = dir->text();
    const size_t dir_len = lob_dir != nullptr ? strlen(lob_dir) : 0;
    const size_t file_len = strlen(file);
    int32_t fd;
    if (dir_len > 0) {
        if (escapes_dir(file) || dir_len + 1 + file_len >= kPathMax) {
            return FLDR_E_LOB_PATH;
        }
        // The data file's author names the file: no link, in the name or in a folder
        // on its way, may lead out of the LOB directory, and a FIFO or device there
        // neither holds the load nor feeds it.
        const int dir_fd = dir->fd();
        fd = dir_fd >= 0 ? os_file_open_in_dir_at(dir_fd, file, 0, nullptr, 0) : -1;
    } else {
        fd = os_file_open_normal_ex(file);
    }
    if (fd < 0) {
        return FLDR_E_LOB_PATH;
    }
    const int64_t size = os_file_size_in_bytes(fd);
    if (len < -1 || (len != -1 && static_cast<int64_t>(len) > size)) {
        os_file_close_normal(fd);
        return FLDR_E_LOB_LEN;
    }
    if (off > static_cast<uint64_t>(size)) {
        os_file_close_normal(fd);
        return FLDR_E_LOB_OFFSET;
    }
    if (len != -1 && off + static_cast<uint64_t>(len) > static_cast<uint64_t>(size)) {
        os_file_close_normal(fd);
        return FLDR_E_LOB_LEN;
    }
    *out_offset = off;
    *out_len = len;
    if (len == -1 || len == 0) {
        os_file_close_normal(fd);
    } else {
        *out_fd = fd;
    }
    return 0;
}

// fldr_lob_info_get with the LOB directory held by dir.
int32_t
info_get(const char* bytes, uint32_t len, LobDir* dir, int32_t form, uint64_t* out_offset,
         int32_t* out_len, int32_t* out_fd)
{
    *out_fd = -1;
    if (len >= FLDR_LOB_REF_MAX) {
        return FLDR_E_LOB_FORMAT;
    }
    char text[FLDR_LOB_REF_MAX];
    if (len > 0) {
        memcpy(text, bytes, len);
    }
    text[len] = '\0';
    return analyse(text, dir, form, out_offset, out_len, out_fd);
}

// The read buffer of a column: 2,048 bytes, grown to a piece's length + 1,024 when
// a piece is larger, and kept for the rest of the column.
struct ReadBuf {
    ReadBuf(xqenv* env, rt_memobj* mem) : env_(env), mem_(mem) {}
    ~ReadBuf()
    {
        if (big_ != nullptr) {
            fldr_mem_free(env_, mem_, big_);
        }
    }
    ReadBuf(const ReadBuf&) = delete;
    ReadBuf& operator=(const ReadBuf&) = delete;
    // Room for len bytes: the buffer, or null when memory cannot give it.
    char* room(uint64_t len)
    {
        if (len <= size_) {
            return data_;
        }
        // 64-bit: a length near 2^31 plus the slack must not wrap.
        const uint64_t want = len + kReadSlack;
        void* p = fldr_mem_alloc(env_, mem_, static_cast<size_t>(want), __FILE__, __LINE__);
        if (p == nullptr) {
            return nullptr;
        }
        if (big_ != nullptr) {
            fldr_mem_free(env_, mem_, big_);
        }
        big_ = static_cast<char*>(p);
        data_ = big_;
        size_ = want;
        return data_;
    }
    xqenv* env_;
    rt_memobj* mem_;
    char small_[kSmallBuf];
    char* big_ = nullptr;
    char* data_ = small_;
    uint64_t size_ = kSmallBuf;
};

// Resolves row i's reference and reads its piece: 0 with *out (null for NULL) and
// *out_len, or the row's code. The file is closed before it returns.
int32_t
read_piece(const fldr_inst* inst, LobDir* dir, const bdta3_colstr& c, ReadBuf* buf,
           const char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    const int32_t form = inst->opts.compatible_mode == 1 ? 2 : 0;
    uint64_t off = 0;
    int32_t len = 0;
    int32_t fd = -1;
    const uint32_t n = c.len > 0 ? static_cast<uint32_t>(c.len) : 0;
    int32_t rc = info_get(c.data, n, dir, form, &off, &len, &fd);
    if (rc < 0) {
        return rc;
    }
    if (len == -1) {
        return 0;
    }
    static char empty[1] = {0};
    if (len == 0) {
        *out = empty;
        return 0;
    }
    char* room = buf->room(static_cast<uint64_t>(len));
    if (room == nullptr) {
        os_file_close_normal(fd);
        return kNoMem;
    }
    const int32_t ok = os_file_read_by_offset_normal(fd, static_cast<int64_t>(off), room,
                                                     static_cast<uint32_t>(len));
    os_file_close_normal(fd);
    if (ok != 1) {
        return FLDR_E_LOB_READ;
    }
    *out = room;
    *out_len = static_cast<uint32_t>(len);
    return 0;
}

}  // namespace

extern "C" {

int32_t
fldr_analyse_lob_buffer(char* text, const char* lob_dir, int32_t form, uint64_t* out_offset,
                        int32_t* out_len, int32_t* out_fd)
{
    LobDir dir(lob_dir);
    return analyse(text, &dir, form, out_offset, out_len, out_fd);
}

int32_t
fldr_lob_info_get(const char* bytes, uint32_t len, const char* lob_dir, int32_t form,
                  uint64_t* out_offset, int32_t* out_len, int32_t* out_fd)
{
    LobDir dir(lob_dir);
    return info_get(bytes, len, &dir, form, out_offset, out_len, out_fd);
}

int32_t
fldr_load_local_blob(xqenv* env, fldr_inst* inst, rt_memobj* mem, const bdta3_col* src,
                     uint16_t prec, bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    const bool json = prec == kJsonText || prec == kJsonBinary;
    rt_memobj* jmo = nullptr;
    jlpca ctx;
    mem_heap_top mark = 0;
    if (json) {
        jmo = rt_memobj_heap_create_fast_ex(env, 0, 4096, __FILE__, __LINE__);
        if (jmo == nullptr) {
            return kNoMem;
        }
        jlpca_init_simple(env, &ctx, jmo->heap, jmo,
                          prec == kJsonBinary ? JSON_OUT_JSONB : JSON_OUT_TEXT, 1, 1);
        mark = mem_heap_get_heap_top(jmo->heap);
    }
    ReadBuf buf(env, mem);
    LobDir dir(inst->opts.lob_directory);
    const bdta3_colstr* sc = fldr_cells(src);
    const int32_t last = fldr_cell_walk(
        src, nullptr, dst, n, err_arr, err_cnt, [&](uint16_t i, uint32_t) -> int32_t {
            const char* piece = nullptr;
            uint32_t plen = 0;
            int32_t rc = read_piece(inst, &dir, sc[i], &buf, &piece, &plen);
            if (rc >= 0 && piece == nullptr) {
                fldr_set_null(dst, i);
                return 0;
            }
            if (rc >= 0 && json && plen == 0) {
                rc = kJsonSyntax;
            } else if (rc >= 0 && json) {
                char* out = nullptr;
                uint32_t out_len = 0;
                rc = str_to_json_jsonb(&ctx, piece, plen, 0, 0, &out, &out_len);
                if (rc >= 0 && out == nullptr) {
                    fldr_set_null(dst, i);
                } else if (rc >= 0) {
                    rc = bdta3_col_assign_bin(env, mem, dst, i, out, out_len);
                }
                jlpca_clear(&ctx);
                mem_heap_free_heap_top(env, jmo->heap, mark);
            } else if (rc >= 0) {
                rc = bdta3_col_assign_bin(env, mem, dst, i, piece, plen);
            }
            return rc;
        });
    if (json) {
        jlpca_deinit(&ctx);
        rt_memobj_destroy(env, jmo);
    }
    return last;
}

int32_t
fldr_load_local_clob(fldr_inst* inst, rt_memobj* mem, const bdta3_col* src, bdta3_col* dst,
                     uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    xqenv* env = fldr_get_env();
    const int32_t file_code = inst->opts.character_code;
    const auto con_code = static_cast<int32_t>(inst->server_code);
    const bool convert = fldr_data_need_cvt(file_code, con_code) != 0;
    ReadBuf buf(env, mem);
    ReadBuf cvt(env, mem);
    LobDir dir(inst->opts.lob_directory);
    const bdta3_colstr* sc = fldr_cells(src);
    return fldr_cell_walk(
        src, nullptr, dst, n, err_arr, err_cnt, [&](uint16_t i, uint32_t) -> int32_t {
            const char* piece = nullptr;
            uint32_t plen = 0;
            int32_t rc = read_piece(inst, &dir, sc[i], &buf, &piece, &plen);
            if (rc >= 0 && piece == nullptr) {
                fldr_set_null(dst, i);
                return 0;
            }
            if (rc >= 0 && convert && plen > 0) {
                const uint64_t want = static_cast<uint64_t>(plen) * 2;
                char* out = cvt.room(want);
                uint64_t consumed = 0;
                uint64_t written = 0;
                int32_t cr = 0;
                if (out == nullptr) {
                    rc = kNoMem;
                } else if (con_code == PG_UTF8) {
                    cr = xq_LocalToUtf(piece, plen, static_cast<pg_encoding>(file_code), out,
                                       cvt.size_, nullptr, &consumed, &written);
                } else if (file_code == PG_UTF8) {
                    cr = xq_UtfToLocal(piece, plen, static_cast<pg_encoding>(con_code), out,
                                       cvt.size_, nullptr, &consumed, &written);
                } else if (file_code == PG_GBK && con_code == PG_GB18030) {
                    cr = xq_GbkToGb18030(piece, plen, out, cvt.size_, nullptr, &consumed, &written);
                } else {
                    cr = 1;
                }
                if (rc >= 0 && (cr != 0 || consumed != plen)) {
                    rc = FLDR_E_CVT_FAILED;
                } else if (rc >= 0) {
                    piece = out;
                    plen = static_cast<uint32_t>(written);
                }
            }
            if (rc >= 0) {
                const int32_t ar = bdta3_col_assign_bin(env, mem, dst, i, piece, plen);
                if (ar < 0) {
                    rc = convert ? FLDR_E_CVT_FAILED : ar;
                }
            }
            return rc;
        });
}

}  // extern "C"
