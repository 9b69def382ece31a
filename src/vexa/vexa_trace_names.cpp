// Names of the interface's codes for the call trace and the message dumps.
#include "vexa_trace.h"

namespace {

struct Name {
    int32_t code;
    const char* name;
};

template <size_t N>
const char*
find(const Name (&tbl)[N], int32_t code, const char* fallback)
{
    for (const Name& n : tbl) {
        if (n.code == code) {
            return n.name;
        }
    }
    return fallback;
}

const Name kHndlType[] = {
    {1, "VSQL_HANDLE_ENV"},  {2, "VSQL_HANDLE_DBC"},         {3, "VSQL_HANDLE_STMT"},
    {4, "VSQL_HANDLE_DESC"}, {5, "VSQL_HANDLE_LOB_LOCATOR"},
};

const Name kType[] = {
    {0, "VSQL_COMMIT"},
    {1, "VSQL_ROLLBACK"},
};

const Name kIdentifiertypeType[] = {
    {1, "VSQL_BEST_ROWID"},
    {2, "VSQL_ROWVER"},
};

const Name kEnvAttr[] = {
    {12345, "VSQL_ATTR_LOCAL_CODE"},         {12346, "VSQL_ATTR_LANG_ID"},
    {12347, "VSQL_ATTR_CONNECTION_POOLING"}, {12348, "VSQL_ATTR_TIME_ZONE"},
    {12349, "VSQL_ATTR_CON_CACHE_SZ"},       {12350, "VSQL_ATTR_DEC2DOUB_CNVT"},
    {12351, "VSQL_ATTR_CHAR_CHECK"},         {12352, "VSQL_ATTR_CHAR_TRUNC"},
    {12353, "VSQL_ATTR_FNUM2CHAR_MODE"},
};

const Name kConAttr[] = {
    {101, "VSQL_ATTR_ACCESS_MODE"},
    {102, "VSQL_ATTR_AUTOCOMMIT"},
    {103, "VSQL_ATTR_LOGIN_TIMEOUT"},
    {104, "VSQL_ATTR_TRACE"},
    {105, "VSQL_ATTR_TRACEFILE"},
    {108, "VSQL_ATTR_TXN_ISOLATION"},
    {109, "VSQL_ATTR_CURRENT_CATALOG"},
    {112, "VSQL_ATTR_PACKET_SIZE"},
    {113, "VSQL_ATTR_CONNECTION_TIMEOUT"},
    {1209, "VSQL_ATTR_CONNECTION_DEAD"},
    {10001, "VSQL_ATTR_AUTO_IPD"},
    {12001, "VSQL_ASYNC_MODE"},
    {12345, "VSQL_ATTR_LOCAL_CODE"},
    {12346, "VSQL_ATTR_LANG_ID"},
    {12349, "VSQL_ATTR_SERVER_CODE"},
    {12350, "VSQL_ATTR_LOGIN_PORT"},
    {12351, "VSQL_ATTR_STR_CASE_SENSITIVE"},
    {12352, "VSQL_ATTR_LOGIN_USER"},
    {12353, "VSQL_ATTR_MAX_ROW_SIZE"},
    {12354, "VSQL_ATTR_CURRENT_SCHEMA"},
    {12355, "VSQL_ATTR_INSTANCE_NAME"},
    {12356, "VSQL_ATTR_LOGIN_SERVER"},
    {12357, "VSQL_ATTR_APP_NAME"},
    {12358, "VSQL_ATTR_COMPRESS_MSG"},
    {12359, "VSQL_ATTR_USE_STMT_POOL"},
    {12360, "VSQL_ATTR_SERVER_MODE"},
    {12400, "VSQL_ATTR_SERVER_VERSION"},
    {12401, "VSQL_ATTR_SSL_PATH"},
    {12402, "VSQL_ATTR_SSL_PWD"},
    {12403, "VSQL_ATTR_MPP_LOGIN"},
    {12404, "VSQL_ATTR_TRX_STATE"},
    {12405, "VSQL_ATTR_UKEY_NAME"},
    {12406, "VSQL_ATTR_UKEY_PIN"},
    {12407, "VSQL_ATTR_CLIENT_VERSION"},
    {12408, "VSQL_ATTR_RWSEPARATE"},
    {12409, "VSQL_ATTR_RWSEPARATE_PERCENT"},
    {12410, "VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR"},
    {12411, "VSQL_ATTR_UDP_FLAG"},
    {12412, "VSQL_ATTR_OSAUTH_TYPE"},
    {12413, "VSQL_ATTR_INET_TYPE"},
    {12414, "VSQL_ATTR_DDL_AUTOCOMMIT"},
    {12415, "VSQL_ATTR_LOGIN_CERTIFICATE"},
    {12416, "VSQL_ATTR_LAST_LOGIN_IP"},
    {12417, "VSQL_ATTR_LAST_LOGIN_DT"},
    {12418, "VSQL_ATTR_FAILED_LOGIN_ATTEMPT"},
    {12419, "VSQL_ATTR_PASSWORD_GRACE_TIME"},
    {12420, "VSQL_ATTR_PASSWORD_LIFE_REMAINING"},
    {12422, "VSQL_ATTR_SPACE_TRUNC"},
    {12423, "VSQL_ATTR_ORA_DATE_FMT"},
    {12424, "VSQL_ATTR_COMPATIBLE_MODE"},
    {12425, "VSQL_ATTR_TCNAME_LOWER"},
    {12426, "VSQL_ATTR_SHAKE_CRYPTO"},
    {12427, "VSQL_ATTR_QUOTE_REPLACE"},
    {12428, "VSQL_ATTR_FE_MODE"},
    {12432, "VSQL_ATTR_COMPATIBLE_MODE_INI"},
    {12433, "VSQL_ATTR_DEC_WITH_ZERO"},
    {13457, "VSQL_ATTR_CATALOG_PRIV_MODE"},
};

const Name kStmtAttr[] = {
    {-2, "VSQL_ATTR_CURSOR_SENSITIVITY"},
    {-1, "VSQL_ATTR_CURSOR_SCROLLABLE"},
    {0, "VSQL_ATTR_QUERY_TIMEOUT"},
    {1, "VSQL_ATTR_MAX_ROWS"},
    {2, "VSQL_ATTR_NOSCAN"},
    {3, "VSQL_ATTR_MAX_LENGTH"},
    {4, "VSQL_ATTR_ASYNC_ENABLE"},
    {5, "VSQL_ATTR_ROW_BIND_TYPE"},
    {6, "VSQL_ATTR_CURSOR_TYPE"},
    {7, "VSQL_ATTR_CONCURRENCY"},
    {8, "VSQL_ATTR_KEYSET_SIZE"},
    {9, "VSQL_ATTR_ROWSET_SIZE"},
    {10, "VSQL_ATTR_SIMULATE_CURSOR"},
    {11, "VSQL_ATTR_RETRIEVE_DATA"},
    {12, "VSQL_ATTR_USE_BOOKMARKS"},
    {14, "VSQL_ATTR_ROW_NUMBER"},
    {15, "VSQL_ATTR_ENABLE_AUTO_IPD"},
    {16, "VSQL_ATTR_FETCH_BOOKMARK_PTR"},
    {17, "VSQL_ATTR_PARAM_BIND_OFFSET_PTR"},
    {18, "VSQL_ATTR_PARAM_BIND_TYPE"},
    {19, "VSQL_ATTR_PARAM_OPERATION_PTR"},
    {20, "VSQL_ATTR_PARAM_STATUS_PTR"},
    {21, "VSQL_ATTR_PARAMS_PROCESSED_PTR"},
    {22, "VSQL_ATTR_PARAMSET_SIZE"},
    {23, "VSQL_ATTR_ROW_BIND_OFFSET_PTR"},
    {24, "VSQL_ATTR_ROW_OPERATION_PTR"},
    {25, "VSQL_ATTR_ROW_STATUS_PTR"},
    {26, "VSQL_ATTR_ROWS_FETCHED_PTR"},
    {27, "VSQL_ATTR_ROW_ARRAY_SIZE"},
    {10010, "VSQL_ATTR_APP_ROW_DESC"},
    {10011, "VSQL_ATTR_APP_PARAM_DESC"},
    {10012, "VSQL_ATTR_IMP_ROW_DESC"},
    {10013, "VSQL_ATTR_IMP_PARAM_DESC"},
    {10014, "VSQL_ATTR_METADATA_ID"},
    {12427, "VSQL_ATTR_QUOTE_REPLACE"},
    {20000, "VSQL_ATTR_SQL_CHARSET"},
    {20001, "VSQL_ATTR_IGN_BP_ERR"},
    {20002, "VSQL_ATTR_BP_MAX_ERRS"},
    {20003, "VSQL_ATTR_ROW_IND_BIND_TYPE"},
    {20004, "VSQL_ATTR_PARAM_IND_BIND_TYPE"},
    {20005, "VSQL_ATTR_FETCH_PACKAGE_SIZE"},
    {20006, "VSQL_ATTR_PARAM_AFFECT_ROWS_PTR"},
};

const Name kObjDescAttrId[] = {
    {1, "VSQL_ATTR_OBJ_TYPE"},   {2, "VSQL_ATTR_OBJ_PREC"},        {3, "VSQL_ATTR_OBJ_SCALE"},
    {4, "VSQL_ATTR_OBJ_DESC"},   {5, "VSQL_ATTR_OBJ_FIELD_COUNT"}, {6, "VSQL_ATTR_OBJ_NAME"},
    {7, "VSQL_ATTR_OBJ_SCHAME"}, {8, "VSQL_ATTR_OBJ_KEY_TYPE"},    {9, "VSQL_ATTR_OBJ_CLNT_TYPE"},
};

const Name kObjAttrId[] = {
    {1, "VSQL_ATTR_OBJ_VAL_COUNT"},
};

const Name kDiagId[] = {
    {1, "VSQL_DIAG_NUMBER"},          {2, "VSQL_DIAG_DYNAMIC_FUNCTION_CODE"},
    {3, "VSQL_DIAG_ROW_COUNT"},       {4, "VSQL_DIAG_PRINT_INFO"},
    {5, "VSQL_DIAG_EXPLAIN"},         {6, "VSQL_DIAG_ROWID"},
    {7, "VSQL_DIAG_EXECID"},          {8, "VSQL_DIAG_SERVER_STAT"},
    {101, "VSQL_DIAG_COLUMN_NUMBER"}, {102, "VSQL_DIAG_MESSAGE_TEXT"},
    {103, "VSQL_DIAG_ERROR_CODE"},    {104, "VSQL_DIAG_ROW_NUMBER"},
};

const Name kDescFieldId[] = {
    {2, "VSQL_DESC_CONCISE_TYPE"},
    {6, "VSQL_DESC_DISPLAY_SIZE"},
    {8, "VSQL_DESC_UNSIGNED"},
    {9, "VSQL_DESC_FIXED_PREC_SCALE"},
    {10, "VSQL_DESC_UPDATABLE"},
    {11, "VSQL_DESC_AUTO_UNIQUE_VALUE"},
    {12, "VSQL_DESC_CASE_SENSITIVE"},
    {13, "VSQL_DESC_SEARCHABLE"},
    {14, "VSQL_DESC_TYPE_NAME"},
    {15, "VSQL_DESC_TABLE_NAME"},
    {16, "VSQL_DESC_SCHEMA_NAME"},
    {17, "VSQL_DESC_CATALOG_NAME"},
    {18, "VSQL_DESC_LABEL"},
    {20, "VSQL_DESC_ARRAY_SIZE"},
    {21, "VSQL_DESC_ARRAY_STATUS_PTR"},
    {22, "VSQL_DESC_BASE_COLUMN_NAME"},
    {23, "VSQL_DESC_BASE_TABLE_NAME"},
    {24, "VSQL_DESC_BIND_OFFSET_PTR"},
    {25, "VSQL_DESC_BIND_TYPE"},
    {26, "VSQL_DESC_DATETIME_INTERVAL_PRECISION"},
    {27, "VSQL_DESC_LITERAL_PREFIX"},
    {28, "VSQL_DESC_LITERAL_SUFFIX"},
    {29, "VSQL_DESC_LOCAL_TYPE_NAME"},
    {32, "VSQL_DESC_NUM_PREC_RADIX"},
    {33, "VSQL_DESC_PARAMETER_TYPE"},
    {34, "VSQL_DESC_ROWS_PROCESSED_PTR"},
    {35, "VSQL_DESC_ROWVER"},
    {1000, "VSQL_DESC_DATETIME_FORMAT"},
    {1001, "VSQL_DESC_COUNT"},
    {1002, "VSQL_DESC_TYPE"},
    {1003, "VSQL_DESC_LENGTH"},
    {1004, "VSQL_DESC_OCTET_LENGTH_PTR"},
    {1005, "VSQL_DESC_PRECISION"},
    {1006, "VSQL_DESC_SCALE"},
    {1007, "VSQL_DESC_DATETIME_INTERVAL_CODE"},
    {1008, "VSQL_DESC_NULLABLE"},
    {1009, "VSQL_DESC_INDICATOR_PTR"},
    {1010, "VSQL_DESC_DATA_PTR"},
    {1011, "VSQL_DESC_NAME"},
    {1012, "VSQL_DESC_UNNAMED"},
    {1013, "VSQL_DESC_OCTET_LENGTH"},
    {1099, "VSQL_DESC_ALLOC_TYPE"},
    {10001, "VSQL_DESC_OBJ_DESCRIPTOR"},
    {10002, "VSQL_DESC_CHARSET"},
    {10003, "VSQL_DESC_BIND_PARAMETER_TYPE"},
    {10004, "VSQL_DESC_IND_BIND_TYPE"},
    {10005, "VSQL_DESC_OBJ_CLASSID"},
    {10006, "VSQL_DESC_FENC"},
    {10007, "VSQL_DESC_PARAM_AFFECT_ROWS_PTR"},
    {10008, "VSQL_DESC_CHAR_FLAG"},
    {10009, "VSQL_DESC_CHAR_SIZE"},
    {10011, "VSQL_DESC_PARAM_ROWS_IS_NULL_PTR"},
    {30001, "VSQL_DESC_OBJ_DESCRIPTOR2"},
};

const Name kParamType[] = {
    {1, "VSQL_PARAM_INPUT"},          {2, "VSQL_PARAM_INPUT_OUTPUT"},
    {4, "VSQL_PARAM_OUTPUT"},         {8, "VSQL_PARAM_INPUT_OUTPUT_STREAM"},
    {16, "VSQL_PARAM_OUTPUT_STREAM"},
};

const Name kCType[] = {
    {0, "VSQL_C_NCHAR"},
    {1, "VSQL_C_SSHORT"},
    {2, "VSQL_C_USHORT"},
    {3, "VSQL_C_SLONG"},
    {4, "VSQL_C_ULONG"},
    {5, "VSQL_C_FLOAT"},
    {6, "VSQL_C_DOUBLE"},
    {7, "VSQL_C_BIT"},
    {8, "VSQL_C_STINYINT"},
    {9, "VSQL_C_UTINYINT"},
    {10, "VSQL_C_SBIGINT"},
    {11, "VSQL_C_UBIGINT"},
    {12, "VSQL_C_BINARY"},
    {13, "VSQL_C_DATE"},
    {14, "VSQL_C_TIME"},
    {15, "VSQL_C_TIMESTAMP"},
    {16, "VSQL_C_NUMERIC"},
    {17, "VSQL_C_INTERVAL_YEAR"},
    {18, "VSQL_C_INTERVAL_MONTH"},
    {19, "VSQL_C_INTERVAL_DAY"},
    {20, "VSQL_C_INTERVAL_HOUR"},
    {21, "VSQL_C_INTERVAL_MINUTE"},
    {22, "VSQL_C_INTERVAL_SECOND"},
    {23, "VSQL_C_INTERVAL_YEAR_TO_MONTH"},
    {24, "VSQL_C_INTERVAL_DAY_TO_HOUR"},
    {25, "VSQL_C_INTERVAL_DAY_TO_MINUTE"},
    {26, "VSQL_C_INTERVAL_DAY_TO_SECOND"},
    {27, "VSQL_C_INTERVAL_HOUR_TO_MINUTE"},
    {28, "VSQL_C_INTERVAL_HOUR_TO_SECOND"},
    {29, "VSQL_C_INTERVAL_MINUTE_TO_SECOND"},
    {30, "VSQL_C_DEFAULT"},
    {31, "VSQL_C_CLASS"},
    {32, "VSQL_C_RECORD"},
    {33, "VSQL_C_ARRAY"},
    {34, "VSQL_C_SARRAY"},
    {999, "VSQL_C_LOB_HANDLE"},
    {1000, "VSQL_C_RSET"},
    {1001, "VSQL_C_WCHAR"},
    {1002, "VSQL_C_BFILE"},
    {1003, "VSQL_C_CHAR"},
};

const Name kDType[] = {
    {1, "VSQL_CHAR"},
    {2, "VSQL_VARCHAR"},
    {3, "VSQL_BIT"},
    {5, "VSQL_TINYINT"},
    {6, "VSQL_SMALLINT"},
    {7, "VSQL_INT"},
    {8, "VSQL_BIGINT"},
    {9, "VSQL_DEC"},
    {10, "VSQL_FLOAT"},
    {11, "VSQL_DOUBLE"},
    {12, "VSQL_BLOB"},
    {13, "VSQL_BOOLEAN"},
    {14, "VSQL_DATE"},
    {15, "VSQL_TIME"},
    {16, "VSQL_TIMESTAMP"},
    {17, "VSQL_BINARY"},
    {18, "VSQL_VARBINARY"},
    {19, "VSQL_CLOB"},
    {22, "VSQL_TIME_TZ"},
    {23, "VSQL_TIMESTAMP_TZ"},
    {24, "VSQL_CLASS"},
    {25, "VSQL_RECORD"},
    {26, "VSQL_ARRAY"},
    {27, "VSQL_SARRAY"},
    {28, "VSQL_ROWID"},
    {100, "VSQL_INTERVAL_YEAR"},
    {101, "VSQL_INTERVAL_MONTH"},
    {102, "VSQL_INTERVAL_DAY"},
    {103, "VSQL_INTERVAL_HOUR"},
    {104, "VSQL_INTERVAL_MINUTE"},
    {105, "VSQL_INTERVAL_SECOND"},
    {106, "VSQL_INTERVAL_YEAR_TO_MONTH"},
    {107, "VSQL_INTERVAL_DAY_TO_HOUR"},
    {108, "VSQL_INTERVAL_DAY_TO_MINUTE"},
    {109, "VSQL_INTERVAL_DAY_TO_SECOND"},
    {110, "VSQL_INTERVAL_HOUR_TO_MINUTE"},
    {111, "VSQL_INTERVAL_HOUR_TO_SECOND"},
    {112, "VSQL_INTERVAL_MINUTE_TO_SECOND"},
    {119, "VSQL_RSET"},
    {1000, "VSQL_BFILE"},
};

const Name kBulkOp[] = {
    {4, "VSQL_ADD"},
    {5, "VSQL_UPDATE_BY_BOOKMARK"},
    {6, "VSQL_DELETE_BY_BOOKMARK"},
    {7, "VSQL_FETCH_BY_BOOKMARK"},
};

const Name kFetchType[] = {
    {1, "VSQL_FETCH_NEXT"},        {2, "VSQL_FETCH_FIRST"},    {3, "VSQL_FETCH_LAST"},
    {4, "VSQL_FETCH_PRIOR"},       {5, "VSQL_FETCH_ABSOLUTE"}, {6, "VSQL_FETCH_RELATIVE"},
    {7, "VSQL_FETCH_BY_BOOKMARK"}, {8, "VSQL_FETCH_BOOKMARK"},
};

const Name kSetposOp[] = {
    {0, "VSQL_POSITION"}, {1, "VSQL_REFRESH"}, {2, "VSQL_UPDATE"},
    {3, "VSQL_DELETE"},   {4, "VSQL_ADD"},
};

const Name kSetposLocktype[] = {
    {0, "VSQL_LOCK_NO_CHANGE"},
    {1, "VSQL_LOCK_EXCLUSIVE"},
    {2, "VSQL_LOCK_UNLOCK"},
};

const Name kCmd[] = {
    {1, "CMD_LOGIN"},
    {2, "CMD_LOGOUT"},
    {3, "CMD_STMT_ALLOCATE"},
    {4, "CMD_STMT_FREE"},
    {5, "CMD_PREPARE"},
    {6, "CMD_EXECUTE"},
    {7, "CMD_FETCH"},
    {8, "CMD_COMMIT"},
    {9, "CMD_ROLLBACK"},
    {11, "CMD_CANCLE"},
    {12, "CMD_POSITION"},
    {13, "CMD_EXECUTE2"},
    {14, "CMD_PUT_DATA"},
    {15, "CMD_GET_DATA"},
    {17, "CMD_CLOSE_STMT"},
    {19, "CMD_CURSOR_PREPARE"},
    {20, "CMD_CURSOR_EXECUTE"},
    {21, "CMD_EXPLAIN"},
    {23, "CMD_CHECK_TAB_FAST_INS"},
    {24, "CMD_GET_DATA_ARR"},
    {26, "CMD_PUT_DATA2"},
    {27, "CMD_CURSOR_SET_NAME"},
    {28, "CMD_GET_ROW_NUM"},
    {29, "CMD_GET_LOB_LEN"},
    {30, "CMD_SET_LOB_DATA"},
    {31, "CMD_LOB_TRUNCATE"},
    {32, "CMD_GET_LOB_DATA"},
    {44, "CMD_MORE_RESULT"},
    {45, "CMD_EXEC_RETURN_AUTO_VALUE"},
    {47, "CMD_BCP_SET"},
    {48, "CMD_BCP_INSERT"},
    {49, "CMD_BCP_CLR"},
    {53, "CMD_FLDR_GET_TABLE_INFO"},
    {56, "CMD_FLDR_CLR"},
    {92, "CMD_PRE_COMMIT"},
    {111, "CMD_FLDR_SET2"},
    {112, "CMD_FLDR_GET_TABLE_MPP_INFO"},
    {114, "CMD_MPP_EP_INFO_GET"},
    {115, "CMD_DCP_SET_CONN_ATTR"},
    {116, "CMD_DCP_GET_SVR_ATTR"},
    {118, "CMD_FLDR_SET_HUGE_SUB"},
    {119, "CMD_FLDR_INS_HUGE_SUB"},
    {122, "CMD_FLDR_GET_INDEX_INFO"},
    {123, "CMD_FLDR_RESET_INDEX_INFO"},
    {130, "CMD_SET_SUBSCRIBE_LOG"},
    {131, "CMD_CLEAR_SUBSCRIBE"},
    {132, "CMD_GET_SUBSCRIBE_ORDERLY"},
    {133, "CMD_GET_SUBSCRIBE_SINGLELY"},
    {200, "CMD_STARTUP"},
};

// Column attributes are the descriptor fields plus the three column-only ids.
const Name kColAttrOnly[] = {
    {3, "VSQL_COLUMN_LENGTH"},
    {4, "VSQL_COLUMN_PRECISION"},
    {5, "VSQL_COLUMN_SCALE"},
};

}  // namespace

