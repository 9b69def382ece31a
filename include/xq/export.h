/* The first include of every infrastructure header.
 *
 * Those headers use POSIX types (pthread_rwlock_t, ...), which a strict C or C++
 * compiler (-std=c17) leaves out unless a feature macro asks for them; each one
 * includes this header first, before any system header. The product's own
 * programs include them; the application headers (xqvexa.h) take xq/api.h
 * instead and leave feature macros to the application. */
#ifndef XQ_EXPORT_H
#define XQ_EXPORT_H

#if !defined(_GNU_SOURCE) && !defined(_POSIX_C_SOURCE) && !defined(_XOPEN_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#include "xq/api.h"

#endif
