/* The parameter table: names at their numbers, the telling rows, the counts the
 * rest of the system relies on, and the value-set layout. */
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "xq/ini.h"

namespace {

// The distance is measured from the start of global_ini_info, so the argument must point into that
// set. Fields of temp_ini_info or default_ini_info need their own base.
uint32_t
off_of(const void* field)
{
    return (uint32_t)((const uint8_t*)field - (const uint8_t*)&global_ini_info);
}

/* Bytes a row's field takes in a value set. */
uint32_t
field_size(uint32_t n)
{
    // Doubles and then integers are settled first, so only text rows reach the switch below, where
    // the size differs from row to row.
    if (ini_para_is_double(n)) {
        return 8;
    }
    if (!ini_para_is_string(n)) {
        return 4;
    }
    const ini_def_ent& d = ini_def_tbl[n];
    // The list parameters hold an 8-byte pointer in their field and not the characters, so their
    // capacity would be the wrong size here.
    switch (n) {
    case INI_PARA_RS_CACHE_TABLES:
    case INI_PARA_LOAD_TABLE:
    case INI_PARA_CLT_CACHE_TABLES:
        return 8;
    // The pointer is followed by the 512 bytes of load_htable_sum, which have no row of their own
    // and are counted with this one.
    case INI_PARA_LOAD_HTABLE:
        return 8 + 512;
    case INI_PARA_DB_FILE_NAME_CONVERT:
        return 512 + 8;  // the offset column addresses the inline buffer
    default:
        return d.cap;
    }
}

TEST(IniTable, EveryNumberNamesItselfBack)
{
    EXPECT_EQ(ini_get_para_num(), 1135u);
    EXPECT_EQ(ini_get_xqini_count(), 1135u);
    std::set<std::string> names;
    // The way from number to name and back must end at the same number. A name used twice would
    // make the lookup return the same index for both rows, and the set of names would also come
    // out smaller than 1135.
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const ini_alter_item* it = ini_altertable_item_get(n);
        ASSERT_NE(it, nullptr);
        // The name goes into std::string further down, which must not be built from a null
        // pointer, so the check ends the test here.
        ASSERT_NE(it->name, nullptr);
        EXPECT_EQ(ini_get_xqini_array_index(it->name), (int32_t)n) << it->name;
        EXPECT_EQ(ini_get_xqini_alterable_by_index(n), it);
        names.insert(it->name);
    }
    EXPECT_EQ(names.size(), 1135u);
    EXPECT_EQ(sizeof(ini_alter_item), 80u);
}

