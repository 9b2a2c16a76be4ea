// Error categories, conditions and codes. Every deliverable that includes this
// carries its own copy, so categories compare by identifier, and the
// singletons are constant-initialised so that they work before and after any
// dynamic initialisation.
#pragma once

#include <kelvo/system/config.hpp>
#include <kelvo/system/source_location.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <type_traits>

// The message forms truncate into the caller's buffer on purpose. Only GCC
// has this warning; clang would warn about the unknown group instead.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace kelvo {
namespace system {
namespace impl {

// What a category's standard-library adapter shows to both string interfaces:
// the category it stands for and, by the parameter, the interface of that
// category, so that a code converted in one comes back as the other's own.
template <bool Cxx11String>
struct std_category_link {
    void const* category;
};

// The identifier of a category of either interface: both lay a category out
// as the pointer to its table of virtual operations, then the identifier.
inline std::uint64_t category_id_at(void const* category) noexcept
{
    std::uint64_t id;
    std::memcpy(&id, static_cast<unsigned char const*>(category) + sizeof(void*), sizeof id);
    return id;
}

}  // namespace impl
}  // namespace system
}  // namespace kelvo

KELVO_STRING_NAMESPACE_BEGIN(kelvo::system)

class error_category;
class error_condition;
class error_code;

namespace detail {

constexpr std::uint64_t generic_category_id = 0xB2AB117A257EDFD0u;
constexpr std::uint64_t system_category_id = 0xB2AB117A257EDFD1u;
constexpr std::uint64_t interop_category_id = 0xB2AB117A257EDFD2u;

// The state word of an error_code says what its payload holds. Locations are
// aligned, so from code_state_location up the word is a location's address;
// for our own codes bit 0 is set when the code failed.
constexpr std::uintptr_t code_state_empty = 0;     // nothing stored: (0, system category)
constexpr std::uintptr_t code_state_standard = 1;  // a whole std::error_code of another category
constexpr std::uintptr_t code_state_own = 2;       // our value and category
constexpr std::uintptr_t code_state_location = 4;  // and above: also a source location
constexpr std::uintptr_t code_failed_bit = 1;

// The standard-library adapter of a category, built on first use.
constexpr unsigned char adapter_absent = 0;
constexpr unsigned char adapter_building = 1;
constexpr unsigned char adapter_ready = 2;

class std_category;

// Reads errno values through the GNU strerror_r, which may hand back a static
// text instead of the buffer.
inline char const* errno_text(int ev, char* buffer, std::size_t len) noexcept
{
    return ::strerror_r(ev, buffer, len);
}

inline std::string errno_message(int ev)
{
    char buffer[128];
    return errno_text(ev, buffer, sizeof buffer);
}

}  // namespace detail

// Traits that opt an enumeration into implicit conversion to a code or a
// condition; the conversion finds make_error_code / make_error_condition by
// argument-dependent lookup.
template <class T>
struct is_error_code_enum : std::false_type {};
template <class T>
struct is_error_condition_enum : std::false_type {};

// A family of error values with their names and messages, as
// std::error_category. Categories compare by their 64-bit identifier, so
// the copies that several libraries carry are one category; a category
// without one compares by address.
class KELVO_SYSTEM_DECL error_category {
public:
    error_category(error_category const&) = delete;
    error_category& operator=(error_category const&) = delete;

    // The table of virtual operations, in this order; there is no destructor
    // slot because categories are never deleted through this base.
    // @{
    // As std::error_category's: the category's name, the condition a value
    // stands for, whether a code and a condition are equivalent, a value's
    // message (the second form writes it into buffer, truncated to len, and
    // returns buffer or a static text), and whether a value is a failure.
    KELVO_SYSTEM_DECL virtual char const* name() const noexcept = 0;
    KELVO_SYSTEM_DECL virtual error_condition default_error_condition(int ev) const noexcept;
    KELVO_SYSTEM_DECL virtual bool equivalent(int code, error_condition const& condition) const noexcept;
    KELVO_SYSTEM_DECL virtual bool equivalent(error_code const& code, int condition) const noexcept;
    KELVO_SYSTEM_DECL virtual std::string message(int ev) const = 0;
    KELVO_SYSTEM_DECL virtual char const* message(int ev, char* buffer, std::size_t len) const noexcept;
    KELVO_SYSTEM_DECL virtual bool failed(int ev) const noexcept { return ev != 0; }
    // @}

