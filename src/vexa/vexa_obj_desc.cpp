// Object descriptor handles: describing a named type through the server,
// descriptors over a statement's type, child descriptors of composite fields,
// attributes and release.
#include <stdio.h>
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "xq/utl.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Upper bound, in bytes, for a type description read into the stack buffer of vexa_desc_obj_low:
// 512 bytes still fit there, 513 go to a heap block sized to the value.
constexpr uint32_t kLocalRead = 512;

vhcon_t*
desc_con(const vhobjdesc_t* d)
{
    return d->con;
}

// Records a bare code with no row, column or text of its own; copy_first_diag differs in passing
// the statement's message text along.
void
add(vexa_diag* diag, vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
}

// A name may not carry NUL or control bytes: each goes inside a quoted
// identifier inside a string literal, and nothing may end either early.
bool
name_ok(const char* s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // fall below 0x20 and cause multibyte names to be refused.
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Doubles every '"', then every '\'' of the result. REQUIRES: out holds 4 * n + 1.
void
escape_name(const char* s, char* out)
{
    // Sized for a first pass in which every character is a double quote, so the name must already
    // be limited to VEXA_OBJ_NAME_MAX, as desc_obj_checks does. For example, a"b'c becomes a""b'c
    // here and a""b''c in out.
    char tmp[2 * VEXA_OBJ_NAME_MAX + 1];
    dup_chr(s, tmp, '"');
    dup_chr(tmp, out, '\'');
}

bool
present(const char* s)
{
    return s != nullptr && s[0] != '\0';
}

// Copies the statement's first record to the connection, as the describe's failure.
void
copy_first_diag(vhstmt_t* stmt, vhcon_t* con)
{
    char text[1025];
    int32_t native = 0;
    int16_t len = 0;
    // With no statement or no readable first record the connection gets nothing, and the caller
    // still reports the failure through its return code.
    if (stmt == nullptr ||
        vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt, 1, &native, text, sizeof(text), &len) < 0) {
        return;
    }
    vexa_diag_add_rec(&con->diag, native, -1, -1, text, con->lang_id, con->local_code);
}

// Links a top-level descriptor through its own prev and next fields. Child descriptors use the
// same two fields for their parent's list, so a descriptor may sit in only one list at a time.
void
append_to_con(vhcon_t* con, vhobjdesc_t* d)
{
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->objdescs, d, offsetof(vhobjdesc_t, prev), offsetof(vhobjdesc_t, next));
    os_mutex2_exit(&con->mutex);
}

// Returns 0 when the text fits with its terminator, or 1 with a truncation warning on d. len_out
// receives the full length in both cases, so a caller can size a second call from it.
int32_t
text_attr(vhobjdesc_t* d, const char* text, char* buf, uint32_t buf_len, int64_t* len_out)
{
    size_t l = strlen(text);
    int32_t rc = 0;
    // The comparison is strict to leave room for the NUL. "ABC" with buf_len 4 is copied whole;
    // with buf_len 3 the buffer gets "AB", the result is 1 and the reported length is 3. With
    // buf_len 0 nothing is written to buf.
    if (l < buf_len) {
        memcpy(buf, text, l + 1);
    } else {
        if (buf_len > 0) {
            memcpy(buf, text, buf_len - 1);
            buf[buf_len - 1] = '\0';
        }
        add(&d->diag, desc_con(d), VEXA_W_STR_TRUNCATED);
        rc = 1;
    }
    if (len_out != nullptr) {
        *len_out = static_cast<int64_t>(l);
    }
    return rc;
}

// The owner of a child is a top-level descriptor, while the owner of a top-level one is the
// connection, so the cast is valid only when child is set. Children of children also hang on the
// top, which keeps the tree one level deep.
vhobjdesc_t*
top_of(vhobjdesc_t* d)
{
    return d->child ? static_cast<vhobjdesc_t*>(d->owner) : d;
}

