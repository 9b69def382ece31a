// Statement attributes: cursor kind and its derivations, limits, binding layouts
// and status arrays kept in the statement's descriptors, the swap of application
// descriptors with their user lists, and the interface's own options.
#include <stddef.h>
#include <string.h>

#include "vexa_attr_int.h"
#include "vexa_handle.h"
#include "vexa_trace.h"
#include "vexa_attr_int.h"
#include "vexa_cursor_int.h"
#include "vexa_stmt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Sets and reads statement attributes, some held in the statement and others in its current
// application descriptors or its built-in implementation descriptors. Both bodies first pass
// through enter; setting then dispatches in set_stmt_attr_low, while reading gets a value and its
// width from value_of. Cursor type, concurrency, sensitivity and scrollability are tied together,
// so setting one can rewrite others and the order of calls matters. Replacing an application
// descriptor also moves the statement between the descriptors' user lists, each changed under its
// descriptor's mutex. A value that is adjusted rather than refused gives result 1 with a warning
// record.
constexpr uint64_t kTimeoutMax = 2147483647u;
// Both bounds are themselves accepted; set_fetch_pack moves a value outside them to the nearer
// one.
constexpr uint32_t kFetchPackMin = 32;
constexpr uint32_t kFetchPackMax = 65536;

// The sign of the code selects the result: a positive code is a warning and gives 1, any other
// gives -1. Language and code page are taken from the connection, so stmt->con must be set, and
// the statement's own local_code plays no part.
int32_t
stmt_err(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return code > 0 ? 1 : -1;
}

// Decides who takes part in the user lists. A null or non-explicit descriptor yields false, and
// move_users then records no membership for it.
bool
is_explicit(const vhdesc_t* d)
{
    return d != nullptr && d->kind == VEXA_DESC_EXPLICIT;
}

// ---------------------------------------------------------------- user lists
//
// A statement is in the user list of each application descriptor it uses, once:
// through its first link pair in `users` of its ARD, and through its second pair
// in `users2` of its APD while that is a different descriptor. Which pair holds a
// membership follows from the roles alone, so each can be removed by itself.

void
link_user(vhdesc_t* d, vhstmt_t* s, int32_t pair)
{
    // Several statements can use one explicit descriptor, so its lists change only under its own
    // mutex.
    os_mutex2_enter(&d->mutex);
    if (pair == 0) {
        // The offsets tell the list which link fields of the statement to thread through. Pair 0
        // must stay with users and pair 1 with users2, because one statement can be in the lists
        // of two descriptors at the same time.
        vexa_lst_append(&d->users, s, offsetof(vhstmt_t, desc_prev), offsetof(vhstmt_t, desc_next));
    } else {
        vexa_lst_append(&d->users2, s, offsetof(vhstmt_t, desc2_prev),
                        offsetof(vhstmt_t, desc2_next));
    }
    os_mutex2_exit(&d->mutex);
}

void
unlink_user(vhdesc_t* d, vhstmt_t* s, int32_t pair)
{
    os_mutex2_enter(&d->mutex);
    if (pair == 0) {
        // A sole member has two null links, just like a statement that is not in the list; the
        // comparison with first tells them apart. A statement that is not a member is left out of
        // the unlink, so a repeated call does no damage to the list.
        if (s->desc_prev != nullptr || s->desc_next != nullptr || d->users.first == s) {
            vexa_lst_unlink(&d->users, s, offsetof(vhstmt_t, desc_prev),
                            offsetof(vhstmt_t, desc_next));
        }
        // Null links are what the membership test above relies on at the next call.
        s->desc_prev = s->desc_next = nullptr;
    } else {
        if (s->desc2_prev != nullptr || s->desc2_next != nullptr || d->users2.first == s) {
            vexa_lst_unlink(&d->users2, s, offsetof(vhstmt_t, desc2_prev),
                            offsetof(vhstmt_t, desc2_next));
        }
        s->desc2_prev = s->desc2_next = nullptr;
    }
    os_mutex2_exit(&d->mutex);
}