    // The identifier; 0 for a category that compares by address.
    constexpr std::uint64_t id() const noexcept { return id_; }

    // The standard-library view of this category: the standard generic and
    // system categories for ours, otherwise an adapter built on first use.
    operator std::error_category const&() const;

    // @{
    // Equal identifiers, or for categories without one, the same object; the
    // order is by identifier, then by address.
    friend bool operator==(error_category const& a, error_category const& b) noexcept
    {
        return b.id_ == 0 ? &a == &b : a.id_ == b.id_;
    }
    friend bool operator!=(error_category const& a, error_category const& b) noexcept { return !(a == b); }
    friend bool operator<(error_category const& a, error_category const& b) noexcept
    {
        if (a.id_ != b.id_)
            return a.id_ < b.id_;
        return a.id_ == 0 && std::less<error_category const*>()(&a, &b);
    }
    // @}

protected:
    // @{
    // A category that compares by address, or by the identifier id.
    constexpr error_category() noexcept : id_(0), std_storage_(), std_state_(detail::adapter_absent) {}
    explicit constexpr error_category(std::uint64_t id) noexcept
        : id_(id), std_storage_(), std_state_(detail::adapter_absent)
    {}
    // @}
    ~error_category() = default;

private:
    friend class error_code;
    friend class error_condition;

    std::uint64_t id_;
    // Room for the standard-library adapter, built in place the first time
    // it is asked for; std_state_ is one of the detail::adapter_* values.
    alignas(void*) mutable unsigned char std_storage_[2 * sizeof(void*)];
    mutable std::atomic<unsigned char> std_state_;
};

namespace detail {

class KELVO_SYSTEM_DECL generic_error_category : public error_category {
public:
    constexpr generic_error_category() noexcept : error_category(generic_category_id) {}
    using error_category::message;
    KELVO_SYSTEM_DECL char const* name() const noexcept override { return "generic"; }
    KELVO_SYSTEM_DECL std::string message(int ev) const override { return errno_message(ev); }
    KELVO_SYSTEM_DECL char const* message(int ev, char* buffer, std::size_t len) const noexcept override
    {
        return errno_text(ev, buffer, len);
    }
};

class KELVO_SYSTEM_DECL system_error_category : public error_category {
public:
    constexpr system_error_category() noexcept : error_category(system_category_id) {}
    using error_category::message;
    KELVO_SYSTEM_DECL char const* name() const noexcept override { return "system"; }
    KELVO_SYSTEM_DECL error_condition default_error_condition(int ev) const noexcept override;
    KELVO_SYSTEM_DECL std::string message(int ev) const override { return errno_message(ev); }
    KELVO_SYSTEM_DECL char const* message(int ev, char* buffer, std::size_t len) const noexcept override
    {
        return errno_text(ev, buffer, len);
    }
};

// The category reported for codes that hold a standard-library code whose
// category has no counterpart here.
class KELVO_SYSTEM_DECL interop_error_category : public error_category {
public:
    constexpr interop_error_category() noexcept : error_category(interop_category_id) {}
    KELVO_SYSTEM_DECL char const* name() const noexcept override { return "std:unknown"; }
    KELVO_SYSTEM_DECL std::string message(int ev) const override
    {
        char buffer[48];
        return message(ev, buffer, sizeof buffer);
    }
    KELVO_SYSTEM_DECL char const* message(int ev, char* buffer, std::size_t len) const noexcept override
    {
        std::snprintf(buffer, len, "Unknown interop error %d", ev);
        return buffer;
    }
};

// Static data members of class templates: each deliverable emits them as
// process-unique symbols, so a process holds one object of each.
template <class T>
struct KELVO_SYSTEM_DECL system_cat_holder {
    static system_error_category instance;
};
template <class T>
system_error_category system_cat_holder<T>::instance;

template <class T>
struct KELVO_SYSTEM_DECL generic_cat_holder {
    static generic_error_category instance;
};
template <class T>
generic_error_category generic_cat_holder<T>::instance;

template <class T>
struct KELVO_SYSTEM_DECL interop_cat_holder {
    static interop_error_category instance;
};
template <class T>
interop_error_category interop_cat_holder<T>::instance;

}  // namespace detail