// The child of top whose type is exactly fld, made when there is none. Lookup and
// insertion run under the top-level mutex, so two threads asking for one field
// get one child.
int32_t
child_for(vhobjdesc_t* asking, vexa_type_desc* fld, vhobjdesc_t** out)
{
    vhobjdesc_t* top = top_of(asking);
    vhcon_t* con = desc_con(asking);
    os_mutex2_enter(&top->mutex);
    for (auto* c = static_cast<vhobjdesc_t*>(top->children.first); c != nullptr; c = c->next) {
        // Matching is by address, not by content: two fields with equal types at different places
        // in the tree get separate children.
        if (c->type == fld) {
            os_mutex2_exit(&top->mutex);
            *out = c;
            return 0;
        }
    }
    auto* c = static_cast<vhobjdesc_t*>(vexa_hndl_alloc(sizeof(vhobjdesc_t), __FILE__, __LINE__));
    if (c == nullptr) {
        add(&asking->diag, con, VEXA_E_OUT_OF_MEMORY);
        os_mutex2_exit(&top->mutex);
        return -1;
    }
    // A null connection selects the child form, which leaves type null and sets owner to top. The
    // type must therefore be assigned afterwards, and before the child is linked where other
    // threads can find it.
    vexa_init_obj_desc(nullptr, top, c, &asking->diag, con->lang_id, con->local_code);
    c->con = con;
    c->type = fld;
    vexa_lst_append(reinterpret_cast<vexa_child_lst*>(&top->children), c,
                    offsetof(vhobjdesc_t, prev), offsetof(vhobjdesc_t, next));
    os_mutex2_exit(&top->mutex);
    *out = c;
    return 0;
}

// Maps an internal type to the SQL type code, precision and scale shown to the application. prec
// and scale may be null when only the code is wanted, as for the key type in attribute 8.
int16_t
sql_type_of(vhcon_t* con, const vexa_type_desc* t, int16_t* prec, int16_t* scale)
{
    vexa_desc_type_info info{};
    vexa_dtype_2_desc_type(t, &info, con->dec2doub, con->vchr_mxsz_desc);
    // A collection class is an ARRAY to the application.
    if (vexa_type_cltn(t) != nullptr) {
        info.concise_type = 26;
        info.precision = static_cast<int16_t>(t->prec);
        info.scale = 0;
    }
    if (prec != nullptr) {
        *prec = info.precision;
    }
    if (scale != nullptr) {
        *scale = info.scale;
    }
    return info.concise_type;
}

