// The driver comes up when the shared library is loaded and goes down at unload.
#include "xqodbc.h"

namespace {

class XQODBCInit {
public:
    XQODBCInit() { xqodbc_init(); }
    ~XQODBCInit() { xqodbc_deinit(); }
    XQODBCInit(const XQODBCInit&) = delete;
    XQODBCInit& operator=(const XQODBCInit&) = delete;
};

XQODBCInit init;

}  // namespace