// @{
// The system category (values of errno, named "system") and the generic one
// (portable conditions, named "generic"): one object each in a process.
inline error_category const& system_category() noexcept
{
    return detail::system_cat_holder<void>::instance;
}
inline error_category const& generic_category() noexcept
{
    return detail::generic_cat_holder<void>::instance;
}
// @}

namespace detail {

inline error_category const& interop_category() noexcept
{
    return interop_cat_holder<void>::instance;
}

// The failed flag of (ev, cat); ours are decided without a virtual call.
inline bool failed_value(int ev, error_category const& cat) noexcept
{
    std::uint64_t const id = cat.id();
    if (id == generic_category_id || id == system_category_id)
        return ev != 0;
    return cat.failed(ev);
}

}  // namespace detail

// A portable error value and its category, to compare codes with, as
// std::error_condition.
class KELVO_SYSTEM_DECL error_condition {
public:
    // @{
    // Value 0 of the generic category, or value of cat.
    constexpr error_condition() noexcept : value_(0), category_(nullptr) {}
    constexpr error_condition(int value, error_category const& cat) noexcept : value_(value), category_(&cat) {}
    // @}
    // A standard condition; the standard generic category maps to ours.
    error_condition(std::error_condition const& c) noexcept;
    // An enumerator of a condition enumeration, through make_error_condition.
    template <class E,
              class = std::enable_if_t<is_error_condition_enum<E>::value || std::is_error_condition_enum<E>::value>>
    error_condition(E e) noexcept : error_condition(make_error_condition(e))
    {}

    // @{
    // Sets value and category, or value 0 of the generic category.
    void assign(int value, error_category const& cat) noexcept { *this = error_condition(value, cat); }
    void clear() noexcept { *this = error_condition(); }
    // @}

    // @{
    // The value, the category, the value's message, and whether it is a
    // failure (a nonzero value, unless the category says otherwise).
    constexpr int value() const noexcept { return value_; }
    error_category const& category() const noexcept { return category_ ? *category_ : generic_category(); }
    std::string message() const { return category_ ? category_->message(value_) : detail::errno_message(value_); }
    bool failed() const noexcept { return category_ ? detail::failed_value(value_, *category_) : value_ != 0; }
    explicit operator bool() const noexcept { return failed(); }
    // @}

    // The standard condition: the standard generic category for ours.
    operator std::error_condition() const;

    // @{
    // The same value and category; the order is by category, then value.
    friend bool operator==(error_condition const& x, error_condition const& y) noexcept
    {
        if (x.value_ != y.value_)
            return false;
        if (!x.category_)
            return !y.category_ || y.category_->id() == detail::generic_category_id;
        if (!y.category_)
            return x.category_->id() == detail::generic_category_id;
        return *x.category_ == *y.category_;
    }
    friend bool operator!=(error_condition const& x, error_condition const& y) noexcept { return !(x == y); }
    friend bool operator<(error_condition const& x, error_condition const& y) noexcept
    {
        error_category const& a = x.category();
        error_category const& b = y.category();
        return a < b || (a == b && x.value_ < y.value_);
    }
    // @}

    // "<category name>:<value>".
    std::string to_string() const
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, ":%d", value_);
        return category().name() + std::string(buffer);
    }

private:
    friend class detail::system_error_category;
    // \cond private (Doxygen would announce private types it does not list)
    struct generic_tag {};
    // \endcond
    constexpr error_condition(int value, generic_tag) noexcept : value_(value), category_(nullptr) {}

    int value_;
    error_category const* category_;  // null: the generic category
};