// Builds a top-level descriptor over an existing type. With copy set it owns a clone of the
// composite part; otherwise it shares the caller's, which must then outlive the descriptor and its
// children.
int32_t
from_type(vexa_diag* diag, vhcon_t* con, const vexa_type_desc* type, bool copy, vhobjdesc_t** out)
{
    auto* d = static_cast<vhobjdesc_t*>(vexa_hndl_alloc(sizeof(vhobjdesc_t), __FILE__, __LINE__));
    if (d == nullptr) {
        add(diag, con, VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    if (!vexa_init_obj_desc(con, nullptr, d, diag, con->lang_id, con->local_code)) {
        vexa_hndl_free(d);
        return -1;
    }
    vexa_type_desc* t = d->type;
    // This combination is stored as a class with zero precision and scale. The field count of
    // attribute 5 tests for VEXA_DT_CLASS and would otherwise fall back to 1. The composite part
    // is attached below in either case.
    if (type->dtype == VEXA_DT_BLOB && type->scale == 5) {
        *t = vexa_type_desc{VEXA_DT_CLASS, 0, 0, nullptr};
    } else {
        *t = vexa_type_desc{type->dtype, type->prec, type->scale, nullptr};
    }
    if (copy) {
        // A type with no composite part has nothing to clone and counts as success with comp left
        // null.
        int32_t rc = type->comp != nullptr ? vexa_clone_obj_desc(type, type->comp, &t->comp)
                                           : VEXA_W_SUCCESS;
        if (rc != VEXA_W_SUCCESS) {
            // Cleared so that vexa_deinit_obj_desc, which frees the type of a descriptor not
            // marked borrowed, does not follow a pointer left by the failed clone.
            t->comp = nullptr;
            add(diag, con, rc);
            vexa_deinit_obj_desc(d);
            vexa_hndl_free(d);
            return -1;
        }
    } else {
        t->comp = type->comp;
        // Keeps vexa_deinit_obj_desc from freeing a type tree that belongs to someone else.
        d->borrowed = 1;
    }
    // Linked only once complete, so the failure paths above can free d without unlinking it from
    // the connection.
    append_to_con(con, d);
    *out = d;
    return 0;
}

}  // namespace

extern "C" {

// Prepares raw handle memory in one of two forms: with con it is a top-level descriptor whose type
// points at its embedded own_type, without con a child of top with no type yet. The result is 1 on
// every return.
int32_t
vexa_init_obj_desc(vhcon_t* con, vhobjdesc_t* top, vhobjdesc_t* desc, vexa_diag* diag,
                   uint32_t lang, uint32_t code)
{
    (void)diag;
    (void)lang;
    (void)code;
    // Clears everything behind the leading magic field, which is set separately at the end, after
    // the mutex and diagnostics exist.
    memset(reinterpret_cast<uint8_t*>(desc) + sizeof(desc->magic), 0,
           sizeof(*desc) - sizeof(desc->magic));
    if (con != nullptr) {
        desc->type = &desc->own_type;
        desc->own_type.dtype = VEXA_DT_UNKNOWN_OBJ;
        desc->owner = con;
        desc->con = con;
        desc->child = 0;
    } else {
        desc->type = nullptr;
        desc->child = 1;
        desc->owner = top;
        desc->con = top != nullptr ? top->con : nullptr;
    }
    // The mutex layer ends the process itself when a mutex cannot be made.
    os_mutex2_create(&desc->mutex);
    vexa_init_diag(&desc->diag, VSQL_HANDLE_OBJDESC, desc);
    hhead_set_magic(desc, VSQL_HANDLE_OBJDESC);
    return 1;
}

// Tears down the contents of a descriptor and all its children but leaves its own memory
// allocated. It does not take the descriptor off the connection's list; a caller that has linked
// it must do that too.
void
vexa_deinit_obj_desc(vhobjdesc_t* desc)
{
    hhead_bzero(desc);
    // A child's type points into its parent's tree and a borrowed type belongs to another owner,
    // so only a top-level descriptor with its own type frees it.
    if (desc->type != nullptr && !desc->borrowed && !desc->child) {
        vexa_free_type_desc(desc->type);
    }
    desc->type = nullptr;
    os_mutex2_enter(&desc->mutex);
    // Each pass unlinks the first child before freeing it, so the loop never reads a next pointer
    // from released memory. The children need no recursion, since child_for adds new ones to the
    // top-level list only.
    while (desc->children.first != nullptr) {
        auto* c = static_cast<vhobjdesc_t*>(desc->children.first);
        vexa_lst_unlink(reinterpret_cast<vexa_child_lst*>(&desc->children), c,
                        offsetof(vhobjdesc_t, prev), offsetof(vhobjdesc_t, next));
        hhead_bzero(c);
        vexa_release_diag(&c->diag);
        os_mutex2_free(&c->mutex);
        vexa_hndl_free(c);
    }
    os_mutex2_exit(&desc->mutex);
    // The mutex has to be left before it is destroyed, and no child may still be listed by then,
    // because lookups in child_for rely on it.
    os_mutex2_free(&desc->mutex);
    vexa_release_diag(&desc->diag);
}

void
vexa_release_obj_desc(vhobjdesc_t* desc)
{
    vexa_deinit_obj_desc(desc);
    vexa_hndl_free(desc);
}

// Returns 1 as soon as one child has a bound object, otherwise 0. Locks are taken parent first,
// then child; code that needs both must keep that order to avoid a deadlock.
int32_t
vexa_check_desc_childre_used(vhobjdesc_t* desc)
{
    int32_t used = 0;
    os_mutex2_enter(&desc->mutex);
    for (auto* c = static_cast<vhobjdesc_t*>(desc->children.first); c != nullptr && !used;
         c = c->next) {
        os_mutex2_enter(&c->mutex);
        used = c->objs.count > 0 ? 1 : 0;
        os_mutex2_exit(&c->mutex);
    }
    os_mutex2_exit(&desc->mutex);
    return used;
}

// Shares the composite part of type instead of copying it, so freeing the descriptor leaves that
// tree intact.
int32_t
vexa_get_obj_desc(vexa_diag* diag, vhcon_t* con, const vexa_type_desc* type, vhobjdesc_t** out)
{
    return from_type(diag, con, type, false, out);
}

// Clones the composite part, so the descriptor stays usable after the source type is gone.
int32_t
vexa_get_obj_desc_with_new_desc(vexa_diag* diag, vhcon_t* con, const vexa_type_desc* type,
                                vhobjdesc_t** out)
{
    return from_type(diag, con, type, true, out);
}

// Runs SF_DESCRIBE_TYPE on a temporary statement, reads the binary result and unpacks it into a
// new descriptor. It expects arguments already checked by desc_obj_checks, since the names are
// copied into fixed buffers. On failure it returns -1 with *out untouched.
int32_t
vexa_desc_obj_low(vhcon_t* con, const char* schema, const char* pkg, const char* name,
                  vhobjdesc_t** out)
{
    vhstmt_t* stmt = nullptr;
    if (vexa_alloc_handle(VSQL_HANDLE_STMT, con, reinterpret_cast<vhandle*>(&stmt)) < 0) {
        return -1;
    }
    auto* d = static_cast<vhobjdesc_t*>(vexa_hndl_alloc(sizeof(vhobjdesc_t), __FILE__, __LINE__));
    if (d == nullptr) {
        add(&con->diag, con, VEXA_E_OUT_OF_MEMORY);
        vexa_free_handle(VSQL_HANDLE_STMT, stmt);
        return -1;
    }
    // Done before the query so that d->type already points at own_type, which the unpacking fills.
    // The descriptor joins the connection's list only after that succeeds.
    vexa_init_obj_desc(con, nullptr, d, &con->diag, con->lang_id, con->local_code);

    char e_schema[4 * VEXA_OBJ_NAME_MAX + 1];
    char e_pkg[4 * VEXA_OBJ_NAME_MAX + 1];
    char e_name[4 * VEXA_OBJ_NAME_MAX + 1];
    escape_name(name, e_name);
    // Room for three fully escaped names plus 1024 bytes for the fixed query text, so snprintf has
    // no reason to cut the statement.
    char sql[1024 + 4 * 3 * VEXA_OBJ_NAME_MAX];
    if (present(schema) && present(pkg)) {
        escape_name(schema, e_schema);
        escape_name(pkg, e_pkg);
        snprintf(sql, sizeof(sql), "SELECT SF_DESCRIBE_TYPE('\"%s\".\"%s\".\"%s\"')", e_schema,
                 e_pkg, e_name);
    } else if (present(schema) || present(pkg)) {
        // One qualifier of either kind gives a two-part name and shares the e_schema buffer.
        // Schema S and name T produce SELECT SF_DESCRIBE_TYPE('"S"."T"').
        escape_name(present(schema) ? schema : pkg, e_schema);
        snprintf(sql, sizeof(sql), "SELECT SF_DESCRIBE_TYPE('\"%s\".\"%s\"')", e_schema, e_name);
    } else {
        snprintf(sql, sizeof(sql), "SELECT SF_DESCRIBE_TYPE('\"%s\"')", e_name);
    }

    uint8_t local[kLocalRead];
    uint8_t* heap = nullptr;
    int32_t last = 0;
    int32_t rc = vexa_exec_direct(stmt, sql);
    if (rc == 0 || rc == 1) {
        rc = vexa_fetch(stmt, nullptr);
    }
    slength total = 0;
    if (rc == 0 || rc == 1) {
        uint8_t probe = 0;
        // A zero-length read fetches no data but reports the full length in total, which decides
        // where the real read goes. A result of 1 is accepted here as well as 0.
        rc = vexa_get_data(stmt, 1, VSQL_C_BINARY, &probe, 0, &total);
    }
    // The upper limit matters because total is later narrowed to uint32_t for vexa_type_unpack; a
    // larger value would lose its high bits.
    if ((rc == 0 || rc == 1) && (total < 0 || total > UINT32_MAX)) {
        // A NULL or impossible length holds no type description.
        add(&con->diag, con, VEXA_E_COMM_MSG);
        rc = -2000;
    }
    uint8_t* data = local;
    if (rc == 0 || rc == 1) {
        // A total of 300 stays in local and heap remains null; a total of 2000 allocates 2000
        // bytes and points data at them.
        if (total > static_cast<slength>(kLocalRead)) {
            heap = static_cast<uint8_t*>(
                di_malloc(&vexa_mem_mgmt, static_cast<size_t>(total), __FILE__, __LINE__));
            if (heap == nullptr) {
                add(&con->diag, con, VEXA_E_OUT_OF_MEMORY);
                rc = -2000;
            }
            data = heap;
        }
    }
    if (rc == 0 || rc == 1) {
        slength got = 0;
        rc = vexa_get_data(stmt, 1, VSQL_C_BINARY, data,
                           total > static_cast<slength>(kLocalRead) ? total : kLocalRead, &got);
        // Unpacking trusts total as the number of valid bytes, so a read that delivers a different
        // amount is treated as a communication error.
        if ((rc == 0 || rc == 1) && got != total) {
            add(&con->diag, con, VEXA_E_COMM_MSG);
            rc = -2000;
        }
    }
    if (rc == 0 || rc == 1) {
        last = rc;
        uint32_t pos = 0;
        int32_t urc = vexa_type_unpack(data, static_cast<uint32_t>(total), &pos, d->type);
        if (urc != VEXA_W_SUCCESS) {
            add(&con->diag, con, urc);
            rc = -2000;
        }
    }
    if (rc == 0 || rc == 1) {
        append_to_con(con, d);
        *out = d;
        rc = last;
    } else {
        // -2000 marks a failure already recorded on the connection.
        if (rc != -2000) {
            // The statement holds the only account of an execute, fetch or read failure, so it is
            // copied before the statement is freed below.
            copy_first_diag(stmt, con);
        }
        vexa_release_obj_desc(d);
        rc = -1;
    }
    vexa_free_handle(VSQL_HANDLE_STMT, stmt);
    di_free(&vexa_mem_mgmt, heap);
    return rc;
}

// Shared argument checks for both describe calls. Returns 0 to go on, -2 for a bad connection
// handle, where there is no diagnostic area to write to, and -1 for errors recorded on the
// connection.
static int32_t
desc_obj_checks(void* con_h, const char* schema, const char* pkg, const char* name, void* out_h,
                bool with_pkg)
{
    if (con_h == nullptr || !vexa_hndl_valid(con_h, VSQL_HANDLE_DBC)) {
        return -2;
    }
    auto* con = static_cast<vhcon_t*>(con_h);
    vexa_diag_clear(&con->diag);
    // Refused before the names are looked at, since the describe would need the connection while
    // an asynchronous operation is still pending on it.
    if (con->async_pending) {
        add(&con->diag, con, VEXA_E_SEQUENCE);
        return -1;
    }
    auto bad = [](const char* s, bool required) {
        if (s == nullptr) {
            return required;
        }
        // Scanning one byte past the limit is enough to tell a name of exactly VEXA_OBJ_NAME_MAX
        // bytes, which passes, from a longer one, without running through an unbounded string.
        size_t n = strnlen(s, VEXA_OBJ_NAME_MAX + 1);
        return (required && n == 0) || n > VEXA_OBJ_NAME_MAX || !name_ok(s, n);
    };
    // The name must be non-empty, while schema and package may be null or empty; vexa_desc_obj_low
    // treats both of those as not given.
    if (bad(name, true) || bad(schema, false) || (with_pkg && bad(pkg, false))) {
        add(&con->diag, con, VEXA_E_PARAMETER_VALUE);
        return -1;
    }
    if (out_h == nullptr) {
        add(&con->diag, con, VEXA_E_NULL_POINTER);
        return -1;
    }
    if (!con->login) {
        add(&con->diag, con, VEXA_E_CON_NOT_OPEN);
        return -1;
    }
    return 0;
}

// Describes a type without a package part. *out is set to null only after the checks pass, so a
// rejected call leaves the caller's value alone and a failed describe leaves null.
int32_t
vexa_desc_obj_inner(void* con, const char* schema, const char* name, void** out)
{
    int32_t rc = desc_obj_checks(con, schema, nullptr, name, out, false);
    if (rc != 0) {
        return rc;
    }
    *out = nullptr;
    return vexa_desc_obj_low(static_cast<vhcon_t*>(con), schema, nullptr, name,
                             reinterpret_cast<vhobjdesc_t**>(out));
}

// Same sequence as vexa_desc_obj_inner, but the package name is checked as well and becomes the
// middle part of the quoted name when both qualifiers are present.
int32_t
vexa_desc_obj2_inner(void* con, const char* schema, const char* pkg, const char* name, void** out)
{
    int32_t rc = desc_obj_checks(con, schema, pkg, name, out, true);
    if (rc != 0) {
        return rc;
    }
    *out = nullptr;
    return vexa_desc_obj_low(static_cast<vhcon_t*>(con), schema, pkg, name,
                             reinterpret_cast<vhobjdesc_t**>(out));
}

// Passing a null pointer to a %s conversion is undefined, so the traces print the word NULL
// instead.
static const char*
trc_text(const char* s)
{
    return s != nullptr ? reinterpret_cast<const char*>(s) : "NULL";
}

int32_t
vexa_desc_obj(vhcon con, char* schema, char* name, vhobjdesc* out)
{
    VEXA_TRACE_CALL("ENTER vexa_desc_obj\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "svbyte*\t%p(%s)\n" VEXA_TRC_PAR "svbyte*\t%p(%s)\n" VEXA_TRC_PAR
                    "vhobjdesc*\t%p\n",
                    con, static_cast<void*>(schema), trc_text(schema), static_cast<void*>(name),
                    trc_text(name), static_cast<void*>(out));
    int32_t rc = vexa_desc_obj_inner(con, reinterpret_cast<const char*>(schema),
                                     reinterpret_cast<const char*>(name), out);
    VEXA_TRACE_CALL("EXIT vexa_desc_obj with return code (%d)\n" VEXA_TRC_PAR
                    "vhobjdesc*\t%p(%p)\n",
                    rc, static_cast<void*>(out), out != nullptr ? *out : nullptr);
    return rc;
}

int32_t
vexa_desc_obj2(vhcon con, char* schema, char* pkg, char* name, vhobjdesc* out)
{
    VEXA_TRACE_CALL("ENTER vexa_desc_obj2\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "svbyte*\t%p(%s)\n" VEXA_TRC_PAR "svbyte*\t%p(%s)\n" VEXA_TRC_PAR
                    "svbyte*\t%p(%s)\n" VEXA_TRC_PAR "vhobjdesc*\t%p\n",
                    con, static_cast<void*>(schema), trc_text(schema), static_cast<void*>(pkg),
                    trc_text(pkg), static_cast<void*>(name), trc_text(name),
                    static_cast<void*>(out));
    int32_t rc = vexa_desc_obj2_inner(con, reinterpret_cast<const char*>(schema),
                                      reinterpret_cast<const char*>(pkg),
                                      reinterpret_cast<const char*>(name), out);
    VEXA_TRACE_CALL("EXIT vexa_desc_obj2 with return code (%d)\n" VEXA_TRC_PAR
                    "vhobjdesc*\t%p(%p)\n",
                    rc, static_cast<void*>(out), out != nullptr ? *out : nullptr);
    return rc;
}

// Frees a top-level descriptor that nothing uses any more. A refusal is recorded on the descriptor
// itself, which stays valid so that the caller can read the error and try again later.
int32_t
vexa_free_obj_desc_inner(void* handle)
{
    if (handle == nullptr || !vexa_hndl_valid(handle, VSQL_HANDLE_OBJDESC)) {
        return -2;
    }
    auto* d = static_cast<vhobjdesc_t*>(handle);
    vhcon_t* con = desc_con(d);
    vexa_diag_clear(&d->diag);
    // A child belongs to its top-level descriptor and goes away with it; freeing it alone would
    // leave a dangling entry in the parent's list.
    if (d->child) {
        add(&d->diag, con, VEXA_E_OBJECT_DESCRIPTOR);
        return -1;
    }
    // The lock is released again before vexa_check_desc_childre_used, which takes the same mutex
    // itself.
    os_mutex2_enter(&d->mutex);
    int32_t bound = d->objs.count;
    os_mutex2_exit(&d->mutex);
    if (bound > 0 || vexa_check_desc_childre_used(d)) {
        add(&d->diag, con, VEXA_E_DESC_IN_USE);
        return -1;
    }
    vexa_deinit_obj_desc(d);
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->objdescs, d, offsetof(vhobjdesc_t, prev), offsetof(vhobjdesc_t, next));
    os_mutex2_exit(&con->mutex);
    // The memory goes last, because unlinking works through the prev and next fields stored inside
    // d.
    vexa_hndl_free(d);
    return 0;
}

int32_t
vexa_free_obj_desc(vhobjdesc objdesc)
{
    VEXA_TRACE_CALL("ENTER vexa_free_obj_desc\n" VEXA_TRC_PAR "vhobjdesc\t%p\n", objdesc);
    int32_t rc = vexa_free_obj_desc_inner(objdesc);
    VEXA_TRACE_CALL("EXIT vexa_free_obj_desc with return code (%d)\n", rc);
    return rc;
}

// Looks up a schema name by id for the cache in the class info. buf must hold VEXA_OBJ_NAME_MAX +
// 1 bytes, because the whole local array is copied. Errors end up on desc, and results 0 and 1
// both mean the query ran.
int32_t
vexa_get_obj_name(vhobjdesc_t* desc, vhcon_t* con, uint32_t schema_id, char* buf)
{
    vhstmt_t* stmt = nullptr;
    int32_t rc = vexa_alloc_handle(VSQL_HANDLE_STMT, con, reinterpret_cast<vhandle*>(&stmt));
    if (rc < 0) {
        // The failed allocation left no statement to ask, so the connection's diagnostics are
        // passed on to the descriptor the application will query.
        vexa_copy_diag_info(&con->diag, &desc->diag);
        return rc;
    }
    char sql[96];
    // The id is formatted as a number, so unlike the describe query this text needs no quoting; 96
    // bytes cover the fixed part and any 32-bit value.
    snprintf(sql, sizeof(sql), "SELECT NAME INTO ? FROM SYSOBJECTS WHERE ID=%d",
             static_cast<int32_t>(schema_id));
    char name[VEXA_OBJ_NAME_MAX + 1] = {0};
    slength ind = 0;
    rc = vexa_prepare(stmt, sql);
    if (rc == 0 || rc == 1) {
        rc = vexa_bind_param(stmt, 1, VSQL_PARAM_OUTPUT, VSQL_C_NCHAR, 2, 128, 0, name,
                             sizeof(name), &ind);
    }
    if (rc == 0 || rc == 1) {
        rc = vexa_exec(stmt);
    }
    if (rc == 0 || rc == 1) {
        // Only a real name fills the cache; NULL leaves it empty.
        if (ind >= 0) {
            name[VEXA_OBJ_NAME_MAX] = '\0';
            memcpy(buf, name, sizeof(name));
        }
    } else {
        // Has to happen before the statement is freed, as its diagnostics go with it.
        vexa_copy_diag_info(&stmt->diag, &desc->diag);
    }
    vexa_free_handle(VSQL_HANDLE_STMT, stmt);
    return rc;
}

// Reads one attribute of the type (n = 0) or of its n-th field. Attributes 6 and 7 are text and
// honour buf_len; the others write a fixed-size value, so buf must have room for it. Returns -2
// for a bad handle, -1 for most errors, 1 for truncated text.
int32_t
vexa_get_obj_desc_attr_inner(void* handle, uint32_t n, uint16_t id, void* buf, uint32_t buf_len,
                             int64_t* len_out)
{
    if (handle == nullptr || !vexa_hndl_valid(handle, VSQL_HANDLE_OBJDESC)) {
        return -2;
    }
    auto* d = static_cast<vhobjdesc_t*>(handle);
    vhcon_t* con = desc_con(d);
    // Descriptors of one type may be read from several threads: their diagnostics
    // change under the top-level descriptor's lock.
    vhobjdesc_t* lock_owner = top_of(d);
    os_mutex2_enter(&lock_owner->mutex);
    vexa_diag_clear(&d->diag);
    os_mutex2_exit(&lock_owner->mutex);
    // Takes the top-level lock itself, so it is called only where that lock is not held.
    auto fail = [&](int32_t code) {
        os_mutex2_enter(&lock_owner->mutex);
        add(&d->diag, con, code);
        os_mutex2_exit(&lock_owner->mutex);
        return -1;
    };
    if (buf == nullptr) {
        return fail(VEXA_E_DATA_BUFFER);
    }
    const vexa_type_desc* own = d->type;
    if (own == nullptr) {
        return fail(VEXA_E_UNKNOWN_OBJECT_TYPE);
    }
    const vexa_type_desc* target = own;
    // Fields count from 1 for the caller and from 0 inside, so n = 3 asks for index 2. Attributes
    // 8, 9 and 11 describe the collection itself and ignore n.
    if (n > 0 && id != 8 && id != 9 && id != 11) {
        target = vexa_get_obj_nth_fld_type(own, n - 1);
        if (target == nullptr) {
            return fail(VEXA_E_DESC_INDEX);
        }
    }
    int64_t len = 0;
    int32_t rc = 0;
    const vexa_cltn_info* cltn = vexa_type_cltn(own);
    switch (id) {
    case 1:
    case 2:
    case 3: {
        int16_t prec = 0;
        int16_t scale = 0;
        int16_t t = sql_type_of(con, target, &prec, &scale);
        int16_t v = id == 1 ? t : (id == 2 ? prec : scale);
        // Copying bytes rather than assigning through a cast pointer puts no alignment demand on
        // the caller's buffer.
        memcpy(buf, &v, 2);
        len = 2;
        break;
    }
    case 4: {
        if (!vexa_dtype_is_obj(own)) {
            return fail(VEXA_E_ATTRIBUTE);
        }
        // Only a field can have a child descriptor, so n = 0 is an index error here, as is a field
        // that is not itself an object type.
        if (n == 0 || target == own || !vexa_dtype_is_obj(target)) {
            return fail(VEXA_E_DESC_INDEX);
        }
        vhobjdesc_t* c = nullptr;
        // Repeated requests for the same field return the same handle. It is owned by the
        // top-level descriptor, and the application cannot free it separately.
        if (child_for(d, const_cast<vexa_type_desc*>(target), &c) < 0) {
            return -1;
        }
        memcpy(buf, &c, sizeof(c));
        len = 8;
        break;
    }
    case 5: {
        // The count is 1 unless a field list is found: a class with three fields gives 3, a
        // collection class gives 1, and so does a scalar.
        int32_t v = 1;
        if (target->comp != nullptr && vexa_obj_code(target) == VEXA_DT_CLASS &&
            target->dtype == VEXA_DT_CLASS) {
            auto* cls = static_cast<const vexa_cls_info*>(target->comp);
            v = cls->kind == VEXA_CLS_COLLECTION ? 1 : cls->n_fields;
        } else if (target->dtype == VEXA_DT_RECORD && target->comp != nullptr) {
            v = static_cast<const vexa_record_info*>(target->comp)->n_fields;
        }
        memcpy(buf, &v, 4);
        len = 4;
        break;
    }
    case 6:
    case 7: {
        if (!vexa_dtype_is_obj(target)) {
            return fail(VEXA_E_ATTRIBUTE);
        }
        const char* text = "";
        if (id == 6) {
            text = vexa_type_name(target);
        } else if (vexa_obj_code(target) == VEXA_DT_CLASS && target->comp != nullptr) {
            auto* cls = static_cast<vexa_cls_info*>(target->comp);
            vhobjdesc_t* top = top_of(d);
            // The cache lives in the shared tree: it is filled and read under the
            // top-level mutex, so two threads never write it at once.
            os_mutex2_enter(&top->mutex);
            // An empty first byte means not cached yet. The query therefore runs on the first
            // request, and again on later ones for as long as no name has been found.
            if (cls->schema[0] == '\0') {
                int32_t lrc = vexa_get_obj_name(d, con, cls->schema_id, cls->schema);
                // vexa_get_obj_name has already put the error on d, so its code is returned as it
                // is, after the lock is dropped.
                if (lrc != 0 && lrc != 1) {
                    os_mutex2_exit(&top->mutex);
                    return lrc;
                }
            }
            // A private copy lets the mutex be released before the text goes to the caller's
            // buffer.
            char copy[VEXA_OBJ_NAME_MAX + 1];
            memcpy(copy, cls->schema, sizeof(copy));
            os_mutex2_exit(&top->mutex);
            rc = text_attr(d, copy, static_cast<char*>(buf), buf_len, len_out);
            return rc;
        }
        return text_attr(d, text, static_cast<char*>(buf), buf_len, len_out);
    }
    case 8: {
        // -1000 is the answer for anything but an index-by collection, which alone has its key
        // type reported.
        int16_t v = -1000;
        if (cltn != nullptr && cltn->kind == VEXA_CLTN_INDEX_BY) {
            v = sql_type_of(con, &cltn->key, nullptr, nullptr);
        }
        memcpy(buf, &v, 2);
        len = 2;
        break;
    }
    case 9: {
        int16_t v = cltn != nullptr ? static_cast<int16_t>(cltn->kind) : 0;
        memcpy(buf, &v, 2);
        len = 2;
        break;
    }
    case 10: {
        int32_t v = target->scale;
        memcpy(buf, &v, 4);
        len = 4;
        break;
    }
    // Gives 0 for a type that is no collection, as attribute 9 does, so the caller needs to check
    // the kind to interpret it.
    case 11: {
        int32_t v = cltn != nullptr ? static_cast<int32_t>(cltn->limit) : 0;
        memcpy(buf, &v, 4);
        len = 4;
        break;
    }
    default:
        return fail(VEXA_E_ATTRIBUTE);
    }
    if (len_out != nullptr) {
        *len_out = len;
    }
    return rc;
}

int32_t
vexa_get_obj_desc_attr(vhobjdesc objdesc, uint32_t field_no, uint16_t id, vpointer buf,
                       uint32_t buf_len, slength* len_out)
{
    VEXA_TRACE_CALL("ENTER vexa_get_obj_desc_attr\n" VEXA_TRC_PAR "vhobjdesc\t%p\n" VEXA_TRC_PAR
                    "uvint4\t%u\n" VEXA_TRC_PAR "uvint2\t%u(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "uvint4\t%u\n" VEXA_TRC_PAR "slegth*\t%p\n",
                    objdesc, field_no, id, vexa_trc_get_obj_desc_attr_id(static_cast<int16_t>(id)),
                    buf, buf_len, static_cast<void*>(len_out));
    int32_t rc = vexa_get_obj_desc_attr_inner(objdesc, field_no, id, buf, buf_len, len_out);
    // A null len_out is traced as 0, since the length argument is optional.
    VEXA_TRACE_CALL("EXIT vexa_get_obj_desc_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhobjdesc\t%p\n" VEXA_TRC_PAR "slegth*\t%p(%lld)\n",
                    rc, objdesc, static_cast<void*>(len_out),
                    static_cast<long long>(len_out != nullptr ? *len_out : 0));
    return rc;
}

}  // extern "C"
