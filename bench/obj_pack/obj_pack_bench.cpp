// Packing and unpacking an object value of a record of ten scalar fields and an
// ARRAY of 1,000 INTEGERs, beside Protocol Buffers' SerializeToArray and
// ParseFromArray of the equivalent message. Reports ns per value.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "obj_pack_anchor.pb.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_obj_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/imem.h"

namespace {

// Times packing and unpacking of one record value, with Protocol Buffers doing the same work on
// equal data. A hand-built type description is unpacked into a type descriptor, from which a
// shared Fixture makes a filled record, its array and an empty record to unpack into. Packing
// writes the filled record into the fixture's buffer; unpacking reads that buffer back into the
// empty one.
constexpr int kElems = 1000;

// Writes a two-byte length, low byte first, then the characters without a null: "R" gives 01 00
// 52. The high byte is fixed at 0, so names must be shorter than 256 bytes.
void
put_name(std::vector<uint8_t>& b, const char* n)
{
    size_t k = strlen(n);
    b.push_back(static_cast<uint8_t>(k));
    b.push_back(0);
    b.insert(b.end(), n, n + k);
}

void
put_u32(std::vector<uint8_t>& b, uint32_t v)
{
    // Low byte first whatever the host's byte order: 121 becomes 79 00 00 00.
    for (int i = 0; i < 4; i++) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void
put_scalar(std::vector<uint8_t>& b, uint32_t code, uint32_t prec)
{
    put_u32(b, code);
    put_u32(b, prec);
    put_u32(b, 0);
}

// The server form of RECORD R (INT, INT, BIGINT, INT, VARCHAR(20) x2, INT, BIGINT,
// INT, VARCHAR(20), ARRAY A of INT).
std::vector<uint8_t>
type_form()
{
    std::vector<uint8_t> b;
    put_u32(b, 121);
    put_name(b, "R");
    for (int i = 0; i < 4; i++) {
        put_u32(b, 0);
    }
    // The field count in two bytes, low byte first. It must equal the ten scalars below plus the
    // array; a new field has to be added here, in the constructor's ctypes and slot numbers, and
    // in anchor_message.
    b.push_back(11);
    b.push_back(0);
    const uint32_t codes[10] = {7, 7, 8, 7, 2, 2, 7, 8, 7, 2};
    for (uint32_t c : codes) {
        // The length is 20 for code 2, 8 for code 8 and 4 for code 7. Each scalar takes 12 bytes,
        // and the whole form comes to 184.
        put_scalar(b, c, c == 2 ? 20 : (c == 8 ? 8 : 4));
    }
    put_u32(b, 117);
    put_name(b, "A");
    for (int i = 0; i < 5; i++) {
        put_u32(b, 0);
    }
    put_scalar(b, 7, 4);
    return b;
}

// The objects' slots hold the addresses of ints, i4, i8 and text, and the objects are made from
// the address of type. A Fixture must therefore stay where it was constructed.
struct Fixture {
    vhcon_t con{};
    vexa_type_desc type{};
    vhobj_t* rec = nullptr;
    vhobj_t* arr = nullptr;
    vhobj_t* back = nullptr;
    vexa_zone_info zi{};
    int32_t ints[kElems];
    int32_t i4 = 7;
    int64_t i8 = 1234567890123;
    char text[12] = "hello world";
    std::vector<uint8_t> buf = std::vector<uint8_t>(1 << 16);

    vhobj_t* make(const vexa_type_desc* t, uint16_t state)
    {
        auto* o = static_cast<vhobj_t*>(vexa_hndl_alloc(sizeof(vhobj_t), __FILE__, __LINE__));
        vexa_init_obj(&con, 0, t, o, state);
        vexa_gen_obj_val_fld(o);
        return o;
    }
    // Numbers slots from 1 and stores into o->slots without a bounds check, so the slot must
    // already exist. The value keeps the pointer d rather than a copy, so d has to outlive the
    // object.
    void set(vhobj_t* o, uint32_t n, uint16_t c, void* d, int64_t len)
    {
        auto* v = static_cast<vexa_app_val*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_app_val), __FILE__, __LINE__));
        *v = vexa_app_val{c, d, len};
        o->slots[n - 1] = v;
    }
    Fixture()
    {
        std::vector<uint8_t> form = type_form();
        uint32_t pos = 0;
        // Has to come before the first make, because the record, the array and the target all take
        // their types from this descriptor.
        vexa_type_unpack(form.data(), static_cast<uint32_t>(form.size()), &pos, &type);
        memcpy(zi.num_chars, ".,", 3);
        zi.code.local_code = 1;
        zi.code.svr_code = 1;
        zi.app_code = 1;
        rec = make(&type, 1);
        // Index 10 counts from 0 and selects the eleventh field, the array; the call to set that
        // attaches arr counts from 1 and passes 11.
        arr = make(vexa_get_obj_nth_fld_type(&type, 10), 1);
        // The array needs its 1,000 elements before the loop can assign their slots.
        vexa_inc_obj_val_fld(arr, kElems);
        for (int i = 0; i < kElems; i++) {
            // The same values as in anchor_message, from 0 up to 999 * 7 = 6,993.
            ints[i] = i * 7;
            set(arr, static_cast<uint32_t>(i + 1), VSQL_C_SLONG, &ints[i], 4);
        }
        // Has to follow the order of codes in type_form: 7 pairs with VSQL_C_SLONG, 8 with
        // VSQL_C_SBIGINT and 2 with VSQL_C_NCHAR.
        const uint16_t ctypes[10] = {VSQL_C_SLONG, VSQL_C_SLONG, VSQL_C_SBIGINT, VSQL_C_SLONG,
                                     VSQL_C_NCHAR, VSQL_C_NCHAR, VSQL_C_SLONG,   VSQL_C_SBIGINT,
                                     VSQL_C_SLONG, VSQL_C_NCHAR};
        for (uint32_t i = 0; i < 10; i++) {
            void* d = ctypes[i] == VSQL_C_NCHAR     ? static_cast<void*>(text)
                      : ctypes[i] == VSQL_C_SBIGINT ? static_cast<void*>(&i8)
                                                    : static_cast<void*>(&i4);
            set(rec, i + 1, ctypes[i], d, ctypes[i] == VSQL_C_NCHAR ? 11 : 0);
        }
        set(rec, 11, VSQL_C_ARRAY, arr, 8);
        back = make(&type, 2);
    }
};