// An error value and its category as an operation reports it, as
// std::error_code, optionally with the source location of the report. Holds
// a standard code of a foreign category whole.
class KELVO_SYSTEM_DECL error_code {
public:
    // No category stored; reads as (value 0, system category).
    constexpr error_code() noexcept : payload_(), state_(detail::code_state_empty) {}
    // Value of cat.
    error_code(int value, error_category const& cat) noexcept
        : payload_(value, &cat), state_(detail::code_state_own + detail::failed_value(value, cat))
    {}
    // Refers to *location (not copied); a null location attaches nothing.
    error_code(int value, error_category const& cat, source_location const* location) noexcept : error_code(value, cat)
    {
        if (location)
            state_ = reinterpret_cast<std::uintptr_t>(location) | (state_ & detail::code_failed_bit);
    }
    // A standard code: ours and the standard generic and system categories
    // come back as themselves, any other is held whole.
    error_code(std::error_code const& ec) noexcept;
    // @{
    // An enumerator of a code enumeration, ours through make_error_code, a
    // standard one through std::error_code.
    template <class E, class = std::enable_if_t<is_error_code_enum<E>::value>>
    error_code(E e) noexcept : error_code(make_error_code(e))
    {}
    template <class E, class = std::enable_if_t<std::is_error_code_enum<E>::value>, class = void>
    error_code(E e) noexcept : error_code(std::error_code(e))
    {}
    // @}

    // @{
    // As the constructors of the same arguments; clear() makes the empty code.
    void assign(int value, error_category const& cat) noexcept { *this = error_code(value, cat); }
    void assign(int value, error_category const& cat, source_location const* location) noexcept
    {
        *this = error_code(value, cat, location);
    }
    void clear() noexcept { *this = error_code(); }
    // @}

    // The value; a held standard code's value is spread by its category's
    // address, so that equal values of different categories rarely meet.
    int value() const noexcept
    {
        if (state_ != detail::code_state_standard)
            return payload_.code.value;
        std::error_code const ec = held();
        // Values of foreign categories are spread by the category's address so
        // that equal values of different categories rarely compare equal.
        std::uint32_t const a = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&ec.category()) % 2097143);
        return static_cast<int>(static_cast<std::uint32_t>(ec.value()) + 1000u * a);
    }
    // The category: the system category for the empty code, the interop
    // category for a held standard code.
    error_category const& category() const noexcept
    {
        if (state_ == detail::code_state_empty)
            return system_category();
        if (state_ == detail::code_state_standard)
            return detail::interop_category();
        return *payload_.code.category;
    }
    // @{
    // Whether the code is a failure, as its category judges the value.
    bool failed() const noexcept
    {
        return state_ == detail::code_state_standard ? held().value() != 0 : (state_ & detail::code_failed_bit) != 0;
    }
    explicit operator bool() const noexcept { return failed(); }
    // @}

    // @{
    // Whether a source location is attached, and the location (an empty one
    // when none is).
    bool has_location() const noexcept { return state_ >= detail::code_state_location; }
    source_location location() const noexcept
    {
        return has_location() ? *reinterpret_cast<source_location const*>(state_ & ~detail::code_failed_bit)
                              : source_location();
    }
    // @}

    // The condition the category maps the value to.
    error_condition default_error_condition() const noexcept { return category().default_error_condition(value()); }

    // The value's message, as its category gives it.
    std::string message() const
    {
        if (state_ == detail::code_state_standard)
            return held().message();
        if (state_ == detail::code_state_empty)
            return detail::errno_message(value());
        return category().message(value());
    }

    // "category:value", or "std:<standard category>:<its value>" for a held
    // standard code.
    std::string to_string() const
    {
        char buffer[32];
        if (state_ == detail::code_state_standard) {
            std::error_code const ec = held();
            std::snprintf(buffer, sizeof buffer, ":%d", ec.value());
            return std::string("std:") + ec.category().name() + buffer;
        }
        std::snprintf(buffer, sizeof buffer, ":%d", value());
        return (state_ == detail::code_state_empty ? "system" : payload_.code.category->name()) + std::string(buffer);
    }

    // Message, label and location in one line: "<message> [<label> at <where>]".
    KELVO_SYSTEM_EXPORTED_INLINE std::string what() const
    {
        std::string text = message();
        text += " [";
        text += to_string();
        if (has_location()) {
            text += " at ";
            source_location const loc = location();
            if (loc.line == 0) {
                text += "(unknown source location)";
            } else {
                char buffer[16];
                text += loc.file;
                std::snprintf(buffer, sizeof buffer, ":%lu", static_cast<unsigned long>(loc.line));
                text += buffer;
                if (loc.column != 0) {
                    std::snprintf(buffer, sizeof buffer, ":%lu", static_cast<unsigned long>(loc.column));
                    text += buffer;
                }
                if (*loc.function) {
                    text += " in function '";
                    text += loc.function;
                    text += '\'';
                }
            }
        }
        text += ']';
        return text;
    }

    // The standard code: a held one as it was, ours in a standard category
    // (the standard generic and system categories for those).
    operator std::error_code() const;

    // The raw state word: one of the detail::code_state_* values, with
    // detail::code_failed_bit set for a failed code of our own.
    std::uintptr_t state() const noexcept { return state_; }

    // @{
    // The same value and category; the order is by category, then value.
    friend bool operator==(error_code const& a, error_code const& b) noexcept
    {
        if (a.state_ == detail::code_state_standard && b.state_ == detail::code_state_standard)
            return a.held() == b.held();
        return a.value() == b.value() && a.category() == b.category();
    }
    friend bool operator!=(error_code const& a, error_code const& b) noexcept { return !(a == b); }
    friend bool operator<(error_code const& a, error_code const& b) noexcept
    {
        error_category const& x = a.category();
        error_category const& y = b.category();
        return x < y || (x == y && a.value() < b.value());
    }
    // @}

    // @{
    // A code and a condition are equal when either category says they are
    // equivalent.
    friend bool operator==(error_code const& code, error_condition const& condition) noexcept
    {
        if (code.state_ == detail::code_state_standard)
            return code.held() == static_cast<std::error_condition>(condition);
        return code.category().equivalent(code.value(), condition) ||
               condition.category().equivalent(code, condition.value());
    }
    friend bool operator==(error_condition const& condition, error_code const& code) noexcept
    {
        return code == condition;
    }
    friend bool operator!=(error_code const& code, error_condition const& condition) noexcept
    {
        return !(code == condition);
    }
    friend bool operator!=(error_condition const& condition, error_code const& code) noexcept
    {
        return !(code == condition);
    }
    // @}