TEST(IniTable, NameLookup)
{
    // Letter case is ignored, but the whole name has to match: both the shorter INSTANCE and the
    // longer INSTANCE_NAMEX give -1. An empty or null name gives -1 as well.
    struct Case {
        const char* name;
        int32_t no;
    };
    const Case cases[] = {
        {"instance_name", 9},
        {"INSTANCE_NAME", 9},
        {"Instance_Name", 9},
        {"INSTANCE", -1},
        {"INSTANCE_NAMEX", -1},
        {"", -1},
        {nullptr, -1},
        {"ctl_path", 0},
        {"NO_USE_2", 1134},
        {"DPC_TENANCY", 998},
        {"compatible_mode", INI_PARA_COMPATIBLE_MODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(ini_get_xqini_array_index(c.name), c.no);
    }
}

TEST(IniTable, OutOfRangeNumbersNeverIndexTheTable)
{
    // 1135 is the first number past the table. 0xFFFFFFFF is what the -1 of a failed name lookup
    // turns into when it is passed on as unsigned, so that mistake has to end in a null row and
    // not in a read outside the table.
    for (uint32_t n : {1135u, 2000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(ini_altertable_item_get(n), nullptr);
        EXPECT_EQ(ini_get_xqini_alterable_by_index(n), nullptr);
        // Outside the table all three type questions answer 0, so "neither double nor text" does
        // not mean integer for an unchecked number.
        EXPECT_EQ(ini_para_is_double(n), 0);
        EXPECT_EQ(ini_para_is_string(n), 0);
        EXPECT_EQ(ini_para_is_integer(n), 0);
        // The value getters also accept such a number and give 0 or an empty string, so callers
        // get no sign that the parameter does not exist.
        EXPECT_EQ(ini_get_value2(nullptr, n), 0);
        EXPECT_STREQ(ini_get_str_value(nullptr, n), "");
    }
}

/* Rows other layers read by number, with their fixed columns. max is the stored
 * (signed) bound. */
struct TellCase {
    uint32_t no;
    const char* name;
    int type;  // INI_TYPE_*
    // Text rows carry 0 in both bounds. Double rows have integer bounds too, such as 0 and 1 for
    // INDEX_SKIP_SCAN_RATE.
    int32_t min, max;
    uint8_t alter, group;
    uint32_t wb;
    uint8_t flags;
    // Null leaves the description unchecked and does not mean that the row has none.
    const char* desc;
};
const TellCase kTell[] = {
    {0, "CTL_PATH", INI_TYPE_TEXT, 0, 0, 0, 0, 1, 0, "The path of xq.ctl"},
    {2, "CTL_BAK_NUM", INI_TYPE_INT, 1, 100, 2, 0, 1, 0, "The backup num of xq.ctl"},
    {7, "AUD_PATH", INI_TYPE_TEXT, 0, 0, 0, 0, 2, 2, "The path of audit log"},
    {8, "DFS_PATH", INI_TYPE_TEXT, 0, 0, 0, 0, 0, 1, "The path of db_file in DFS"},
    {9, "INSTANCE_NAME", INI_TYPE_TEXT, 0, 0, 1, 1, 1, 0, "Instance name"},
    {23, "BUFFER", INI_TYPE_INT, 8, 16777216, 1, 2, 1, 0, "Initial system buffer size (MB)"},
    {38, "SORT_BUF_SIZE", INI_TYPE_INT, 1, 2048, 4, 2, 1, 0, "Maximum sort buffer size (MB)"},
    {40, "SORT_BUF_GLOBAL_SIZE", INI_TYPE_INT, 10, -2, 2, 2, 1, 0,
     "Maximum global sort buffer size (MB)"},
    {67, "COLDATA_POOL_SIZE", INI_TYPE_INT, 0, 0, 1, 2, 0, 1,
     "Coldata pool size for each worker group"},
    {194, "INDEX_SKIP_SCAN_RATE", INI_TYPE_DOUBLE, 0, 1, 4, 4, 1, 0, "Rate in index skip scan"},
    {245, "LPQ_MOTION_FACTOR", INI_TYPE_DOUBLE, 1, 1073741824, 4, 4, 2, 0, "LPQ_motion_factor"},
    {294, "PORT_NUM", INI_TYPE_INT, 1024, 65534, 1, 9, 1, 0,
     "Port number on which the database server will listen"},
    {497, "SEC_PRIV_MODE", INI_TYPE_INT, 0, 4, 1, 30, 0, 0, nullptr},
    {508, "COMPATIBLE_MODE", INI_TYPE_INT, 0, 8, 1, 15, 1, 0,
     "Server compatible mode, 0:none, 1:SQL92, 2:Oracle, 3:MS SQL Server, 4:MySQL, 5:XQ6, "
     "6:Teradata, 7:PG, 8:DB2"},
    {551, "SQL_TRACE_MASK", INI_TYPE_TEXT, 0, 0, 2, 18, 0, 2,
     "A mask value that indicates what type of SQL requests need to be logged into SQLs record file"},
    {593, "DW_PORT", INI_TYPE_INT, 1024, 65534, 1, 22, 1, 0,
     "XQ Data Watch reserved parameter for downward compatibility of single-node databases"},
    {623, "GLOBAL_PAGE_SIZE", INI_TYPE_INT, 0, -2, 0, 28, 0, 0, "global_page_size"},
    {650, "TIME_ZONE", INI_TYPE_INT, -780, 780, 0, 28, 0, 0, "TIME_ZONE"},
    {658, "KLT_NODE", INI_TYPE_INT, 2, 16, 0, 27, 0, 2, "klt_node"},
    {686, "HA_INST_CHECK_PORT", INI_TYPE_INT, 1024, 65534, 1, 27, 1, 0, "HA instance check port"},
    {712, "COMMIT_WRITE", INI_TYPE_TEXT, 0, 0, 2, 13, 1, 0, nullptr},
    {886, "DOUBLE_TO_DEC_MASK", INI_TYPE_INT, 0, 2, 1, 15, 1, 0,
     "Mask code used when casting double or float to decimal, 0: %g automaticly; 1: %e directly "
     "when %g choose %e; 2: restore to shortest decimal"},
    {974, "COST_PARALLEL_FACTOR", INI_TYPE_DOUBLE, 0, 1073741824, 4, 4, 2, 0,
     "cost_parallel_factor"},
    {1058, "SHOW_ENCRYPT", INI_TYPE_INT, 0, 1, 1, 14, 2, 2,
     "Whether to show encrypt data. 0: not show; 1: show"},
    {1129, "PRIKEY_BAK_PATH", INI_TYPE_TEXT, 0, 0, 0, 0, 1, 0, "Backup path of xq_service.prikey"},
};

TEST(IniTable, TellingRows)
{
    for (const auto& c : kTell) {
        SCOPED_TRACE(c.name);
        const ini_alter_item* it = ini_altertable_item_get(c.no);
        ASSERT_NE(it, nullptr);
        EXPECT_STREQ(it->name, c.name);
        // The type is kept in a table of its own, indexed by the same number. A row added to or
        // moved in one table has to be moved in the other too, or later parameters are read with
        // the wrong type.
        EXPECT_EQ(ini_para_type_tbl[c.no], c.type);
        EXPECT_EQ(it->min_value, c.min);
        EXPECT_EQ(it->max_value, c.max);
        EXPECT_EQ(it->alter_kind, c.alter);
        EXPECT_EQ(it->para_class, c.group);
        EXPECT_EQ(it->write_back, c.wb);
        EXPECT_EQ(it->flags, c.flags);
        if (c.desc != nullptr) {
            EXPECT_STREQ(it->desc, c.desc);
        }
    }
    // A stored -2 is the largest bound when read unsigned.
    EXPECT_EQ((uint32_t)ini_altertable_item_get(INI_PARA_GLOBAL_PAGE_SIZE)->max_value, 4294967294u);
}

TEST(IniTable, CountsOfKindsModesFlagsAndMasks)
{
    // Whole maps are compared below, so a kind or mode that is not listed fails the test as surely
    // as a wrong count. Each map counts all 1135 rows, for example 96 + 335 + 385 + 319 for the
    // alter kinds, so a new row changes one figure in each. Flags and write-back modes also change
    // at run time, and code that marks rows has to restore them for these counts to hold.
    std::map<int, int> alter, wb, flags, sync, group;
    int open_max = 0, n_double = 0, n_text = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const ini_alter_item* it = ini_altertable_item_get(n);
        alter[it->alter_kind]++;
        wb[(int)it->write_back]++;
        flags[it->flags]++;
        sync[it->sync_mask]++;
        group[it->para_class]++;
        // Only integer rows are counted here, where -2 is the stored form of an open upper bound.
        if (ini_para_is_integer(n) && it->max_value == -2) {
            open_max++;
        }
        n_double += ini_para_is_double(n);
        n_text += ini_para_is_string(n);
        // The three answers must add up to one, so each row has exactly one type. With 12 doubles
        // and 68 texts, 1055 rows are left as integers.
        EXPECT_EQ(ini_para_is_double(n) + ini_para_is_string(n) + ini_para_is_integer(n), 1);
    }
    EXPECT_EQ(alter, (std::map<int, int>{{0, 96}, {1, 335}, {2, 385}, {4, 319}}));
    EXPECT_EQ(wb, (std::map<int, int>{{0, 198}, {1, 829}, {2, 108}}));
    EXPECT_EQ(flags, (std::map<int, int>{{0, 910}, {1, 44}, {2, 181}}));
    EXPECT_EQ(sync, (std::map<int, int>{{0, 222}, {1, 6}, {2, 28}, {3, 879}}));
    EXPECT_EQ(open_max, 94);
    EXPECT_EQ(n_double, 12);
    EXPECT_EQ(n_text, 68);
    const int kGroupRows[32] = {14, 2, 84, 18, 204, 6,  26, 9, 7, 248, 3,  35, 19, 67, 50, 93,
                                1,  4, 10, 16, 9,   29, 23, 7, 2, 6,   11, 47, 60, 8,  14, 3};
    // The 32 counts add up to 1135, so no row can belong to a group outside 0 to 31.
    for (int g = 0; g < 32; g++) {
        EXPECT_EQ(group[g], kGroupRows[g]) << "group " << g;
    }
}

TEST(IniTable, TypeByNumber)
{
    // These are all the double rows: the list has 12 entries, the same number that the count over
    // the whole table gives.
    const uint32_t doubles[] = {194, 236, 237, 245, 246, 247, 273, 363, 445, 681, 691, 974};
    for (uint32_t n : doubles) {
        EXPECT_EQ(ini_para_is_double(n), 1) << n;
    }
    struct Case {
        uint32_t n;
        int is_int, is_dbl, is_str;
    };
    const Case cases[] = {{2, 1, 0, 0},  {1, 0, 0, 1},   {3, 0, 0, 1},    {974, 0, 1, 0},
                          {90, 0, 0, 1}, {804, 0, 0, 1}, {1129, 0, 0, 1}, {1134, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ini_para_is_integer(c.n), c.is_int);
        EXPECT_EQ(ini_para_is_double(c.n), c.is_dbl);
        EXPECT_EQ(ini_para_is_string(c.n), c.is_str);
    }
    // The lookups by name ignore letter case. An unknown name gives 0 here too, so a 0 does not
    // prove that the parameter has another type.
    EXPECT_EQ(ini_para_is_integer_from_name("ctl_bak_num"), 1);
    EXPECT_EQ(ini_para_is_integer_from_name("CTL_PATH"), 0);
    EXPECT_EQ(ini_para_is_integer_from_name("NO_SUCH"), 0);
    EXPECT_EQ(ini_para_is_double_from_name("cost_parallel_factor"), 1);
    EXPECT_EQ(ini_para_is_double_from_name("NO_SUCH"), 0);
}

TEST(IniLayout, RowsAddressTheirFieldInEverySet)
{
    // The size is fixed to the byte, so adding, widening or moving a field shows up here even if
    // the rows still agree with each other.
    EXPECT_EQ(sizeof(ini_info), 116648u);
    EXPECT_EQ(ini_altertable_item_get(INI_PARA_INSTANCE_NAME)->offset, 0u);
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const ini_alter_item* it = ini_altertable_item_get(n);
        SCOPED_TRACE(it->name);
        // Each row points at its field in three sets of the same layout: running, file and
        // default. The offset is worked out once from the running set, and the other two pointers
        // must lie at the same distance from their own base. A row with one wrong pointer would
        // mix up two parameters in that set only.
        uint32_t off = off_of(it->run_value);
        EXPECT_EQ(ini_field_off[n], off);
        EXPECT_EQ((const uint8_t*)it->file_value, (const uint8_t*)&temp_ini_info + off);
        EXPECT_EQ((const uint8_t*)it->def_value, (const uint8_t*)&default_ini_info + off);
        // For DB_FILE_NAME_CONVERT the offset column points at the inline buffer, 512 bytes before
        // the pointer field that run_value addresses. Code that adds the offset to a base gets the
        // text buffer for this row and the field for the others.
        EXPECT_EQ(it->offset, n == INI_PARA_DB_FILE_NAME_CONVERT ? off - 512 : off);
        EXPECT_LE(off + field_size(n), sizeof(ini_info));
    }
}

