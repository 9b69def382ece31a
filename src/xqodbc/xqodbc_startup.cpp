// The driver comes up when the shared library is loaded and goes down at unload.
#include "xqodbc.h"

namespace {

class XQODBCInit {
public:
    // No exception may leave a library's start-up: it would unwind through the
    // dynamic loader and the driver manager's dlopen.
    XQODBCInit()
    {
        try {
            xqodbc_init();
        } catch (...) {
        }
    }
    ~XQODBCInit() { xqodbc_deinit(); }
    XQODBCInit(const XQODBCInit&) = delete;
    XQODBCInit& operator=(const XQODBCInit&) = delete;
};

XQODBCInit init;

}  // namespace
