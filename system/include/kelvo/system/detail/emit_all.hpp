// Included by exactly one source of each deliverable that carries the whole
// facility: it puts the three category singletons (with their tables and
// operations) and the throw of system_error into that deliverable whatever its own
// code uses, so that its exports do not change with optimisation.
#pragma once

#include <kelvo/system/error_code.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

template struct kelvo::system::detail::system_cat_holder<void>;
template struct kelvo::system::detail::generic_cat_holder<void>;
template struct kelvo::system::detail::interop_cat_holder<void>;
template void kelvo::throw_exception<kelvo::system::system_error>(kelvo::system::system_error const&);