TEST(IniLayout, FieldsOverlapOnlyForTheFourteenSharedPairs)
{
    // A span runs from lo up to but not including hi, so two fields that only touch do not
    // overlap.
    struct Span {
        uint32_t lo, hi, n;
    };
    std::vector<Span> spans;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        // The start comes from the offset column. For DB_FILE_NAME_CONVERT the 512 + 8 bytes then
        // cover the inline buffer and the pointer behind it.
        uint32_t lo = ini_altertable_item_get(n)->offset;
        spans.push_back({lo, lo + field_size(n), n});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
    std::set<std::pair<std::string, std::string>> shared;
    // Comparing neighbours is enough: an overlapping pair must start and end at the same place, so
    // no long span can reach past its neighbour into a later one. Three parameters on one field
    // would add a pair that is not on the list.
    for (size_t i = 1; i < spans.size(); i++) {
        const Span& a = spans[i - 1];
        const Span& b = spans[i];
        if (b.lo < a.hi) {
            EXPECT_EQ(a.lo, b.lo) << "partial overlap " << a.n << " " << b.n;
            EXPECT_EQ(a.hi, b.hi);
            // The sort looks only at the start, so two rows on one field may come in either order.
            // Ordering by parameter number makes the name pair the same in each run.
            uint32_t lo = std::min(a.n, b.n), hi = std::max(a.n, b.n);
            shared.insert({ini_altertable_item_get(lo)->name, ini_altertable_item_get(hi)->name});
        }
    }
    // The two names of a pair share one field, so setting either of them changes the value of
    // both.
    const std::set<std::pair<std::string, std::string>> want = {
        {"MPP_UPD_DEL_OPT", "UPD_DEL_OPT"},
        {"RLOG_BUF_SIZE", "LOG_BUF_SIZE"},
        {"RLOG_POOL_SIZE", "LOG_POOL_SIZE"},
        {"MONITOR_TIME", "MONITOR_SYNC_EVENT"},
        {"DW_ERROR_TIME", "DW_INACTIVE_INTERVAL"},
        {"MAIL_INI", "MAL_INI"},
        {"RAC_N_CTLS", "KLT_N_CTLS"},
        {"RAC_N_POOLS", "KLT_N_POOLS"},
        {"RAC_USE_SBT", "KLT_USE_SBT"},
        {"RAC_TRX_CMT_LSN_SYNC", "KLT_TRX_CMT_LSN_SYNC"},
        {"RAC_ENABLE_MONITOR", "KLT_ENABLE_MONITOR"},
        {"RAC_GBS_REVOKE_OPT", "KLT_GBS_REVOKE_OPT"},
        {"HA_OTHER_INST_IP", "HA_INST_CHECK_IP"},
        {"HA_OTHER_INST_PORT", "HA_INST_CHECK_PORT"},
    };
    EXPECT_EQ(shared, want);
}