private:
    friend class error_category;

    // \cond private
    struct value_and_category {
        int value;
        error_category const* category;
    };
    // Either our own pair or a whole standard code, in the same place.
    union payload {
        value_and_category code;
        unsigned char standard[sizeof(std::error_code)];

        constexpr payload() noexcept : code{0, nullptr} {}
        constexpr payload(int v, error_category const* c) noexcept : code{v, c} {}
    };
    // \endcond
    static_assert(alignof(std::error_code) <= alignof(value_and_category), "payload alignment");

    std::error_code held() const noexcept
    {
        std::error_code ec;
        std::memcpy(static_cast<void*>(&ec), payload_.standard, sizeof ec);
        return ec;
    }

    payload payload_;
    std::uintptr_t state_;
};

// ---- base behaviour of the categories

inline error_condition error_category::default_error_condition(int ev) const noexcept
{
    return error_condition(ev, *this);
}

inline bool error_category::equivalent(int code, error_condition const& condition) const noexcept
{
    return default_error_condition(code) == condition;
}

inline bool error_category::equivalent(error_code const& code, int condition) const noexcept
{
    switch (code.state_) {
    case detail::code_state_empty:
        return condition == 0 && id_ == detail::system_category_id;
    case detail::code_state_standard:
        return id_ == detail::interop_category_id && condition == code.value();
    default:
        return condition == code.payload_.code.value && *this == *code.payload_.code.category;
    }
}

inline char const* error_category::message(int ev, char* buffer, std::size_t len) const noexcept
{
    if (len == 0)
        return buffer;
    if (len == 1) {
        buffer[0] = 0;
        return buffer;
    }
    try {
        std::snprintf(buffer, len, "%s", message(ev).c_str());
    } catch (...) {
        std::snprintf(buffer, len, "No message text available for error %d", ev);
    }
    return buffer;
}

