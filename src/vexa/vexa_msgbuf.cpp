// The segmented message buffer: requests are appended into a 32768-byte inline
// first segment and 65536-byte heap segments that stay chained across resets, so
// a connection that sends large requests allocates their room once.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "vexa_msg_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// The inline area holds the first segment and, right behind it, the inline answer. This address is
// fixed for the buffer's life, so comparing recv with it tells a heap answer from an inline one.
uint8_t*
recv_inline(msgbuf* buf)
{
    return buf->inline_area + MSGBUF_FIRST_SEG_SIZE;
}

// Leaves the buffer with an empty inline answer. The test keeps the inline address away from
// mem_free, and calling this twice does no harm.
void
release_recv(msgbuf* buf)
{
    if (buf->recv != nullptr && buf->recv != recv_inline(buf)) {
        mem_free(vexa_mdl_get_env(), buf->recv);
    }
    buf->recv = recv_inline(buf);
    buf->recv_len = 0;
}

// Room for n more bytes in the current segment, moving on when it is full.
uint32_t
seg_room(msgbuf* buf)
{
    return buf->cur->capacity - buf->cur->used;
}

// A buffer that could not get a segment writes on an empty segment outside its
// chain, so that every inline writer falls through to the checked path.
msgbuf_seg g_dead_seg = {nullptr, 0, 0, nullptr};

// Makes the failure stick until msgbuf_reset clears it. The dead segment is shared by all buffers,
// so nothing may ever raise its used count.
void
fail_seg(msgbuf* buf)
{
    buf->status = VEXA_E_OUT_OF_MEMORY;
    buf->cur = &g_dead_seg;
}

// The integer writers: the whole value in one segment.
bool
reserve_whole(msgbuf* buf, uint32_t width)
{
    if (buf->status != 0) {
        return false;
    }
    // An integer is never split. With 3 bytes left and a width of 4 the writer moves on and those
    // 3 bytes stay unused, so the chain must be read by used, not by capacity.
    if (seg_room(buf) < width && msgbuf_get_new(buf) != 0) {
        fail_seg(buf);
        return false;
    }
    return true;
}

// Accounts for n bytes already stored at the write position. The segment count and total_len must
// move together, because msgbuf_copy_out checks its room against the total and copies by the
// counts.
void
commit_bytes(msgbuf* buf, uint32_t n)
{
    buf->cur->used += n;
    buf->total_len += n;
    // A segment that became exactly full hands over at once, so that the next
    // writer of any size starts in the next segment.
    if (seg_room(buf) == 0 && msgbuf_get_new(buf) != 0) {
        fail_seg(buf);
    }
}

}  // namespace