TEST(IniLayout, SessionLevelFieldsLieTogetherAtTheEnd)
{
    const uint32_t start = ini_altertable_item_get(INI_PARA_SORT_BUF_SIZE)->offset;
    EXPECT_EQ(start, INI_INFO_SESS_START);
    uint32_t sess_bytes = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const ini_alter_item* it = ini_altertable_item_get(n);
        SCOPED_TRACE(it->name);
        // Kinds 3 and 4 both count as session level here, although the table at present has no row
        // of kind 3.
        bool sess = it->alter_kind == 3 || it->alter_kind == 4;
        // NO_USE_0 has kind 4 but lies in front of the session part, so it is left out. That
        // leaves 318 of the 319 rows of kind 4, the figure used in the padding limit at the end.
        if (sess && n != INI_PARA_NO_USE_0) {
            EXPECT_GE(it->offset, start);
            sess_bytes += field_size(n);
        } else {
            // Ending below start + 1 means ending at start at the latest, so a field may touch the
            // session part but not reach into it.
            EXPECT_LT(it->offset + field_size(n), start + 1);
        }
    }
    EXPECT_EQ(ini_altertable_item_get(INI_PARA_NO_USE_0)->alter_kind, 4);
    // Only alignment padding between the session fields.
    EXPECT_LE(sizeof(ini_info) - start - sess_bytes, 318u * 7u);
}