// Moves the statement's memberships from the roles (ard0, apd0) to its current
// roles: a descriptor that no longer serves leaves, a new one joins at the end, and
// one whose pair changed moves to the other list.
void
move_users(vhstmt_t* s, vhdesc_t* ard0, vhdesc_t* apd0)
{
    // One membership: the descriptor, or null for none, and the link pair that holds it. In the
    // arrays below the pair equals the index, which is why the loops can look up the counterpart
    // with it.
    struct Member {
        vhdesc_t* d;
        int32_t pair;
    };
    // The ARD role wins when one descriptor serves both roles: it is entered under pair 0 and the
    // APD entry becomes null, so the statement is listed once.
    Member before[2] = {{is_explicit(ard0) ? ard0 : nullptr, 0},
                        {is_explicit(apd0) && apd0 != ard0 ? apd0 : nullptr, 1}};
    Member after[2] = {
        {is_explicit(s->cur_ard) ? s->cur_ard : nullptr, 0},
        {is_explicit(s->cur_apd) && s->cur_apd != s->cur_ard ? s->cur_apd : nullptr, 1}};
    // Leaving comes before joining because the statement has just one set of links per pair;
    // joining first would overwrite links still in use. Going from ARD A and APD B to B in both
    // roles, A is left through pair 0, B through pair 1, and B is then joined through pair 0.
    for (const Member& b : before) {
        if (b.d != nullptr && !(after[b.pair].d == b.d)) {
            unlink_user(b.d, s, b.pair);
        }
    }
    for (const Member& a : after) {
        // A membership that is the same before and after is skipped, so the statement keeps its
        // place in that list.
        if (a.d != nullptr && !(before[a.pair].d == a.d)) {
            link_user(a.d, s, a.pair);
        }
    }
}

int32_t
swap_desc(vhstmt_t* stmt, bool row, void* value)
{
    vhdesc_t* own = row ? &stmt->imp_ard : &stmt->imp_apd;
    auto* d = static_cast<vhdesc_t*>(value);
    // Null, or the statement's own descriptor, is a request to return to the built-in one and
    // needs no further check.
    if (d != nullptr && d != own) {
        // Only descriptors the application allocated on this connection: they
        // outlive none of its statements.
        if (!vexa_hndl_valid(d, VSQL_HANDLE_DESC) || d->kind != VEXA_DESC_EXPLICIT ||
            d->parent != stmt->con) {
            return stmt_err(stmt, VEXA_E_ATTR_VALUE);
        }
    } else {
        d = own;
    }
    vhdesc_t** role = row ? &stmt->cur_ard : &stmt->cur_apd;
    // Setting the descriptor already in use succeeds without touching the lists.
    if (*role == d) {
        return 0;
    }
    // Both old roles are saved although only one changes, because the APD's membership also
    // depends on which descriptor is the ARD.
    vhdesc_t* ard0 = stmt->cur_ard;
    vhdesc_t* apd0 = stmt->cur_apd;
    *role = d;
    // Reads the new roles from the statement, so the assignment above has to come first.
    move_users(stmt, ard0, apd0);
    return 0;
}

// ---------------------------------------------------------------- set

int32_t
set_cursor_type(vhstmt_t* stmt, intptr_t v)
{
    if (!vexa_attr_in_range(v, 0, 3)) {
        return stmt_err(stmt, VEXA_E_ATTR_VALUE);
    }
    // Checked after the range, so a bad value is reported as such even while a cursor is open.
    // Nothing has been changed at either refusal.
    if (stmt->cursor_open) {
        return stmt_err(stmt, VEXA_E_CURSOR_STATE);
    }
    bool read_only = stmt->concurrency == 1;
    stmt->cursor_type = static_cast<uint64_t>(v);
    // Type 0 is the one type that does not scroll; 1 to 3 do.
    stmt->scrollable = v == 0 ? 0 : 1;
    // Sensitivity follows from the type and the concurrency already set. Type 2 gives 2 under
    // concurrency 3 but leaves the old value under concurrency 1; type 3 sets it in either case,
    // to 1 when read-only and 0 otherwise; type 0 leaves it alone.
    switch (v) {
    case 1:
        if (!read_only) {
            stmt->sensitivity = 0;
        }
        break;
    case 2:
        if (!read_only) {
            stmt->sensitivity = 2;
        }
        break;
    case 3:
        stmt->sensitivity = read_only ? 1 : 0;
        break;
    default:
        break;
    }
    return 0;
}