extern "C" {

// Sets every pointer without looking at the old ones, so it must not run on a buffer that owns
// heap segments or a heap answer. Use msgbuf_reset for a buffer already in use.
void
msgbuf_init(msgbuf* buf, int16_t kind)
{
    buf->kind = kind;
    buf->svr_side = -1;
    buf->login_gen = 0;
    buf->stmt = nullptr;
    buf->total_len = NMSG_HEAD_LEN;
    buf->capacity = MSGBUF_FIRST_SEG_SIZE;
    buf->first.data = buf->inline_area;
    buf->first.capacity = MSGBUF_FIRST_SEG_SIZE;
    buf->first.used = NMSG_HEAD_LEN;
    buf->first.next = nullptr;
    buf->cur = &buf->first;
    buf->recv = recv_inline(buf);
    buf->recv_len = 0;
    buf->rio_data = nullptr;
    buf->rio_len = 0;
    buf->status = 0;
    buf->prev = nullptr;
    buf->next = nullptr;
    memset(buf->inline_area, 0, NMSG_HEAD_LEN);
}

void
msgbuf_reset(msgbuf* buf)
{
    memset(buf->first.data, 0, NMSG_HEAD_LEN);
    for (msgbuf_seg* s = &buf->first; s != nullptr; s = s->next) {
        s->used = 0;
    }
    // The loop has just zeroed the first segment too, so the header's length has to be put back
    // after it.
    buf->first.used = NMSG_HEAD_LEN;
    buf->stmt = nullptr;
    buf->login_gen = 0;
    buf->rio_data = nullptr;
    buf->rio_len = 0;
    buf->svr_side = -1;
    buf->total_len = NMSG_HEAD_LEN;
    buf->cur = &buf->first;
    buf->status = 0;
    release_recv(buf);
}

void
msgbuf_free_tail(msgbuf* buf)
{
    msgbuf_seg* s = buf->first.next;
    while (s != nullptr) {
        msgbuf_seg* next = s->next;
        di_free(&vexa_mem_mgmt, s);
        s = next;
    }
    buf->first.next = nullptr;
    buf->capacity = MSGBUF_FIRST_SEG_SIZE;
    // The write position was in a segment just freed, or on the dead one, so the message shrinks
    // to what the first segment holds and total_len must follow.
    if (buf->cur != &buf->first) {
        buf->cur = &buf->first;
        buf->total_len = buf->first.used;
    }
    release_recv(buf);
}

void
msgbuf_set_stmt(msgbuf* buf, struct vhstmt_t* stmt)
{
    buf->stmt = stmt;
}

void
msgbuf_set_ncmd(msgbuf* buf, uint16_t cmd)
{
    nmsg_req_set_cmd(buf->first.data, cmd);
}

// The length field leaves out the header, and total_len grows with every write, so this belongs
// after the last one.
void
msgbuf_set_nlen(msgbuf* buf)
{
    nmsg_req_set_len(buf->first.data, buf->total_len - NMSG_HEAD_LEN);
}

int32_t vexa_msgbuf_seam_fail = 0;

// Adds a heap segment at the end of the chain without moving the write position. Segment record
// and data share one block, so one free releases both.
int32_t
msgbuf_increase_1(msgbuf* buf)
{
    if (vexa_msgbuf_seam_fail != 0) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    void* block =
        di_malloc(&vexa_mem_mgmt, sizeof(msgbuf_seg) + MSGBUF_HEAP_SEG_SIZE, __FILE__, __LINE__);
    if (block == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    auto* seg = static_cast<msgbuf_seg*>(block);
    seg->data = static_cast<uint8_t*>(block) + sizeof(msgbuf_seg);
    seg->capacity = MSGBUF_HEAP_SEG_SIZE;
    seg->used = 0;
    seg->next = nullptr;
    msgbuf_seg* tail = &buf->first;
    while (tail->next != nullptr) {
        tail = tail->next;
    }
    tail->next = seg;
    buf->capacity += MSGBUF_HEAP_SEG_SIZE;
    return 0;
}

// Takes a segment kept from an earlier message before allocating another. On failure neither cur
// nor status changes; the writers turn the error into a lasting one through fail_seg.
int32_t
msgbuf_get_new(msgbuf* buf)
{
    if (buf->status != 0) {
        return buf->status;
    }
    if (buf->cur->next == nullptr) {
        int32_t rc = msgbuf_increase_1(buf);
        if (rc != 0) {
            return rc;
        }
    }
    buf->cur = buf->cur->next;
    buf->cur->used = 0;
    return 0;
}

// Splits the bytes at segment ends: with 10 bytes of room and n = 25, 10 go here and 15 into the
// next segment. The loop advances because commit_bytes never leaves a full segment current.
void
msgbuf_write(msgbuf* buf, const void* bytes, uint32_t n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (n > 0 && buf->status == 0) {
        uint32_t room = seg_room(buf);
        uint32_t part = n < room ? n : room;
        memcpy(buf->cur->data + buf->cur->used, p, part);
        p += part;
        n -= part;
        commit_bytes(buf, part);
    }
}

void
msgbuf_write_1byte(msgbuf* buf, uint8_t v)
{
    if (reserve_whole(buf, 1)) {
        cpu_write_1byte(buf->cur->data + buf->cur->used, v);
        commit_bytes(buf, 1);
    }
}

void
msgbuf_write_2bytes(msgbuf* buf, uint16_t v)
{
    if (reserve_whole(buf, 2)) {
        cpu_write_2bytes(buf->cur->data + buf->cur->used, v);
        commit_bytes(buf, 2);
    }
}

// The strict comparison sends an exact fit to the slow path, where commit_bytes hands over to the
// next segment. Skipping the status test is fine here because the dead segment has no room.
void
msgbuf_write_4bytes(msgbuf* buf, uint32_t v)
{
    msgbuf_seg* s = buf->cur;
    uint32_t used = s->used;
    // The common case: the value leaves room behind it in the current segment.
    if (s->capacity - used > 4) {
        cpu_write_4bytes(s->data + used, v);
        s->used = used + 4;
        buf->total_len += 4;
    } else if (reserve_whole(buf, 4)) {
        cpu_write_4bytes(buf->cur->data + buf->cur->used, v);
        commit_bytes(buf, 4);
    }
}

void
msgbuf_write_8bytes(msgbuf* buf, uint64_t v)
{
    if (reserve_whole(buf, 8)) {
        cpu_write_lint64(buf->cur->data + buf->cur->used, v);
        commit_bytes(buf, 8);
    }
}

void
msgbuf_write_lob_len(msgbuf* buf, int64_t len, int32_t long_flag)
{
    if (long_flag != 0) {
        msgbuf_write_8bytes(buf, static_cast<uint64_t>(len));
    } else {
        msgbuf_write_4bytes(buf, static_cast<uint32_t>(len));
    }
}

void
msgbuf_write_text(msgbuf* buf, const void* bytes, uint32_t n)
{
    msgbuf_write_4bytes(buf, n);
    msgbuf_write(buf, bytes, n);
}

void
msgbuf_switch_comm_svr(msgbuf* buf)
{
    // Both 1 and the unset -1 lead to side 0, so the first switch picks 0 and later ones
    // alternate.
    buf->svr_side = buf->svr_side == 0 ? 1 : 0;
    if (buf->stmt != nullptr) {
        nmsg_req_set_stmtid(buf->first.data, vexa_stmt_get_stmtid(buf->stmt, buf->svr_side));
    }
}

uint32_t
msgbuf_copy_out(const msgbuf* buf, uint8_t* out, uint32_t cap)
{
    if (cap < buf->total_len) {
        return 0;
    }
    uint32_t at = 0;
    for (const msgbuf_seg* s = &buf->first; s != nullptr; s = s->next) {
        memcpy(out + at, s->data, s->used);
        at += s->used;
        // Segments behind the current one are only kept for reuse and hold nothing of this
        // message.
        if (s == buf->cur) {
            break;
        }
    }
    return at;
}

int32_t
msgbuf_set_recv(msgbuf* buf, const uint8_t* msg, uint32_t len)
{
    // The old answer goes first, so a refused message leaves an empty answer, not a stale one. For
    // the same reason msg must not point into the old answer.
    release_recv(buf);
    if (len > MSGBUF_RECV_INLINE_SIZE) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    memcpy(buf->recv, msg, len);
    buf->recv_len = len;
    return 0;
}
}