inline error_condition detail::system_error_category::default_error_condition(int ev) const noexcept
{
    return error_condition(ev, error_condition::generic_tag());
}

// ---- the standard-library adapter and conversions

namespace detail {

// The link of this interface's adapters, and that of the other interface's.
using own_std_link = impl::std_category_link<_GLIBCXX_USE_CXX11_ABI != 0>;
using other_std_link = impl::std_category_link<_GLIBCXX_USE_CXX11_ABI == 0>;

// Presents one of our categories to the standard library; lives in that
// category's reserved storage and is never destroyed. It stays hidden: the
// optimiser and the sanitizers emit parts of it speculatively, and exports
// that come and go with the build flags would break the exported-symbol
// lists. Its type information, and that of its link, still match across
// libraries by name.
class std_category : public std::error_category, public own_std_link {
public:
    explicit std_category(kelvo::system::error_category const* original) noexcept : own_std_link{original} {}

    kelvo::system::error_category const& original() const noexcept
    {
        return *static_cast<kelvo::system::error_category const*>(category);
    }

    char const* name() const noexcept override { return original().name(); }
    std::string message(int ev) const override { return original().message(ev); }
    std::error_condition default_error_condition(int ev) const noexcept override
    {
        return original().default_error_condition(ev);
    }
    bool equivalent(int code, std::error_condition const& condition) const noexcept override
    {
        return original().equivalent(code, kelvo::system::error_condition(condition));
    }
    bool equivalent(std::error_code const& code, int condition) const noexcept override
    {
        return original().equivalent(kelvo::system::error_code(code), condition);
    }
};

static_assert(sizeof(std_category) <= 2 * sizeof(void*), "adapter storage");

// Stands in this interface for a category of the other one, which has the
// same identifier and so compares equal; texts come through the other's
// standard-library adapter, which both interfaces can call.
class counterpart_category final : public error_category {
public:
    counterpart_category(std::uint64_t id, std::error_category const& adapter) noexcept
        : error_category(id), adapter_(&adapter)
    {}

    char const* name() const noexcept override { return adapter_->name(); }
    std::string message(int ev) const override { return adapter_->message(ev); }

private:
    std::error_category const* adapter_;
};

// This module's counterpart of the other interface's category `id`, made on
// first use and kept for the life of the process; null when out of memory or
// when more identifiers crossed than there is room for.
inline error_category const* counterpart_of(std::uint64_t id, std::error_category const& adapter) noexcept
{
    static std::atomic<counterpart_category const*> made[16];
    for (auto& slot : made) {
        counterpart_category const* known = slot.load(std::memory_order_acquire);
        if (!known) {
            counterpart_category* fresh = new (std::nothrow) counterpart_category(id, adapter);
            if (!fresh)
                return nullptr;
            if (slot.compare_exchange_strong(known, fresh, std::memory_order_acq_rel))
                return fresh;
            delete fresh;  // another thread filled the slot first: known is its category
        }
        if (known->id() == id)
            return known;
    }
    return nullptr;
}

// The category of ours that a standard-library category stands for: the one
// its adapter was built for, or, for the other string interface's, the one of
// this interface with the same identifier. Null for a foreign category and for
// one of identifier 0 from the other interface, which equals nothing here.
inline error_category const* own_category(std::error_category const& cat) noexcept
{
    if (auto const* own = dynamic_cast<own_std_link const*>(&cat))
        return static_cast<error_category const*>(own->category);
    auto const* other = dynamic_cast<other_std_link const*>(&cat);
    if (!other)
        return nullptr;
    switch (std::uint64_t const id = impl::category_id_at(other->category)) {
    case 0:
        return nullptr;
    case generic_category_id:
        return &generic_category();
    case system_category_id:
        return &system_category();
    case interop_category_id:
        return &interop_category();
    default:
        return counterpart_of(id, cat);
    }
}

}  // namespace detail