TEST(IniLayout, ListTextsKeepTheirInlineBufferInFront)
{
    const uint32_t lists[] = {INI_PARA_RS_CACHE_TABLES, INI_PARA_LOAD_TABLE, INI_PARA_LOAD_HTABLE,
                              INI_PARA_CLT_CACHE_TABLES, INI_PARA_DB_FILE_NAME_CONVERT};
    // Entry i here belongs to entry i of the list above, so the two arrays have to keep the same
    // order.
    const char* bufs[] = {global_ini_info.rs_cache_tables_buf, global_ini_info.load_table_buf,
                          global_ini_info.load_htable_buf, global_ini_info.clt_cache_tables_buf,
                          global_ini_info.db_file_name_convert_buf};
    for (size_t i = 0; i < 5; i++) {
        uint32_t field = off_of(ini_altertable_item_get(lists[i])->run_value);
        // The buffer is 512 bytes long and ends exactly where its pointer field begins, so nothing
        // else fits between the two.
        EXPECT_EQ(off_of(bufs[i]) + 512, field) << lists[i];
    }
    EXPECT_EQ(off_of(global_ini_info.load_htable_sum),
              off_of(ini_altertable_item_get(INI_PARA_LOAD_HTABLE)->run_value) + 8);
}

TEST(IniLayout, FieldsWithoutARowSitWhereTheirReadersLook)
{
    // These fields have no row, so their place is given relative to the nearest parameter that has
    // one. Inserting a field between such a pair breaks the distance even when each row still
    // finds its own field.
    auto at = [](uint32_t n) { return ini_altertable_item_get(n)->offset; };
    const ini_info& g = global_ini_info;
    EXPECT_EQ(off_of(&g.temp_dbs) + 4, at(INI_PARA_TEMP_PATH));
    EXPECT_EQ(off_of(&g.spin_time_set), at(INI_PARA_SPIN_TIME) + 4);
    EXPECT_EQ(off_of(&g.work_thrd_stack_limit), at(INI_PARA_WORK_THRD_RESERVE_SIZE) + 4);
    EXPECT_EQ(off_of(&g.page_usable_len), at(INI_PARA_GLOBAL_PAGE_SIZE) + 4);
    EXPECT_EQ(off_of(&g.global_version), at(INI_PARA_FUPD_COL_LIMIT) + 4);
    // Distances of 4 and 20 from the same parameter leave 16 bytes for global_version and whatever
    // padding follows it.
    EXPECT_EQ(off_of(&g.pmnt_magic), at(INI_PARA_FUPD_COL_LIMIT) + 20);
    EXPECT_EQ(off_of(&g.max_data_len), at(INI_PARA_FINS_LOCK_MODE) + 4);
    EXPECT_EQ(off_of(&g.dpc_magic), at(INI_PARA_DPC_2PC) + 4);
    EXPECT_EQ(off_of(&g.cur_time), at(INI_PARA_ENABLE_DIST_VIEW_UPDATE) + 12);
    EXPECT_EQ(off_of(&g.sysinfo_keep_1), at(INI_PARA_LARGE_OBJECT_THRESHOLD) + 4);
    EXPECT_EQ(off_of(&g.sysinfo_keep_2), at(INI_PARA_SQLERRM_PREFIX) + 4);
    // 257 bytes hold a path of 256 characters and its terminating zero.
    EXPECT_EQ(sizeof g.ini_path, 257u);
}