int32_t
set_array_size(vhstmt_t* stmt, vhdesc_t* desc, uint64_t uv)
{
    // A size of zero is refused and the old size stays.
    if (uv == 0) {
        return stmt_err(stmt, VEXA_E_ATTR_VALUE);
    }
    // The stored size stays within the signed range in which value_of hands it back. A request of
    // 2^63 is stored as 2^63 - 1 with result 1.
    if (uv > static_cast<uint64_t>(INT64_MAX)) {
        desc->array_size = static_cast<uint64_t>(INT64_MAX);
        return stmt_err(stmt, VEXA_WARN_OPT_CHANGED);
    }
    desc->array_size = uv;
    return 0;
}

int32_t
set_fetch_pack(vhstmt_t* stmt, uint64_t uv)
{
    // A connection with size 0 overrides the statement: whatever is asked for, 0 is stored and a
    // warning given. A nonzero connection size is not used as a limit.
    uint32_t given = stmt->con->fetch_pack_sz;
    if (given == 0) {
        stmt->fetch_pack_sz = 0;
        return stmt_err(stmt, VEXA_WARN_OPT_CHANGED);
    }
    // An outlying size is adjusted, not refused: 10 becomes 32 and 100000 becomes 65536, each with
    // result 1.
    if (uv < kFetchPackMin || uv > kFetchPackMax) {
        stmt->fetch_pack_sz = uv < kFetchPackMin ? kFetchPackMin : kFetchPackMax;
        return stmt_err(stmt, VEXA_WARN_OPT_CHANGED);
    }
    stmt->fetch_pack_sz = static_cast<uint32_t>(uv);
    return 0;
}

// A 0/1 flag with the refusal code of its attribute.
int32_t
set_flag(vhstmt_t* stmt, intptr_t v, int32_t code, uint8_t* dst)
{
    // Tested before the cast to one byte, where 256 would pass as 0. On refusal the target keeps
    // its value.
    if (!vexa_attr_in_range(v, 0, 1)) {
        return stmt_err(stmt, code);
    }
    *dst = static_cast<uint8_t>(v);
    return 0;
}