inline error_category::operator std::error_category const&() const
{
    if (id_ == detail::system_category_id)
        return std::system_category();
    if (id_ == detail::generic_category_id)
        return std::generic_category();
    if (std_state_.load(std::memory_order_acquire) != detail::adapter_ready) {
        unsigned char expected = detail::adapter_absent;
        if (std_state_.compare_exchange_strong(expected, detail::adapter_building, std::memory_order_acquire)) {
            ::new (static_cast<void*>(std_storage_)) detail::std_category(this);
            std_state_.store(detail::adapter_ready, std::memory_order_release);
        } else {
            // Another thread is building it: a handful of stores, so spin.
            while (std_state_.load(std::memory_order_acquire) != detail::adapter_ready) {
            }
        }
    }
    return *std::launder(reinterpret_cast<detail::std_category const*>(std_storage_));
}

inline error_condition::error_condition(std::error_condition const& c) noexcept
{
    std::error_category const& cat = c.category();
    value_ = c.value();
    if (cat == std::generic_category())
        category_ = nullptr;
    else if (cat == std::system_category())
        category_ = &system_category();
    else if (error_category const* own = detail::own_category(cat))
        category_ = own;
    else
        // No counterpart here: keep the value under the interop category.
        category_ = &detail::interop_category();
}

inline error_condition::operator std::error_condition() const
{
    if (!category_)
        return std::error_condition(value_, std::generic_category());
    return std::error_condition(value_, static_cast<std::error_category const&>(*category_));
}

inline error_code::error_code(std::error_code const& ec) noexcept : payload_(), state_(detail::code_state_empty)
{
    std::error_category const& cat = ec.category();
    if (cat == std::system_category()) {
        *this = error_code(ec.value(), system_category());
    } else if (cat == std::generic_category()) {
        *this = error_code(ec.value(), generic_category());
    } else if (error_category const* own = detail::own_category(cat)) {
        *this = error_code(ec.value(), *own);
    } else {
        std::memcpy(payload_.standard, static_cast<void const*>(&ec), sizeof ec);
        state_ = detail::code_state_standard;
    }
}

inline error_code::operator std::error_code() const
{
    if (state_ == detail::code_state_standard)
        return held();
    if (state_ == detail::code_state_empty)
        return std::error_code(0, std::system_category());
    return std::error_code(payload_.code.value, static_cast<std::error_category const&>(*payload_.code.category));
}

// @{
// Writes to_string(): "<category name>:<value>".
template <class Char, class Traits>
std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& os, error_code const& ec)
{
    return os << ec.to_string().c_str();
}

template <class Char, class Traits>
std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& os, error_condition const& c)
{
    return os << c.to_string().c_str();
}
// @}

namespace detail {

// Whether ec is throwing_code(), the sentinel at the address of the alignment.
inline bool is_throwing_code(error_code const& ec) noexcept
{
    return reinterpret_cast<std::uintptr_t>(&ec) == alignof(error_code);
}

}  // namespace detail

// The code that selects throwing: an operation taking an error_code& throws
// instead of storing when handed this reference. It is never read or written.
inline error_code& throwing_code() noexcept
{
    return *reinterpret_cast<error_code*>(alignof(error_code));
}

KELVO_STRING_NAMESPACE_END

namespace kelvo {
using system::throwing_code;
}  // namespace kelvo

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Codes hash by category and value, as they compare.
template <>
struct std::hash<kelvo::system::error_code> {
    // The hash of ec.
    std::size_t operator()(kelvo::system::error_code const& ec) const noexcept
    {
        kelvo::system::error_category const& cat = ec.category();
        std::uint64_t const id = cat.id() ? cat.id() : reinterpret_cast<std::uintptr_t>(&cat);
        return std::hash<std::uint64_t>()(id * 0x9E3779B97F4A7C15u ^ static_cast<std::uint32_t>(ec.value()));
    }
};

// Conditions hash by category and value, as they compare.
template <>
struct std::hash<kelvo::system::error_condition> {
    // The hash of c.
    std::size_t operator()(kelvo::system::error_condition const& c) const noexcept
    {
        kelvo::system::error_category const& cat = c.category();
        std::uint64_t const id = cat.id() ? cat.id() : reinterpret_cast<std::uintptr_t>(&cat);
        return std::hash<std::uint64_t>()(id * 0x9E3779B97F4A7C15u ^ static_cast<std::uint32_t>(c.value()));
    }
};