extern "C" const char*
vexa_trc_get_hndl_type(int16_t code)
{
    return find(kHndlType, code, "UNKNOWN");
}

extern "C" const char*
vexa_trc_get_type(int16_t code)
{
    return find(kType, code, "UNKNOWN");
}

extern "C" const char*
vexa_trc_get_identifiertype_type(int16_t code)
{
    return find(kIdentifiertypeType, code, "UNKNOWN");
}

extern "C" const char*
vexa_trc_get_env_attr(int16_t code)
{
    return find(kEnvAttr, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_con_attr(int16_t code)
{
    return find(kConAttr, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_stmt_attr(int32_t code)
{
    return find(kStmtAttr, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_obj_desc_attr_id(int16_t code)
{
    return find(kObjDescAttrId, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_obj_attr_id(int16_t code)
{
    return find(kObjAttrId, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_diag_id(int16_t code)
{
    return find(kDiagId, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_desc_field_id(int16_t code)
{
    return find(kDescFieldId, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_param_type(int16_t code)
{
    return find(kParamType, code, "UNKNOWN");
}

extern "C" const char*
vexa_trc_get_c_type(int16_t code)
{
    return find(kCType, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_d_type(int16_t code)
{
    return find(kDType, code, "NOT IMP");
}

extern "C" const char*
vexa_trc_get_bulk_op(int16_t code)
{
    return find(kBulkOp, code, "UKNOWN");
}

extern "C" const char*
vexa_trc_get_fetch_type(int16_t code)
{
    return find(kFetchType, code, "UKNOWN");
}

extern "C" const char*
vexa_trc_get_setpos_op(int16_t code)
{
    return find(kSetposOp, code, "UKNOWN");
}

extern "C" const char*
vexa_trc_get_setpos_locktype(int16_t code)
{
    return find(kSetposLocktype, code, "UKNOWN");
}

extern "C" const char*
vexa_trc_get_cmd(int16_t code)
{
    return find(kCmd, code, "UNKNOWN");
}

extern "C" const char*
vexa_trc_get_col_attr_id(int16_t code)
{
    const char* name = find(kColAttrOnly, code, nullptr);
    return name != nullptr ? name : find(kDescFieldId, code, "NOT IMP");
}
