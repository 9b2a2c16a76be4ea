// The namespace that keeps kelvo's two string interfaces apart. A library
// whose interface passes std::string exports it twice from the same file: once
// with the copy-on-write string and once with the C++11 string, and a
// consumer's headers pick one by _GLIBCXX_USE_CXX11_ABI alone.
#pragma once

#include <cstddef>  // defines _GLIBCXX_USE_CXX11_ABI

#ifndef _GLIBCXX_USE_CXX11_ABI
#error "kelvo's string interfaces are those of libstdc++"
#endif

// With the C++11 string, everything between the two macros lives in an inline
// namespace that is ABI-tagged as well. The namespace puts "cxx11" into the
// mangled name of every class, virtual table, type information, function and
// object declared in it, so no twin of the two interfaces can alias the other:
// a consumer built with one string and linked with the other fails to link
// instead of calling through a table of the wrong layout. The tag carries
// the same mark onto functions elsewhere that return one of these types (an
// application's own `kelvo::system::error_code last_error()`), whose
// parameters alone would not tell the two apart. Source code still names
// everything without the namespace; the copy-on-write interface has none, so
// its names are those it always had.

// @{
// Open and close the namespace of the C++11-string interface; empty for the
// copy-on-write one.
#if _GLIBCXX_USE_CXX11_ABI
#define KELVO_STRING_ABI_BEGIN                                                                                         \
    inline namespace cxx11 __attribute__((abi_tag("cxx11")))                                                           \
    {
#define KELVO_STRING_ABI_END }
#else
#define KELVO_STRING_ABI_BEGIN
#define KELVO_STRING_ABI_END
#endif
// @}