int32_t
set_stmt_attr_low(vhstmt_t* stmt, int32_t id, void* value)
{
    auto v = reinterpret_cast<intptr_t>(value);
    // The same bits read as unsigned, for sizes and addresses; v is the signed reading for the
    // range checks. A negative argument therefore appears here as a very large number.
    auto uv = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    // Binding attributes are written to whichever descriptors are current now. After a swap they
    // stay behind with the old descriptor, and statements sharing an explicit descriptor share
    // them.
    vhdesc_t* ard = stmt->cur_ard;
    vhdesc_t* apd = stmt->cur_apd;
    switch (id) {
    case VSQL_ATTR_QUERY_TIMEOUT:
        // Too large a timeout is capped with a warning: 3000000000 is stored as 2147483647. An
        // argument of -1 is capped as well, being huge when unsigned.
        if (uv > kTimeoutMax) {
            stmt->query_timeout = kTimeoutMax;
            return stmt_err(stmt, VEXA_WARN_OPT_CHANGED);
        }
        stmt->query_timeout = uv;
        return 0;
    case VSQL_ATTR_MAX_ROWS:
        // Zero asks for no limit and is kept as INT64_MAX; value_of turns that back into 0.
        stmt->max_rows = v == 0 ? INT64_MAX : static_cast<int64_t>(v);
        return 0;
    case VSQL_ATTR_NOSCAN:
        // The option stays 0 whatever the argument, and the warning is given even when 0 was asked
        // for.
        stmt->noscan = 0;
        return stmt_err(stmt, VEXA_WARN_OPT_CHANGED);
    case VSQL_ATTR_MAX_LENGTH:
        stmt->max_length = uv;
        return 0;
    case VSQL_ATTR_ASYNC_ENABLE:
        return set_flag(stmt, v, VEXA_E_ATTR_VALUE, &stmt->async_enable);
    case VSQL_ATTR_ROW_BIND_TYPE:
        ard->bind_type = uv;
        return 0;
    case VSQL_ATTR_CURSOR_TYPE:
        return set_cursor_type(stmt, v);
    case VSQL_ATTR_CONCURRENCY:
        if (!vexa_attr_in_range(v, 1, 4)) {
            return stmt_err(stmt, VEXA_E_ATTR_VALUE);
        }
        if (stmt->cursor_open) {
            return stmt_err(stmt, VEXA_E_CURSOR_STATE);
        }
        stmt->concurrency = static_cast<uint64_t>(v);
        // Overwrites the sensitivity a cursor type had derived, so order counts. Concurrency 3
        // followed by type 2 ends with sensitivity 2; type 2 followed by concurrency 3 ends with
        // 0.
        stmt->sensitivity = v == 1 ? 1 : 0;
        return 0;
    case VSQL_ATTR_KEYSET_SIZE:
    case VSQL_ATTR_SIMULATE_CURSOR:
        return stmt_err(stmt, VEXA_E_NOT_IMPLEMENTED);
    // Both ids write the same field of the current ARD, so the later call wins.
    case VSQL_ATTR_ROWSET_SIZE:
    case VSQL_ATTR_ROW_ARRAY_SIZE:
        return set_array_size(stmt, ard, uv);
    case VSQL_ATTR_RETRIEVE_DATA:
        if (!vexa_attr_in_range(v, 0, 1)) {
            return stmt_err(stmt, VEXA_E_ATTR_VALUE);
        }
        // Retrieval stays on for either argument; a request for 0 is answered with a warning
        // instead of being carried out.
        stmt->retrieve_data = 1;
        return v == 0 ? stmt_err(stmt, VEXA_WARN_OPT_CHANGED) : 0;
    case VSQL_ATTR_USE_BOOKMARKS:
        if (!vexa_attr_in_range(v, 0, 2)) {
            return stmt_err(stmt, VEXA_E_PARAMETER_VALUE);
        }
        if (stmt->cursor_open) {
            return stmt_err(stmt, VEXA_E_CURSOR_STATE);
        }
        stmt->use_bookmarks = static_cast<uint64_t>(v);
        return 0;
    // These can be read but not set: the row number is computed from the cursor, and the two
    // descriptors are part of the statement itself.
    case VSQL_ATTR_ROW_NUMBER:
    case VSQL_ATTR_IMP_ROW_DESC:
    case VSQL_ATTR_IMP_PARAM_DESC:
        return stmt_err(stmt, VEXA_E_ATTR_READONLY);
    case VSQL_ATTR_ENABLE_AUTO_IPD:
        if (!vexa_attr_in_range(v, 0, 1)) {
            return stmt_err(stmt, VEXA_E_ATTR_VALUE);
        }
        stmt->auto_ipd = static_cast<uint64_t>(v);
        return 0;
    case VSQL_ATTR_FETCH_BOOKMARK_PTR:
        stmt->fetch_bookmark_ptr = uv;
        return 0;
    case VSQL_ATTR_PARAM_BIND_OFFSET_PTR:
        // As with the other pointer attributes, only the address is kept and nothing is read
        // through it here. The caller's variable must live as long as the address is in use.
        apd->bind_offset_ptr = static_cast<int64_t*>(value);
        return 0;
    case VSQL_ATTR_PARAM_BIND_TYPE:
        apd->bind_type = uv;
        return 0;
    case VSQL_ATTR_PARAM_OPERATION_PTR:
        apd->array_status_ptr = static_cast<uint16_t*>(value);
        return 0;
    case VSQL_ATTR_PARAM_STATUS_PTR:
        // Status and processed count belong to the built-in IPD, unlike the operation array in the
        // APD, so they survive a swap of the application descriptor.
        stmt->imp_ipd.array_status_ptr = static_cast<uint16_t*>(value);
        return 0;
    case VSQL_ATTR_PARAMS_PROCESSED_PTR:
        stmt->imp_ipd.rows_processed_ptr = static_cast<uint64_t*>(value);
        return 0;
    case VSQL_ATTR_PARAMSET_SIZE:
        // Under the connection's fe_mode a single parameter set is the only size accepted; zero is
        // refused in either mode.
        if (uv == 0 || (stmt->con->fe_mode && uv != 1)) {
            return stmt_err(stmt, VEXA_E_ATTR_VALUE);
        }
        apd->array_size = uv;
        return 0;
    case VSQL_ATTR_ROW_BIND_OFFSET_PTR:
        ard->bind_offset_ptr = static_cast<int64_t*>(value);
        return 0;
    case VSQL_ATTR_ROW_OPERATION_PTR:
        ard->array_status_ptr = static_cast<uint16_t*>(value);
        return 0;
    case VSQL_ATTR_ROW_STATUS_PTR:
        // As on the parameter side, the row status array and the fetched count sit in the built-in
        // IRD and are unaffected by a change of ARD.
        stmt->imp_ird.array_status_ptr = static_cast<uint16_t*>(value);
        return 0;
    case VSQL_ATTR_ROWS_FETCHED_PTR:
        stmt->imp_ird.rows_processed_ptr = static_cast<uint64_t*>(value);
        return 0;
    case VSQL_ATTR_APP_ROW_DESC:
    case VSQL_ATTR_APP_PARAM_DESC:
        return swap_desc(stmt, id == VSQL_ATTR_APP_ROW_DESC, value);
    case VSQL_ATTR_METADATA_ID:
        return set_flag(stmt, v, VEXA_E_ATTR_VALUE, &stmt->metadata_id);
    case VSQL_ATTR_QUOTE_REPLACE:
        return set_flag(stmt, v, VEXA_E_PARAMETER_VALUE, &stmt->quote_replace);
    case VSQL_ATTR_SQL_CHARSET:
        // Accepts 12 as well, one more than the LOCAL_CODE of an environment, which ends at 11.
        if (!vexa_attr_in_range(v, 1, 12)) {
            return stmt_err(stmt, VEXA_E_PARAMETER_VALUE);
        }
        stmt->local_code = static_cast<uint32_t>(v);
        return 0;
    case VSQL_ATTR_IGN_BP_ERR:
        return set_flag(stmt, v, VEXA_E_ATTR_VALUE, &stmt->ign_bp_err);
    case VSQL_ATTR_BP_MAX_ERRS:
        stmt->bp_max_errs = uv;
        return 0;
    case VSQL_ATTR_ROW_IND_BIND_TYPE:
        ard->ind_bind_type = uv;
        return 0;
    case VSQL_ATTR_PARAM_IND_BIND_TYPE:
        apd->ind_bind_type = uv;
        return 0;
    case VSQL_ATTR_FETCH_PACKAGE_SIZE:
        return set_fetch_pack(stmt, uv);
    case VSQL_ATTR_PARAM_AFFECT_ROWS_PTR:
        apd->affect_rows_ptr = static_cast<int64_t*>(value);
        return 0;
    case VSQL_ATTR_ADJUST_OBJ_DATA:
        return set_flag(stmt, v, VEXA_E_PARAMETER_VALUE, &stmt->cnvt_option);
    case VSQL_ATTR_CURSOR_SENSITIVITY:
        if (!vexa_attr_in_range(v, 0, 2)) {
            return stmt_err(stmt, VEXA_E_ATTR_VALUE);
        }
        stmt->sensitivity = static_cast<uint64_t>(v);
        // Choosing a sensitivity settles the other two: 1 makes the statement read-only with
        // concurrency 1, 0 and 2 give concurrency 3, and the cursor type becomes 3 in each case.
        stmt->concurrency = v == 1 ? 1 : 3;
        stmt->cursor_type = 3;
        return 0;
    case VSQL_ATTR_CURSOR_SCROLLABLE:
        if (!vexa_attr_in_range(v, 0, 1)) {
            return stmt_err(stmt, VEXA_E_ATTR_VALUE);
        }
        stmt->scrollable = static_cast<uint64_t>(v);
        // The reverse of the derivation in set_cursor_type, but coarser: scrollable selects type 3
        // even if type 1 or 2 was set before. Sensitivity and concurrency stay as they are.
        stmt->cursor_type = v == 1 ? 3 : 0;
        return 0;
    default:
        return stmt_err(stmt, VEXA_E_ATTRIBUTE);
    }
}

