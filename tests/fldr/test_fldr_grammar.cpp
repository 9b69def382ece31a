/*
 * Parses control text with fpar_main and column function text with fpar_main_ex, then checks the
 * structures built or the message, line and token of the refusal. A Parse object runs the parser
 * in its constructor and keeps the heap, arguments, result and error together, so tests read them
 * while it is alive. The function tests set up a heap and a column for each case themselves. The
 * last test hands parsed arguments on to a handle, where a limit that the grammar lets through is
 * enforced.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "fldr/fldr_ctl.h"
#include "fldr/fldr_int.h"
#include "fldr_test_env.h"

namespace {

// Owns the heap given to the parser and frees it on destruction, so pointers taken from the result
// should not outlive the object. The unique_ptr member also rules out copies, which would free the
// heap twice.
struct Parse {
    xqenv* env = fldr_get_env();
    // Members are initialised in the order they are declared, so env has to stay above heap.
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
    std::unique_ptr<fldr_args> args{new fldr_args()};
    fpar_result* result = nullptr;
    fpar_err* err = nullptr;
    int32_t rc = 0;
    explicit Parse(const std::string& text)
    {
        // The arguments are set up before parsing, so options the text leaves out keep their
        // initial values.
        fldr_init_args(args.get());
        rc = fpar_main(env, text.c_str(), &result, &err, args.get(), heap);
    }
    ~Parse() { mem_heap_free(env, heap); }
    fldr_load* load(uint32_t i) const
    {
        // Gives null when i is past the last load. The result itself is not checked, so call this
        // only after a successful parse.
        fpar_load_node* n = result->first;
        while (i-- > 0 && n != nullptr) {
            n = n->next;
        }
        return n != nullptr ? n->load : nullptr;
    }
};

TEST(FldrGrammar, OptionsSetArguments)
{
    // Options are separated by blanks or line ends; a comma between them is refused in the test
    // below.
    Parse p("OPTIONS(ROWS=1000 ERRORS=10 DIRECT=TRUE SILENT=FALSE\n"
            "  CHARACTER_CODE='utf-8' LOCAL_CODE='EUC KR' MODE='outora' BLOB_TYPE='BIN'\n"
            "  LOG='a.log' TABLE=s.t DATA=LIST 'f1','f2' EP=(1,2) WIDTH=10:20\n"
            "  FIELD_SEPERATOR=X '09' ROW_SEPERATOR='\\r' SQL='select 1' DB2_MODE=TRUE\n"
            "  COMMIT_OPTION=1 SKIP=5000000000)");
    // The streamed part is evaluated only when the assertion fails, so p.err is not touched after
    // a successful parse.
    ASSERT_EQ(p.rc, 0) << p.err->msg << " " << p.err->line << " "
                       << (p.err->text ? p.err->text : "");
    const fldr_args* a = p.args.get();
    EXPECT_EQ(a->rows, 1000);
    EXPECT_EQ(a->errors, 10);
    EXPECT_EQ(a->direct, 1);
    EXPECT_EQ(a->silent, 0);
    // The code name is accepted in lower case, and "EUC KR" with a blank instead of a hyphen is
    // accepted too.
    EXPECT_EQ(a->character_code, 1);
    EXPECT_EQ(a->local_code, 6);
    EXPECT_EQ(a->mode, 3);
    // The cast makes the comparison hold whether the field is signed or unsigned; a 16-bit -1
    // would otherwise widen to a different integer.
    EXPECT_EQ(static_cast<uint16_t>(a->blob_type), 0xFFFF);
    EXPECT_STREQ(a->log, "a.log");
    // Unquoted names are folded to upper case, so s.t becomes S and T.
    EXPECT_STREQ(a->schema, "S");
    EXPECT_STREQ(a->table, "T");
    EXPECT_EQ(a->data_file_kind, 1);
    EXPECT_EQ(a->data_file_count, 2);
    EXPECT_STREQ(a->data_files_last->name, "f2");
    EXPECT_EQ(a->n_ep, 2);
    EXPECT_EQ(a->ep[1], 2);
    EXPECT_EQ(a->n_width, 2);
    EXPECT_EQ(a->width[1], 20);
    // The separator is kept as its two hexadecimal digits plus a flag, not decoded to a tab at
    // this stage.
    EXPECT_STREQ(a->field_sep_hex, "09");
    EXPECT_EQ(a->field_sep_is_hex, 1);
    // The option text holds a backslash and an 'r', and the parser stores both characters without
    // turning them into a carriage return.
    EXPECT_STREQ(a->row_sep, "\\r");
    EXPECT_STREQ(a->sql, "select 1");
    EXPECT_EQ(a->compatible_mode, 1);
    EXPECT_EQ(a->commit_option, 1);
    // The value is above 4,294,967,295, so it would be cut short in a 32-bit field.
    EXPECT_EQ(a->skip, 5000000000LL);
    EXPECT_EQ(p.result->n_loads, 0u);
}

struct ErrCase {
    std::string text;
    int32_t line;
    // Null where the case leaves the reported token unchecked.
    const char* token;
    const char* msg;
};

TEST(FldrGrammar, RefusalsNameTheirLineTokenAndMessage)
{
    // The loop brings the list to 2,049 widths of 1. The 7 is then the 2,050th, and its distinct
    // value shows that the error names the first width too many.
    const std::string widths = [] {
        std::string s = "OPTIONS(WIDTH=1";
        for (int i = 1; i < 2049; i++) {
            s += ":1";
        }
        return s + ":7)";
    }();
    const std::string eps = [] {
        // 1,023 nodes are taken; the 1,024th is refused.
        std::string s = "OPTIONS(EP=(1";
        for (int i = 1; i < 1023; i++) {
            s += ",1";
        }
        return s + ",5))";
    }();
    const ErrCase cases[] = {
        {"OPTIONS(ERRORS=4294967295)", 1, "4294967295", "[ERRORS] ERROR"},
        {"OPTIONS(\nCOMMIT_OPTION=4294967296)", 2, "4294967296", "[COMMIT OPTION] ERROR"},
        {"OPTIONS(ROWS=1, ERRORS=2)", 1, ",", "syntax error"},
        {"OPTIONS(LOG='')", 1, "''", "invalid file name length"},
        {"OPTIONS(EP=(1024))", 1, "1024", "invalid node number"},
        {eps, 1, "5", "invalid node number"},
        {widths, 1, "7", "too many column widths"},
        {"OPTIONS(WIDTH=65535)", 1, "65535", "column width too long"},
        {"OPTIONS(FIELD_SEPERATOR='\xC4\xE3')", 1, "'\xC4\xE3'", "invalid separator"},
        {"LOAD INFILE 'a' INTO TABLE t (CHAR)", 1, "CHAR", "syntax error"},
        {"LOAD INFILE 'a' INTO TABLE t (DEFAULT)", 1, "DEFAULT", "syntax error"},
        {"LOAD INFILE 'a' INTO TABLE t (c CHAR FORMAT 'x')", 1, "'x'", "syntax analysis error"},
        {"LOAD INFILE 'a' INTO TABLE t\n(c DATE FORMAT '" + std::string(50, 'Y') + "')", 2, nullptr,
         "invalid date format length"},
        {"LOAD INFILE 'a' INTO TABLE t (c CHAR(0))", 1, "0", "invalid parameter length"},
        {"LOAD INFILE 'a' INTO TABLE t FIELDS TERMINATED BY X'09'", 1, "X'09'", "syntax error"},
        {"LOAD INFILE 'a' INTO TABLE t OPTIONS(ROWS=1)", 1, "OPTIONS", "syntax error"},
        {"LOAD INFILE 'a' INTO TABLE t WHEN c = '" + std::string(65536, 'w') + "'", 1, nullptr,
         "invalid WHEN literal length"},
        {"LOAD INFILE 'a' INTO TABLE t WHEN c = X'" + std::string(65536, 'A') + "'", 1, nullptr,
         "invalid WHEN literal length"},
        {"LOAD INFILE 'a' INTO TABLE t WHEN c = X '" + std::string(65536, 'A') + "'", 1, nullptr,
         "invalid WHEN literal length"},
        // The digits of a long X'..' are a WHEN literal's, never a number's.
        {"OPTIONS(ERRORS=X'10000000000000000')", 1, "X'10000000000000000'",
         "Invalid hexadecimal integer"},
        {"LOAD INFILE '" + std::string(257, 'p') + "' INTO TABLE t", 1, nullptr,
         "invalid file name length"},
    };
    for (const auto& c : cases) {
        // Only the first 60 characters go into the trace, as some texts run to 65,536 and more.
        SCOPED_TRACE(c.text.substr(0, 60));
        Parse p(c.text);
        EXPECT_EQ(p.rc, FPAR_E_SYNTAX);
        ASSERT_NE(p.err, nullptr);
        EXPECT_STREQ(p.err->msg, c.msg);
        EXPECT_EQ(p.err->line, c.line);
        if (c.token != nullptr) {
            ASSERT_NE(p.err->text, nullptr);
            EXPECT_STREQ(p.err->text, c.token);
        }
    }
}

// A WHEN literal written X'..' (no blank) is the hexadecimal text it spells, as
// X '..' is; a plain integer is still no literal, and the separator clauses keep
// refusing the joined form.
TEST(FldrGrammar, WhenHexLiteralsWithAndWithoutABlank)
{
    struct Case {
        const char* when;
        int32_t rc;
        uint8_t type;
        const char* text;
    };
    // The digits are stored as spelt: "0d0a" keeps its lower case and even "4G" passes. Sixteen F
    // digits just fill 64 bits, and the twenty digits of the longer case would not fit, so the
    // literal cannot have gone through a number.
    const Case cases[] = {
        {"(3:3) = X'0D'", 0, FLDR_LT_HEX, "0D"},
        {"(3:4) = X'0D0A'", 0, FLDR_LT_HEX, "0D0A"},
        {"(3:4) = x'0d0a'", 0, FLDR_LT_HEX, "0d0a"},
        {"(1:2) = X'0000'", 0, FLDR_LT_HEX, "0000"},
        {"(3:4) = X '0D0A'", 0, FLDR_LT_HEX, "0D0A"},
        {"c <> X'41'", 0, FLDR_LT_HEX, "41"},
        {"c = X'4G'", 0, FLDR_LT_HEX, "4G"},  // refused when the load decodes it
        // Longer than a 64-bit number: the literal's bytes all the same.
        {"(1:10) = X'31323334353637383930'", 0, FLDR_LT_HEX, "31323334353637383930"},
        {"(1:8) = X'FFFFFFFFFFFFFFFF'", 0, FLDR_LT_HEX, "FFFFFFFFFFFFFFFF"},
        {"(1:8) = X 'FFFFFFFFFFFFFFFF'", 0, FLDR_LT_HEX, "FFFFFFFFFFFFFFFF"},
        {"c = 'X'", 0, FLDR_LT_TEXT, "X"},
        {"c = 13", FPAR_E_SYNTAX, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // The added condition makes the WHEN an AND node with the tested literal first and 'y'
        // last. Finding 'y' intact shows that the parser went on at the right place after the
        // literal.
        Parse p(std::string("LOAD INFILE 'a' INTO TABLE t WHEN ") + c.when + " AND d = 'y'");
        ASSERT_EQ(p.rc, c.rc);
        if (c.rc != 0) {
            continue;
        }
        auto* w = static_cast<const fldr_bexp*>(p.load(0)->when);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->kind, FLDR_BEXP_AND);
        EXPECT_EQ(w->first->literal->type, c.type);
        // Text and length are read together, so the check also catches a wrong length.
        EXPECT_EQ(std::string(w->first->literal->text, w->first->literal->len), c.text);
        EXPECT_EQ(std::string(w->last->literal->text, w->last->literal->len), "y");
    }
}

TEST(FldrGrammar, LoadBuildsFilesSeparatorsAndColumns)
{
    Parse p("LOAD DATA INFILE 'a.txt' STR X '0D0A' STR 'z', * STARTING BY 'pre'\n"
            "BADFILE 'a.bad' APPEND\n"
            "INTO TABLE s.t WHEN c1 = 'x' AND (1:2) <> X '0D0A' AND c3 ! = BLANKS\n"
            "FIELDS '|' OPTIONALLY ENCLOSE BY '\"' ESCAPED BY '#' TRAILING NULLCOLS\n"
            "(c1 POSITION(1:2) CHAR(2), c2 DATE FORMAT 'YYYY-MM-DD', c3 FILLER,\n"
            " \"date\" POSITION(*), table NULL TERMINATED BY WHITESPACE CONSTANT abc \"TRIM\",\n"
            " f FLOAT 'FM99')\n"
            "INTO TABLE u");
    ASSERT_EQ(p.rc, 0) << p.err->msg << " " << (p.err->text ? p.err->text : "");
    ASSERT_EQ(p.result->n_loads, 2u);
    const fldr_load* l = p.load(0);
    // The first load is not a continuation. The second INTO TABLE has no INFILE of its own and is
    // marked with cont 1 further down.
    EXPECT_EQ(l->cont, 0);
    // APPEND inside LOAD belongs to this load alone; the option in the arguments stays 0.
    EXPECT_EQ(l->method, 'A');
    EXPECT_EQ(p.args->append_option, 0);
    EXPECT_STREQ(l->bad_file.path, "a.bad");
    EXPECT_STREQ(l->sch_name, "S");
    EXPECT_STREQ(l->tab_name, "T");
    ASSERT_EQ(l->n_files, 2u);
    // The X form wins over the later plain form.
    EXPECT_STREQ(l->first_file->row_term_hex, "0D0A");
    EXPECT_EQ(l->first_file->row_term_len, 0);
    EXPECT_STREQ(l->first_file->row_term, "");
    // With a hexadecimal terminator the plain text is empty and its length 0, so this flag is what
    // tells a given terminator from a missing one.
    EXPECT_EQ(l->first_file->row_term_given, 1);
    EXPECT_STREQ(l->last_file->file.path, "*");
    EXPECT_STREQ(l->last_file->prefix, "pre");
    EXPECT_EQ(l->last_file->prefix_given, 1);
    EXPECT_STREQ(l->sep->fld_term, "|");
    EXPECT_EQ(l->sep->fld_term_given, 1);
    EXPECT_STREQ(l->sep->enclose, "\"");
    EXPECT_STREQ(l->sep->escape, "#");
    EXPECT_EQ(l->trailing_nullcols, 1);
    auto* w = static_cast<const fldr_bexp*>(l->when);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, FLDR_BEXP_AND);
    // The three conditions joined by AND sit side by side in one node, not in nested pairs:
    // first->next is the (1:2) test and last is the BLANKS test.
    EXPECT_EQ(w->count, 3u);
    EXPECT_EQ(w->first->next->operand->kind, FLDR_EXP_POSITION);
    EXPECT_EQ(w->first->next->literal->type, FLDR_LT_HEX);
    EXPECT_EQ(w->last->literal->type, FLDR_LT_BLANKS);
    // "! =" with a blank inside is read as one operator, the same as "<>".
    EXPECT_EQ(w->last->op, FLDR_OP_NE);
    ASSERT_EQ(l->n_cols, 6u);
    const fldr_col* c = l->first_col;
    EXPECT_STREQ(c->name, "C1");
    EXPECT_EQ(c->pos_kind, FLDR_POS_RANGE);
    EXPECT_EQ(c->pos_start, 1);
    EXPECT_EQ(c->pos_end, 2);
    EXPECT_EQ(c->len, 2);
    c = c->next;
    EXPECT_EQ(c->type, FLDR_COL_TYPE_DATE);
    EXPECT_STREQ(c->date_fmt, "YYYY-MM-DD");
    // No length was written for this column; 10 is the number of characters in "YYYY-MM-DD".
    EXPECT_EQ(c->len, 10);
    c = c->next;
    EXPECT_EQ(c->filler, 1);
    c = c->next;
    // A quoted name keeps its case, while c1 became C1.
    EXPECT_STREQ(c->name, "date");
    // POSITION(*) places the field after the one before it. With no type written, the column falls
    // back to CHAR with length 1.
    EXPECT_EQ(c->pos_kind, FLDR_POS_AFTER);
    EXPECT_EQ(c->type, FLDR_COL_TYPE_CHAR);
    EXPECT_EQ(c->len, 1);
    c = c->next;
    // The word table is accepted as a column name, whereas CHAR and DEFAULT are refused in that
    // place.
    EXPECT_STREQ(c->name, "TABLE");
    EXPECT_EQ(c->null_flag, 1);
    // WHITESPACE is stored as a single blank in the column's own separator, apart from the '|' of
    // the load.
    EXPECT_STREQ(c->sep->fld_term, " ");
    // An unquoted constant is folded to upper case like a name.
    EXPECT_STREQ(c->constant, "ABC");
    // The function in double quotes is only kept as text here; ColumnFunctions covers parsing such
    // text.
    EXPECT_STREQ(c->exp_text, "TRIM");
    c = c->next;
    EXPECT_EQ(c->type, FLDR_COL_TYPE_FLOAT);
    EXPECT_STREQ(c->float_fmt, "FM99");
    const fldr_load* l2 = p.load(1);
    EXPECT_EQ(l2->cont, 1);
    EXPECT_EQ(l2->n_files, 0u);
    EXPECT_STREQ(l2->tab_name, "U");
}

struct FunCase {
    const char* text;
    int32_t rc;
    uint16_t kind;
};

TEST(FldrGrammar, ColumnFunctions)
{
    // The kind is checked for refused texts too: "seq.CURRVAL" leaves SEQ and "TRIM TRIM" leaves
    // TRIM behind. A column may therefore be partly filled after a syntax error, and only the
    // return code tells whether it can be used.
    const FunCase cases[] = {
        {"", 0, FLDR_FUN_NONE},
        {"TRIM", 0, FLDR_FUN_TRIM},
        {"rtrim()", 0, FLDR_FUN_RTRIM},
        {"LTRIM", 0, FLDR_FUN_LTRIM},
        {"DEFAULT", 0, FLDR_FUN_DEFAULT},
        {"SYSDATE FORMAT 'YYYY'", 0, FLDR_FUN_SYSDATE},
        {"REPLACE(:c1,'a',CHR(9))", 0, FLDR_FUN_REPLACE},
        {"SUBSTR(:c1, -2, 3)", 0, FLDR_FUN_SUBSTR},
        {"SUBSTRB(:c1, 1, 3)", 0, FLDR_FUN_SUBSTRB},
        {"seq.NEXTVAL", 0, FLDR_FUN_SEQ},
        {"s.seq.nextval", 0, FLDR_FUN_SEQ},
        {"seq.CURRVAL", FPAR_E_SYNTAX, FLDR_FUN_SEQ},
        {"f(:a, 'x', , g(:b))", 0, FLDR_FUN_CALL},
        {"OPTIONS(1)", FPAR_E_SYNTAX, FLDR_FUN_NONE},
        {"TRIM TRIM", FPAR_E_SYNTAX, FLDR_FUN_TRIM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xqenv* env = fldr_get_env();
        mem_heap* heap =
            mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
        fldr_col col;
        // The parser fills this column in place, so it has to be initialised first.
        ASSERT_EQ(fldr_init_col(env, heap, &col), 0);
        fpar_result* r = nullptr;
        fpar_err* e = nullptr;
        EXPECT_EQ(fpar_main_ex(env, c.text, &r, &e, &col, heap), c.rc);
        EXPECT_EQ(col.fun_kind, c.kind);
        if (strncmp(c.text, "REPLACE", 7) == 0) {
            EXPECT_STREQ(col.fun.col_name, "C1");
            EXPECT_STREQ(col.fun.search, "a");
            // CHR(9) is worked out while parsing and arrives as a tab character.
            EXPECT_STREQ(col.fun.replace, "\t");
            // Parsing records only the column name C1; the index of the source column is still
            // unset.
            EXPECT_EQ(col.fun.src_col, -1);
        }
        // The parenthesis is part of the comparison because SUBSTRB starts with the same six
        // letters but has a different start value.
        if (strncmp(c.text, "SUBSTR(", 7) == 0) {
            EXPECT_EQ(col.fun.sub_start, -2);
            EXPECT_EQ(col.fun.sub_len, 3);
        }
        if (strncmp(c.text, "s.seq", 5) == 0) {
            EXPECT_STREQ(col.fun.sch_name, "S");
            EXPECT_STREQ(col.fun.seq_name, "SEQ");
        }
        // The first character is enough to pick out the one call of f, and for the empty text it
        // is just the ending NUL.
        if (c.text[0] == 'f') {
            auto* list = static_cast<fldr_fun_arg_list*>(col.fun.args);
            ASSERT_NE(list, nullptr);
            // The gap between two commas counts as an argument of its own, so the list is a
            // column, a text, an empty entry and a nested call.
            EXPECT_EQ(list->count, 4u);
            EXPECT_EQ(list->head->kind, FLDR_ARG_COL);
            EXPECT_EQ(list->head->next->kind, FLDR_ARG_TEXT);
            EXPECT_EQ(list->head->next->next->kind, FLDR_ARG_EMPTY);
            EXPECT_EQ(list->tail->kind, FLDR_ARG_CALL);
            EXPECT_STREQ(list->tail->text, "G");
        }
        mem_heap_free(env, heap);
    }
}

TEST(FldrGrammar, DeepNestingAndLongArgumentsAreRefused)
{
    xqenv* env = fldr_get_env();
    struct Case {
        std::string text;
        const char* msg;
    };
    // substr(0, 0) yields an empty string, so the text is just "f(" 5,000 times with no closing
    // parenthesis. The message is "memory exhausted" and not "syntax error", so the nesting limit
    // is met before the end of the text. The second case has a text argument of 129 characters.
    const Case cases[] = {
        {std::string(5000, 'f').substr(0, 0) +
             [] {
                 std::string s;
                 for (int i = 0; i < 5000; i++) {
                     s += "f(";
                 }
                 return s;
             }(),
         "memory exhausted"},
        {"f('" + std::string(129, 'a') + "')", "invalid parameter length"},
    };
    for (const auto& c : cases) {
        mem_heap* heap =
            mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
        fldr_col col;
        ASSERT_EQ(fldr_init_col(env, heap, &col), 0);
        fpar_result* r = nullptr;
        fpar_err* e = nullptr;
        EXPECT_EQ(fpar_main_ex(env, c.text.c_str(), &r, &e, &col, heap), FPAR_E_SYNTAX);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->msg, c.msg);
        mem_heap_free(env, heap);
    }
}

TEST(FldrGrammar, WidthsTheGrammarTakesPastTheOptionAreRefusedWhenApplied)
{
    std::string text = "OPTIONS(LOCAL_CODE='UTF-8' WIDTH=1";
    // One width is already in the text, so starting at 1 gives exactly FLDR_ARGS_WIDTH_MAX widths.
    for (int i = 1; i < FLDR_ARGS_WIDTH_MAX; i++) {
        text += ":1";
    }
    Parse p(text + ")");
    ASSERT_EQ(p.rc, 0) << p.err->msg;
    EXPECT_EQ(p.args->n_width, FLDR_ARGS_WIDTH_MAX);
    std::string eps = "OPTIONS(LOCAL_CODE='UTF-8' EP=(0";
    // The list starts with node 0 and the loop adds FLDR_ARGS_EP_MAX - 2 more, which makes one
    // less than the maximum.
    for (int i = 1; i < FLDR_ARGS_EP_MAX - 1; i++) {
        eps += ",1";
    }
    Parse most(eps + "))");
    ASSERT_EQ(most.rc, 0) << most.err->msg;
    EXPECT_EQ(most.args->n_ep, FLDR_ARGS_EP_MAX - 1);
    fldr_handle h = nullptr;
    ASSERT_EQ(fldr_alloc(&h), 0);
    // These are the widths the grammar has just accepted; the refusal comes only when they are
    // applied to a handle. The error code is kept in the handle and has to be read before
    // fldr_free.
    EXPECT_EQ(fldr_set_args_info(p.args.get(), h), FLDR_ERROR);
    EXPECT_EQ(fldr_get_arg_err_code(h), 80);
    fldr_free(h);
}

}  // namespace
