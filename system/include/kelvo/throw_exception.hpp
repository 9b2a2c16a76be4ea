// Every kelvo exception is thrown through throw_exception, wrapped so that
// it can be cloned to the heap and rethrown later, and so that it carries a
// kelvo::exception base.
#pragma once

#include <kelvo/exception.hpp>
#include <kelvo/system/config.hpp>
#include <kelvo/system/source_location.hpp>

#include <memory>
#include <type_traits>

KELVO_STRING_NAMESPACE_BEGIN(kelvo)

// The type throw_exception throws: E, and kelvo::exception beside it, so that
// any handler can copy and rethrow it (std::exception_ptr-like) through
// clone() and rethrow().
template <class E>
class KELVO_SYSTEM_DECL wrapexcept : public exception_detail::clone_base, public E, public kelvo::exception {
    static_assert(!std::is_base_of<kelvo::exception, E>::value, "E already has a kelvo::exception base");

public:
    // @{
    // From the exception to wrap, or a copy.
    explicit wrapexcept(E const& e) : E(e) {}
    wrapexcept(wrapexcept const&) = default;
    // @}

    // Defined below, outside the class: inline members of a template would
    // stay hidden, and these are part of every containing library's exports.
    ~wrapexcept() noexcept override;
    // A copy on the heap, with texts of its own; the caller deletes it.
    exception_detail::clone_base const* clone() const override;
    // Throws a copy of *this.
    [[noreturn]] void rethrow() const override;
};

template <class E>
wrapexcept<E>::~wrapexcept() noexcept
{}

template <class E>
exception_detail::clone_base const* wrapexcept<E>::clone() const
{
    std::unique_ptr<wrapexcept> copy(new wrapexcept(*this));
    exception_detail::copy_info_deep(*copy, *this);
    return copy.release();
}

template <class E>
void wrapexcept<E>::rethrow() const
{
    throw *this;
}

// Throws e as wrapexcept<E>: every exception of kelvo is thrown so.
template <class E>
[[noreturn]] KELVO_SYSTEM_EXPORTED_INLINE void throw_exception(E const& e)
{
    throw wrapexcept<E>(e);
}

// The same, recording where it was thrown.
template <class E>
[[noreturn]] void throw_exception(E const& e, system::source_location const& loc)
{
    wrapexcept<E> w(e);
    w.set_throw_location(loc.file, static_cast<int>(loc.line), loc.function,
                         loc.column ? static_cast<int>(loc.column) : -1);
    throw w;
}

KELVO_STRING_NAMESPACE_END