TEST(IniTable, WriteBackLinesAndGroupComments)
{
    EXPECT_STREQ(ini_altertable_item_get(INI_PARA_MEMORY_POOL)->wb_line,
                 "\t\tMEMORY_POOL                     = %-10d            #Memory pool size (MB)\n");
    struct Case {
        uint32_t no;
        const char* comment;
    };
    const Case cases[] = {
        {INI_PARA_CTL_PATH, "#file location of xq.ctl"},
        {INI_PARA_INSTANCE_NAME, "#instance name"},
        {INI_PARA_INSTANCE_ADDR, "#instance address"},
        {INI_PARA_IDLE_MEM_THRESHOLD, "#other"},
        {INI_PARA_LOAD_TABLE, "#pre-load"},
        {INI_PARA_CLT_CACHE_TABLES, "#client cache"},
    };
    for (const auto& c : cases) {
        const char* line = ini_altertable_item_get(c.no)->wb_line;
        EXPECT_NE(strstr(line, c.comment), nullptr) << line;
        // The group comment stands before the parameter name within the same format string, so it
        // is written out above the parameter's own line.
        EXPECT_LT(strstr(line, c.comment), strstr(line, ini_altertable_item_get(c.no)->name));
    }
    // Every line formats exactly one value of the row's type.
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const char* line = ini_altertable_item_get(n)->wb_line;
        // The conversion has to match the type of the value handed to the formatting call. An %s
        // given an integer, or a %d given a double, is undefined behaviour.
        const char* conv = ini_para_is_double(n)   ? "%-10lf"
                           : ini_para_is_string(n) ? "%-10s"
                                                   : "%-10d";
        const char* p = strstr(line, conv);
        ASSERT_NE(p, nullptr) << line;
        std::string rest(p + strlen(conv));
        // After the one conversion, a percent sign in the rest of the line must be doubled, or
        // formatting would look for a second argument. Skipping one extra character keeps the
        // second sign of a %% from being taken as the start of another.
        for (size_t i = 0; i + 1 < rest.size(); i++) {
            if (rest[i] == '%') {
                EXPECT_EQ(rest[i + 1], '%') << line;
                i++;
            }
        }
    }
}