Fixture&
fixture()
{
    // Built on the first call, which the benchmarks make before their timed loops, and then shared
    // by both.
    static Fixture f;
    return f;
}

uint64_t
pack_once(Fixture& f)
{
    // Starting from 0 makes each call overwrite the previous result; afterwards pos is the number
    // of bytes packed.
    uint64_t pos = 0;
    vexa_comp_data_to_byte(f.buf.data(), f.buf.size(), &f.zi, f.rec, &pos);
    return pos;
}

void
BM_ObjPack(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack_once(f));
    }
}
BENCHMARK(BM_ObjPack);

void
BM_ObjUnpack(benchmark::State& state)
{
    Fixture& f = fixture();
    // Packs for itself, so the benchmark also works when a filter leaves BM_ObjPack out.
    uint64_t n = pack_once(f);
    for (auto _ : state) {
        // Each round must start from an empty target in the state it was made with. This reset is
        // part of the measured time.
        vexa_clear_obj_val(f.back);
        f.back->state = 2;
        benchmark::DoNotOptimize(vexa_comp_data_from_byte(f.buf.data(), n, f.back));
    }
}
BENCHMARK(BM_ObjUnpack);

xqbench::Record
anchor_message()
{
    xqbench::Record r;
    r.set_f1(7);
    r.set_f2(7);
    r.set_f3(1234567890123);
    r.set_f4(7);
    r.set_f5("hello world");
    r.set_f6("hello world");
    r.set_f7(7);
    r.set_f8(1234567890123);
    r.set_f9(7);
    r.set_f10("hello world");
    for (int i = 0; i < kElems; i++) {
        r.add_arr(i * 7);
    }
    return r;
}

void
BM_ProtobufSerialize(benchmark::State& state)
{
    xqbench::Record r = anchor_message();
    std::vector<uint8_t> out(static_cast<size_t>(r.ByteSizeLong()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.SerializeToArray(out.data(), static_cast<int>(out.size())));
    }
}
BENCHMARK(BM_ProtobufSerialize);

void
BM_ProtobufParse(benchmark::State& state)
{
    xqbench::Record r = anchor_message();
    std::string bytes = r.SerializeAsString();
    // Reused across iterations: parsing clears the message first but can keep its memory, so later
    // rounds need few allocations.
    xqbench::Record back;
    for (auto _ : state) {
        benchmark::DoNotOptimize(back.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    }
}
BENCHMARK(BM_ProtobufParse);

}  // namespace
