// Included by exactly one source of a deliverable that carries only the
// category classes: puts the generic, system and interop categories' tables
// and operations into it whatever its own code uses, so that its exports do
// not change with optimisation. The singletons themselves stay out.
#pragma once

#include <kelvo/system/error_code.hpp>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::system)
namespace detail {
namespace {

// Private objects that exist only to make their classes' tables emitted here.
[[gnu::used]] constexpr generic_error_category emitted_generic_category{};
[[gnu::used]] constexpr system_error_category emitted_system_category{};
[[gnu::used]] constexpr interop_error_category emitted_interop_category{};

}  // namespace
}  // namespace detail
KELVO_STRING_NAMESPACE_END