// ---------------------------------------------------------------- get

// The width and value of a readable attribute; 0 when the attribute is not one.
int32_t
value_of(vhstmt_t* stmt, int32_t id, int64_t* v)
{
    const vhdesc_t* ard = stmt->cur_ard;
    const vhdesc_t* apd = stmt->cur_apd;
    // Pointers and unsigned values all travel in one int64_t. The casts keep the bits, so
    // vexa_attr_put_int writes out the same 8 bytes.
    auto ptr = [](const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); };
    auto u = [](uint64_t x) { return static_cast<int64_t>(x); };
    switch (id) {
    case VSQL_ATTR_QUERY_TIMEOUT:
        *v = u(stmt->query_timeout);
        return 8;
    case VSQL_ATTR_MAX_ROWS:
        *v = stmt->max_rows == INT64_MAX ? 0 : stmt->max_rows;
        return 8;
    case VSQL_ATTR_NOSCAN:
        *v = u(stmt->noscan);
        return 8;
    case VSQL_ATTR_MAX_LENGTH:
        *v = u(stmt->max_length);
        return 8;
    case VSQL_ATTR_ASYNC_ENABLE:
        *v = stmt->async_enable;
        // The width decides how many bytes land in the caller's variable, so changing one breaks
        // callers. It does not follow from the field: this flag goes out as 1 byte, metadata_id as
        // 8.
        return 1;
    case VSQL_ATTR_ROW_BIND_TYPE:
        *v = u(ard->bind_type);
        return 8;
    case VSQL_ATTR_CURSOR_TYPE:
        *v = u(stmt->cursor_type);
        return 8;
    case VSQL_ATTR_CONCURRENCY:
        *v = u(stmt->concurrency);
        return 8;
    case VSQL_ATTR_ROWSET_SIZE:
    case VSQL_ATTR_ROW_ARRAY_SIZE:
        *v = u(ard->array_size);
        return 8;
    case VSQL_ATTR_RETRIEVE_DATA:
        *v = u(stmt->retrieve_data);
        return 8;
    case VSQL_ATTR_USE_BOOKMARKS:
        *v = u(stmt->use_bookmarks);
        return 8;
    case VSQL_ATTR_ENABLE_AUTO_IPD:
        *v = u(stmt->auto_ipd);
        return 8;
    case VSQL_ATTR_FETCH_BOOKMARK_PTR:
        *v = u(stmt->fetch_bookmark_ptr);
        return 8;
    case VSQL_ATTR_PARAM_BIND_OFFSET_PTR:
        *v = ptr(apd->bind_offset_ptr);
        return 8;
    case VSQL_ATTR_PARAM_BIND_TYPE:
        *v = u(apd->bind_type);
        return 8;
    case VSQL_ATTR_PARAM_OPERATION_PTR:
        *v = ptr(apd->array_status_ptr);
        return 8;
    case VSQL_ATTR_PARAM_STATUS_PTR:
        *v = ptr(stmt->imp_ipd.array_status_ptr);
        return 8;
    case VSQL_ATTR_PARAMS_PROCESSED_PTR:
        *v = ptr(stmt->imp_ipd.rows_processed_ptr);
        return 8;
    case VSQL_ATTR_PARAMSET_SIZE:
        *v = u(apd->array_size);
        return 8;
    case VSQL_ATTR_ROW_BIND_OFFSET_PTR:
        *v = ptr(ard->bind_offset_ptr);
        return 8;
    case VSQL_ATTR_ROW_OPERATION_PTR:
        *v = ptr(ard->array_status_ptr);
        return 8;
    case VSQL_ATTR_ROW_STATUS_PTR:
        *v = ptr(stmt->imp_ird.array_status_ptr);
        return 8;
    case VSQL_ATTR_ROWS_FETCHED_PTR:
        *v = ptr(stmt->imp_ird.rows_processed_ptr);
        return 8;
    case VSQL_ATTR_APP_ROW_DESC:
        *v = ptr(ard);
        return 8;
    case VSQL_ATTR_APP_PARAM_DESC:
        *v = ptr(apd);
        return 8;
    // Hands out the address of a member of the statement, which is valid no longer than the
    // statement itself.
    case VSQL_ATTR_IMP_ROW_DESC:
        *v = ptr(&stmt->imp_ird);
        return 8;
    case VSQL_ATTR_IMP_PARAM_DESC:
        *v = ptr(&stmt->imp_ipd);
        return 8;
    case VSQL_ATTR_METADATA_ID:
        *v = stmt->metadata_id;
        return 8;
    case VSQL_ATTR_QUOTE_REPLACE:
        *v = stmt->quote_replace;
        return 4;
    case VSQL_ATTR_SQL_CHARSET:
        *v = stmt->local_code;
        return 4;
    case VSQL_ATTR_IGN_BP_ERR:
        *v = stmt->ign_bp_err;
        return 4;
    case VSQL_ATTR_ROW_IND_BIND_TYPE:
        *v = u(ard->ind_bind_type);
        return 8;
    case VSQL_ATTR_PARAM_IND_BIND_TYPE:
        *v = u(apd->ind_bind_type);
        return 8;
    case VSQL_ATTR_FETCH_PACKAGE_SIZE:
        *v = stmt->fetch_pack_sz;
        return 4;
    case VSQL_ATTR_PARAM_AFFECT_ROWS_PTR:
        *v = ptr(apd->affect_rows_ptr);
        return 8;
    case VSQL_ATTR_CURSOR_SENSITIVITY:
        *v = u(stmt->sensitivity);
        return 8;
    case VSQL_ATTR_CURSOR_SCROLLABLE:
        *v = u(stmt->scrollable);
        return 8;
    // The get body turns width 0 into VEXA_E_ATTRIBUTE. Ids that can be set but not read, such as
    // VSQL_ATTR_BP_MAX_ERRS and VSQL_ATTR_ADJUST_OBJ_DATA, end here too.
    default:
        return 0;
    }
}