TEST(IniTable, OptionParasDescriptionsAndZeroAllowedList)
{
    // Order counts: entry i of the option list is compared with name i, so a new option needs its
    // name at the same position here and the count of 29 raised.
    const char* names[] = {"CTL_PATH",
                           "GLOBAL_EXTENT_SIZE",
                           "GLOBAL_PAGE_SIZE",
                           "GLOBAL_STR_CASE_SENSITIVE",
                           "GLOBAL_CHARSET",
                           "LENGTH_IN_CHAR",
                           "INSTANCE_NAME",
                           "PORT_NUM",
                           "TIME_ZONE",
                           "ENABLE_PAGE_CHECK",
                           "EXTERNAL_CIPHER_ID",
                           "EXTERNAL_HASH_ID",
                           "EXTERNAL_CRYPTO_NAME",
                           "USBKEY_FLAG",
                           "DB_BLOCK_ENC_ID",
                           "PAGE_ENC_SLICE_SIZE",
                           "RLOG_ENC_KEY",
                           "BLANK_PAD_MODE",
                           "MAL_INI",
                           "ARCH_INI",
                           "MPP_INI",
                           "USE_NEW_HASH",
                           "GLOBAL_PRIV_FLAG",
                           "CHAR_FIX_STORAGE",
                           "SQL_LOG_FORBID",
                           "PAGE_CHECK_ID",
                           "GLOBAL_ENV_LABEL",
                           "ENABLE_MAC",
                           "PAGE_CHKSUM_POLICY"};
    ASSERT_EQ(ini_get_option_paras_count(), 29u);
    const ini_option_para* op = ini_get_option_paras();
    for (uint32_t i = 0; i < 29; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(ini_altertable_item_get(op[i].para_no)->name, names[i]);
        // The kind has to follow from the row's type: text rows are marked as text, and what
        // remains is marked as integer.
        EXPECT_EQ(op[i].kind, ini_para_is_string(op[i].para_no) ? INI_OPTION_TEXT : INI_OPTION_INT);
    }
    const char* first[] = {"USE_PLN_POOL", "DYN_SQL_CAN_CACHE", "RS_CAN_CACHE", "RS_CACHE_TABLES",
                           "RS_CACHE_MIN_TIME"};
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(xqini_desc_array[i].name, first[i]);
    }
    // Descriptions are tied to parameters by name and not by number, so each name must be found in
    // the table. All three texts must be present.
    for (uint32_t i = 0; i < INI_DESC_NUM; i++) {
        EXPECT_GE(ini_get_xqini_array_index(xqini_desc_array[i].name), 0);
        EXPECT_NE(xqini_desc_array[i].desc_zhs, nullptr);
        EXPECT_NE(xqini_desc_array[i].desc_zht, nullptr);
        EXPECT_NE(xqini_desc_array[i].desc_en, nullptr);
    }
    struct Case {
        uint32_t n;
        int32_t v;
        int32_t want;
    };
    // The exception needs both a listed number and the value 0. Row 593, DW_PORT, has a minimum of
    // 1024, so its 0 passes only by this rule, while 5236 is left to the normal check. Its
    // neighbour 594 and the number 5000 beyond the table give 0.
    const Case zero[] = {{593, 0, 1}, {593, 5236, 0}, {594, 0, 0}, {95, 0, 1},
                         {97, 0, 1},  {378, 0, 1},    {475, 0, 1}, {686, 0, 1},
                         {972, 0, 1}, {982, 0, 1},    {5000, 0, 0}};
    for (const auto& c : zero) {
        EXPECT_EQ(ini_maybe_zero(c.n, c.v), c.want) << c.n << " " << c.v;
    }
}

