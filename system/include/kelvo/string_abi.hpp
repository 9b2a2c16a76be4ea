// The namespace that keeps kelvo's two string interfaces apart. Only what
// passes std::string, or a kelvo type that holds or returns one, exists once
// per interface: a library compiles those sources twice, once with the
// copy-on-write string and once with the C++11 string, and everything else
// once. A consumer's headers pick an interface by _GLIBCXX_USE_CXX11_ABI alone.
#pragma once

#include <cstddef>  // defines _GLIBCXX_USE_CXX11_ABI

#ifndef _GLIBCXX_USE_CXX11_ABI
#error "kelvo's string interfaces are those of libstdc++"
#endif

// KELVO_STRING_NAMESPACE_BEGIN(kelvo::system) ... KELVO_STRING_NAMESPACE_END
// opens and closes the namespace given with its interface namespace inside.
// With the C++11 string that is an inline namespace, ABI-tagged as well: it
// puts "cxx11" into the mangled name of every class, virtual table, type
// information, function and object declared in it, so no twin of the two
// interfaces can alias the other, and a consumer built with one string and
// linked with the other fails to link instead of calling through a table of
// the wrong layout. The tag carries the same mark onto functions elsewhere
// that return one of these types (an application's own
// `kelvo::system::error_code last_error()`), whose parameters alone would not
// tell the two apart. Source code names everything without the namespace; the
// copy-on-write interface has none, so its names are those it always had.
//
// A file opens it once, around all of its declarations that depend on the
// string, in the innermost namespace that holds them. A namespace nested
// inside it must not also exist outside it (a `detail` holding both kinds):
// `kelvo::<library>::detail::name` would then be ambiguous with the C++11
// string. Such a namespace takes the interface namespace inside itself
// instead: KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail).

// @{
// Open a namespace with the C++11-string interface namespace inside it, and
// close both; with the copy-on-write string, the namespace alone.
#if _GLIBCXX_USE_CXX11_ABI
#define KELVO_STRING_NAMESPACE_BEGIN(ns)                                                                               \
    namespace ns {                                                                                                     \
    inline namespace cxx11 __attribute__((abi_tag("cxx11")))                                                           \
    {
#define KELVO_STRING_NAMESPACE_END                                                                                     \
    }                                                                                                                  \
    }
#else
#define KELVO_STRING_NAMESPACE_BEGIN(ns) namespace ns {
#define KELVO_STRING_NAMESPACE_END }
#endif
// @}
