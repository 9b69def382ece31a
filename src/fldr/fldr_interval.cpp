// Interval-partition pages and the LOB piece header.
#include <string.h>

#include "fldr_int.h"

namespace {

// Keeps sub-table descriptors of interval partitions in pages allocated on first use, and packs
// the fields of a LOB piece header. A part number splits into a page index and a slot, and the
// page's bitmap tells which slots are in use: adding sets the bit, resetting clears it, and a
// lookup returns a slot only while its bit is set. The header functions share no state; setters
// and getters agree through fixed byte offsets alone.
bool
bit_is_set(const fldr_interval_page* page, uint32_t slot)
{
    return (page->bitmap[slot / 8] & (1u << (slot % 8))) != 0;
}

}  // namespace

extern "C" {

int32_t
fldr_add_interval_info(fldr_handle handle, fldr_interval_pages* pages, uint32_t part_no,
                       fldr_sub_table** desc)
{
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    // Past the root there is no page to put the number in.
    if (part_no >= FLDR_INTERVAL_MAX) {
        fldr_print_err(inst, -65051, nullptr, 0);
        return -65051;
    }
    uint32_t page_no = part_no / FLDR_INTERVAL_SLOTS;
    uint32_t slot = part_no % FLDR_INTERVAL_SLOTS;
    fldr_interval_page* page = pages->pages[page_no];
    if (page == nullptr) {
        page = static_cast<fldr_interval_page*>(fldr_mem_alloc(
            fldr_get_env(), inst->mem, sizeof(fldr_interval_page), __FILE__, __LINE__));
        if (page == nullptr) {
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            return FLDR_E_OUT_OF_MEMORY;
        }
        // The bitmap must be zero before the page is linked into pages, or a lookup would return
        // slots that were not added.
        memset(page, 0, sizeof(*page));
        page->capacity = FLDR_INTERVAL_SLOTS;
        page->count = 1;
        pages->pages[page_no] = page;
    } else {
        page->count++;
    }
    // Slot 9 is marked in bitmap[1] with mask 0x02, since 9 / 8 and 9 % 8 are both 1.
    page->bitmap[slot / 8] |= static_cast<uint8_t>(1u << (slot % 8));
    *desc = &page->slots[slot];
    return 0;
}

int32_t
fldr_reset_interval_info(fldr_handle handle, fldr_interval_pages* pages, uint32_t part_no)
{
    (void)handle;
    if (part_no >= FLDR_INTERVAL_MAX) {
        return 0;
    }
    fldr_interval_page* page = pages->pages[part_no / FLDR_INTERVAL_SLOTS];
    if (page != nullptr) {
        uint32_t slot = part_no % FLDR_INTERVAL_SLOTS;
        // Only the mark goes: the page stays allocated and the slot's bytes keep their contents.
        page->bitmap[slot / 8] &= static_cast<uint8_t>(~(1u << (slot % 8)));
        page->count--;
    }
    return 0;
}

fldr_sub_table*
fldr_get_interval_info(const fldr_interval_pages* pages, uint32_t part_no)
{
    if (part_no >= FLDR_INTERVAL_MAX) {
        return nullptr;
    }
    fldr_interval_page* page = pages->pages[part_no / FLDR_INTERVAL_SLOTS];
    uint32_t slot = part_no % FLDR_INTERVAL_SLOTS;
    if (page == nullptr || !bit_is_set(page, slot)) {
        return nullptr;
    }
    return &page->slots[slot];
}

// The header's fields are written byte by byte in little-endian order, whatever
// the host's, since the pieces travel to the server.
void
fldr_lob_msg_set_type(uint8_t* msg, uint32_t value)
{
    msg[0] = static_cast<uint8_t>(value);
}

uint8_t
fldr_lob_msg_get_type(const uint8_t* msg)
{
    return msg[0];
}

void
fldr_lob_msg_set_col_nth(uint8_t* msg, uint32_t value)
{
    // Column 300 (0x012C) is stored as 0x2C, 0x01; bits above the low sixteen are dropped.
    msg[1] = static_cast<uint8_t>(value);
    msg[2] = static_cast<uint8_t>(value >> 8);
}

uint16_t
fldr_lob_msg_get_col_nth(const uint8_t* msg)
{
    return static_cast<uint16_t>(msg[1] | (msg[2] << 8));
}

void
fldr_lob_msg_set_start_row(uint8_t* msg, uint32_t value)
{
    msg[3] = static_cast<uint8_t>(value);
    msg[4] = static_cast<uint8_t>(value >> 8);
}

uint16_t
fldr_lob_msg_get_row_nth(const uint8_t* msg)
{
    return static_cast<uint16_t>(msg[3] | (msg[4] << 8));
}

void
fldr_lob_msg_set_nrows(uint8_t* msg, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        msg[5 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t
fldr_lob_msg_get_nrows(const uint8_t* msg)
{
    // Each byte is widened before its shift: one of 0x80 or more, promoted to int and shifted by
    // 24, would leave int's range.
    return static_cast<uint32_t>(msg[5]) | (static_cast<uint32_t>(msg[6]) << 8) |
           (static_cast<uint32_t>(msg[7]) << 16) | (static_cast<uint32_t>(msg[8]) << 24);
}

void
fldr_lob_msg_set_lob_over(uint8_t* msg, uint32_t value)
{
    msg[9] = static_cast<uint8_t>(value);
}

}  // extern "C"