TEST(IniTable, RunTimeMarks)
{
    ini_alter_item* it = ini_altertable_item_get(INI_PARA_PORT_NUM);
    // The table is shared by all tests in the process, so the flags are saved here and written
    // back after the local mark has been tried.
    uint8_t saved = it->flags;
    EXPECT_EQ(ini_item_is_local(it->flags), 0u);
    // The row itself comes back, so the call can be used within an expression, and a null row is
    // passed through as null.
    EXPECT_EQ(ini_item_set_local(it), it);
    EXPECT_EQ(ini_item_is_local(it->flags), 1u);
    it->flags = saved;
    EXPECT_EQ(ini_item_set_local(nullptr), nullptr);
    EXPECT_EQ(ini_item_is_obsolete(ini_altertable_item_get(INI_PARA_DFS_PATH)->flags), 1u);
    EXPECT_EQ(ini_dynamic_version_inc(), 0);

    // Rows of write-back mode 0 join the in-file list once; others never do.
    uint32_t mode0 = INI_PARA_DFS_PATH, mode1 = INI_PARA_PORT_NUM;
    // The steps below mean something only if this row starts in mode 0, so the test ends here if
    // it does not.
    ASSERT_EQ(ini_altertable_item_get(mode0)->write_back, 0u);
    // The first call puts the row on the list and raises its mode from 0 to 1, and the second
    // finds it already raised and adds nothing. The row of mode 1 is turned away in the same way,
    // and 99999 lies outside the table, so one entry remains.
    ini_infile_mark(mode0);
    ini_infile_mark(mode0);
    ini_infile_mark(mode1);
    ini_infile_mark(99999);
    EXPECT_EQ(infile_num, 1u);
    EXPECT_EQ(ini_altertable_item_get(mode0)->write_back, 1u);
    // This empties the list and returns the rows on it to mode 0. PORT_NUM was not on it, so its
    // mode of 1 has to survive.
    ini_set_infile_value();
    EXPECT_EQ(infile_num, 0u);
    EXPECT_EQ(ini_altertable_item_get(mode0)->write_back, 0u);
    EXPECT_EQ(ini_altertable_item_get(mode1)->write_back, 1u);

    // Every row of mode 0 fits on the list.
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        ini_infile_mark(n);
    }
    // The list has to hold at least 198 entries, one for each row of mode 0. Another such row in
    // the table raises both this figure and the room needed.
    EXPECT_EQ(infile_num, 198u);
    ini_set_infile_value();
    int mode0_rows = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        // The comparison adds 1 for each row of mode 0. Getting 198 again shows that the full list
        // was undone and no row was left in mode 1, which would also upset the counts by
        // write-back mode.
        mode0_rows += ini_altertable_item_get(n)->write_back == 0;
    }
    EXPECT_EQ(mode0_rows, 198);
}

}  // namespace
