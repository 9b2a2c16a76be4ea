// kelvo::exception, the base of every exception kelvo throws: where it was
// thrown and shared, counted information attached to it. Copies share the
// information; clones own a deep copy.
#pragma once

#include <kelvo/system/config.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

KELVO_STRING_NAMESPACE_BEGIN(kelvo)

class exception;

namespace exception_detail {

// Attached information: named texts, in the order they were first set.
class KELVO_SYSTEM_DECL info_container {
public:
    info_container() = default;
    info_container(info_container const& other) : count_(0), items_(other.items_) {}
    info_container& operator=(info_container const&) = delete;

    void add_ref() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the container when the last reference goes.
    void release() const noexcept
    {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    info_container* clone() const
    {
        info_container* copy = new info_container(*this);
        copy->add_ref();
        return copy;
    }

    void set(char const* name, std::string value)
    {
        for (auto& item : items_)
            if (item.first == name) {
                item.second = std::move(value);
                return;
            }
        items_.emplace_back(name, std::move(value));
    }
    std::string const* get(char const* name) const noexcept
    {
        for (auto const& item : items_)
            if (item.first == name)
                return &item.second;
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string>> const& items() const noexcept { return items_; }

private:
    mutable std::atomic<long> count_{0};
    std::vector<std::pair<std::string, std::string>> items_;
};

// A counted reference to an info_container; null when nothing is attached.
class info_ref {
public:
    info_ref() noexcept = default;
    // Adopts a reference that the caller already counted.
    explicit info_ref(info_container* p) noexcept : p_(p) {}
    info_ref(info_ref const& other) noexcept : p_(other.p_)
    {
        if (p_)
            p_->add_ref();
    }
    info_ref& operator=(info_ref other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~info_ref()
    {
        if (p_)
            p_->release();
    }

    info_container* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    info_container* p_ = nullptr;
};

// What wrapexcept adds: copying the exception to the heap and throwing it
// again later, through this base alone.
class KELVO_SYSTEM_DECL clone_base {
public:
    virtual clone_base const* clone() const = 0;
    [[noreturn]] virtual void rethrow() const = 0;
    virtual ~clone_base() noexcept {}
};

// Copy for clone(): the same throw site, info of its own.
inline void copy_info_deep(exception& to, exception const& from);

}  // namespace exception_detail

// The base every exception thrown through throw_exception carries beside its
// own type: where it was thrown and named texts attached on its way up.
class KELVO_SYSTEM_DECL exception {
public:
    // @{
    // Where it was thrown: function, file, line and column; null and 0 (-1 for
    // the column) when not recorded.
    char const* throw_function() const noexcept { return throw_function_; }
    char const* throw_file() const noexcept { return throw_file_; }
    int throw_line() const noexcept { return throw_line_; }
    int throw_column() const noexcept { return throw_column_; }
    // @}

    // Records where it was thrown.
    void set_throw_location(char const* file, int line, char const* function, int column = -1) noexcept
    {
        throw_file_ = file;
        throw_line_ = line;
        throw_function_ = function;
        throw_column_ = column;
    }

    // Attaches (or replaces) a named text. Copies made before share it.
    void set_info(char const* name, std::string value)
    {
        if (!info_) {
            auto* fresh = new exception_detail::info_container;
            fresh->add_ref();
            info_ = exception_detail::info_ref(fresh);
        }
        info_.get()->set(name, std::move(value));
    }
    // The text attached under name, or null.
    std::string const* get_info(char const* name) const noexcept { return info_ ? info_.get()->get(name) : nullptr; }
    // The attached texts, for copying them; null when there are none.
    exception_detail::info_container const* info() const noexcept { return info_.get(); }

protected:
    exception() noexcept = default;
    // @{
    // Copies share the attached texts.
    exception(exception const&) noexcept = default;
    exception& operator=(exception const&) noexcept = default;
    // @}
    KELVO_SYSTEM_DECL virtual ~exception() noexcept {}

private:
    friend void exception_detail::copy_info_deep(exception&, exception const&);

    exception_detail::info_ref info_;
    char const* throw_function_ = nullptr;
    char const* throw_file_ = nullptr;
    int throw_line_ = -1;
    int throw_column_ = -1;
};

inline void exception_detail::copy_info_deep(exception& to, exception const& from)
{
    if (from.info_)
        to.info_ = info_ref(from.info_.get()->clone());
}

KELVO_STRING_NAMESPACE_END