// Both bodies start alike: handle, diagnostics, pending asynchronous call.
int32_t
enter(vhstmt_t* stmt)
{
    // The usable flag is read only once the handle has proved valid, and neither refusal touches
    // the diagnostics.
    if (!vexa_hndl_valid(stmt, VSQL_HANDLE_STMT) || !stmt->usable) {
        return -2;
    }
    vexa_diag_clear(&stmt->diag);
    return vexa_check_async(stmt, VEXA_ASYNC_NONE) < 0 ? -1 : 0;
}

}  // namespace

extern "C" {

int32_t
vexa_stmt_row_number(vhstmt_t* stmt, int64_t* out)
{
    *out = 0;
    // The position is asked for only when the cursor is valid. Failures add no diagnostic and
    // leave *out at 0; the caller decides what to report.
    if (!vexa_get_cursor_valid(stmt->cursor)) {
        return -1;
    }
    int64_t row = vexa_get_cursor_pos(stmt->cursor); /* 0-based, or before / after */
    // A negative position means the cursor is on no row. Otherwise the count starts at 1, so
    // position 0 is reported as row 1.
    if (row < 0) {
        return -1;
    }
    *out = row + 1;
    return 0;
}

// Picks the link pair by the rule of move_users: pair 1 only if the descriptor is the APD and not
// also the ARD. It has to run while cur_ard and cur_apd still name the descriptor, or the wrong
// pair could be chosen.
void
vexa_desc_leave_users(vhdesc_t* desc, vhstmt_t* stmt)
{
    unlink_user(desc, stmt, desc == stmt->cur_apd && desc != stmt->cur_ard ? 1 : 0);
}

int32_t
vexa_set_stmt_attr_inner(vhstmt_t* stmt, int32_t id, void* value, int32_t len)
{
    (void)len;
    int32_t rc = enter(stmt);
    // Any nonzero result of enter ends the call before the attribute is looked at.
    return rc != 0 ? rc : set_stmt_attr_low(stmt, id, value);
}

int32_t
vexa_get_stmt_attr_inner(vhstmt_t* stmt, int32_t id, void* buf, int32_t buf_len, int32_t* len_out)
{
    (void)buf_len;
    int32_t rc = enter(stmt);
    if (rc != 0) {
        return rc;
    }
    if (buf == nullptr) {
        return stmt_err(stmt, VEXA_E_DATA_BUFFER);
    }
    switch (id) {
    case VSQL_ATTR_KEYSET_SIZE:
    case VSQL_ATTR_SIMULATE_CURSOR:
        return stmt_err(stmt, VEXA_E_NOT_IMPLEMENTED);
    // Handled apart from value_of because it can fail with a cursor state error, which a width of
    // 0 could not express.
    case VSQL_ATTR_ROW_NUMBER: {
        int64_t n = 0;
        // The open test comes first, so the cursor is not consulted for a statement without an
        // open one.
        if (!stmt->cursor_open || vexa_stmt_row_number(stmt, &n) != 0) {
            return stmt_err(stmt, VEXA_E_CURSOR_STATE);
        }
        vexa_attr_put_int(buf, 8, n, len_out);
        return 0;
    }
    default:
        break;
    }
    int64_t v = 0;
    int32_t width = value_of(stmt, id, &v);
    // Checked before writing, so an unknown attribute leaves buf and *len_out unchanged.
    if (width == 0) {
        return stmt_err(stmt, VEXA_E_ATTRIBUTE);
    }
    vexa_attr_put_int(buf, width, v, len_out);
    return 0;
}

int32_t
vexa_set_stmt_attr(void* stmt, int32_t id, void* value, int32_t len)
{
    // This object lives until the function returns, so its scope covers the body and both traces.
    // It is built from the raw pointer, before enter has checked the handle.
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_set_stmt_attr\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR "svint4\t%d\n",
                    stmt, id, vexa_trc_get_stmt_attr(id), value, len);
    int32_t rc = vexa_set_stmt_attr_inner(static_cast<vhstmt_t*>(stmt), id, value, len);
    VEXA_TRACE_CALL("EXIT vexa_set_stmt_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "svint4\t%d(%s)\n",
                    rc, stmt, id, vexa_trc_get_stmt_attr(id));
    return rc;
}

int32_t
vexa_get_stmt_attr(void* stmt, int32_t id, void* buf, int32_t buf_len, int32_t* len_out)
{
    // Declared first for the same reason as in the set call: it is destroyed only after the exit
    // trace.
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_get_stmt_attr\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d\n" VEXA_TRC_PAR "svint4*\t%p\n",
                    stmt, id, vexa_trc_get_stmt_attr(id), buf, buf_len,
                    static_cast<void*>(len_out));
    int32_t rc = vexa_get_stmt_attr_inner(static_cast<vhstmt_t*>(stmt), id, buf, buf_len, len_out);
    // The written length is read after the body has run; the condition keeps a null len_out from
    // being dereferenced.
    VEXA_TRACE_CALL("EXIT vexa_get_stmt_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "svint4*\t%p(%d)\n",
                    rc, stmt, static_cast<void*>(len_out), len_out != nullptr ? *len_out : 0);
    return rc;
}

}  // extern "C"
