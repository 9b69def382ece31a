/* The application of app_header.c, built as C++17. */
#include "app_header.c"
