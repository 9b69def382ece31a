// WHEN expressions: the comparison tree a load selects its rows with.
#include <string.h>

#include "fldr_int.h"

namespace {

void*
fldr_when_alloc(xqenv* env, mem_heap* heap, size_t size)
{
    void* p = mem_heap_alloc_low(env, heap, size, 0, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, size);
    }
    return p;
}

void
fldr_bexp_append(fldr_bexp* list, fldr_bexp* item)
{
    item->prev = list->last;
    item->next = nullptr;
    if (list->last != nullptr) {
        list->last->next = item;
    }
    list->last = item;
    if (list->first == nullptr) {
        list->first = item;
    }
    list->count++;
}

}  // namespace

extern "C" {

fldr_bexp*
fldr_bexp_ops_exp_create(xqenv* env, mem_heap* heap, fldr_exp* operand, uint8_t op,
                         fldr_exp_lt* literal)
{
    auto* e = static_cast<fldr_bexp*>(fldr_when_alloc(env, heap, sizeof(fldr_bexp)));
    if (e != nullptr) {
        e->kind = FLDR_BEXP_CMP;
        e->operand = operand;
        e->op = op;
        e->literal = literal;
    }
    return e;
}

fldr_bexp*
fldr_bexp_and_create(xqenv* env, mem_heap* heap, fldr_bexp* left, fldr_bexp* right)
{
    if (left->kind == FLDR_BEXP_AND) {
        fldr_bexp_append(left, right);
        return left;
    }
    auto* e = static_cast<fldr_bexp*>(fldr_when_alloc(env, heap, sizeof(fldr_bexp)));
    if (e != nullptr) {
        e->kind = FLDR_BEXP_AND;
        fldr_bexp_append(e, left);
        fldr_bexp_append(e, right);
    }
    return e;
}

fldr_exp*
fldr_exp_colname_create(xqenv* env, mem_heap* heap, const char* name)
{
    auto* e = static_cast<fldr_exp*>(fldr_when_alloc(env, heap, sizeof(fldr_exp)));
    if (e != nullptr) {
        e->kind = FLDR_EXP_COLNAME;
        e->name = name;
    }
    return e;
}

fldr_exp*
fldr_exp_postion_create(xqenv* env, mem_heap* heap, const int64_t* start, const int64_t* end)
{
    auto* e = static_cast<fldr_exp*>(fldr_when_alloc(env, heap, sizeof(fldr_exp)));
    if (e != nullptr) {
        e->kind = FLDR_EXP_POSITION;
        e->start = *start;
        e->end = *end;
    }
    return e;
}

fldr_exp_lt*
fldr_exp_lt_create(xqenv* env, mem_heap* heap, uint8_t type, const char* text)
{
    auto* e = static_cast<fldr_exp_lt*>(fldr_when_alloc(env, heap, sizeof(fldr_exp_lt)));
    if (e == nullptr) {
        return nullptr;
    }
    e->type = type;
    if (type == FLDR_LT_TEXT || type == FLDR_LT_HEX) {
        // Lengths are 16-bit: the grammar refuses a longer literal before this.
        e->len = static_cast<uint16_t>(strnlen(text, 0xFFFF));
        e->text = text;
    }
    return e;
}

}  // extern "C"
