// generator<T>: an asymmetric coroutine that hands values to its caller one
// at a time, on a stack of its own. Its state lives at the top of that stack,
// so a generator costs one stack allocation and nothing else.
#pragma once

#include <kelvo/coroutine/detail/coroutine_context.hpp>
#include <kelvo/coroutine/detail/exception_state.hpp>
#include <kelvo/coroutine/detail/sanitizer.hpp>
#include <kelvo/coroutine/detail/valgrind.hpp>
#include <kelvo/coroutine/exceptions.hpp>
#include <kelvo/coroutine/protected_stack_allocator.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kelvo {
namespace coroutines {

// The stack of a generator whose caller names no allocator. Ordinary library
// code in a body needs far more than stack_traits::default_size(): measured,
// std::regex_match of "(a|b)*" on 200 characters takes 152 KiB (the matcher
// recurses per character), snprintf of a long double 28 KiB, iostreams under
// 8 KiB. 1 MiB gives them six times that, and still fits them under
// AddressSanitizer, whose frames make the regex need 650 KiB. Pages are
// committed only when touched: what it costs is address space.
inline constexpr std::size_t generator_default_stack_size = std::size_t(1) << 20;

namespace detail {

template <class StackAllocator>
StackAllocator default_stack_allocator()
{
    return StackAllocator();
}

template <>
inline protected_stack_allocator default_stack_allocator<protected_stack_allocator>()
{
    return protected_stack_allocator(generator_default_stack_size);
}

// Thrown out of yield when a generator is destroyed before its body has
// finished, so that the body's stack unwinds and its destructors run. A body
// must let it pass: catch (...) blocks there have to rethrow.
struct forced_unwind {};

template <class T>
class generator_control {
public:
    class yield_type {
    public:
        // Hands next to the caller and suspends until the caller asks for
        // the one after. next must stay alive until then, which a temporary
        // in the calling expression does.
        void operator()(T const& next)
        {
            control.value = std::addressof(next);
            control.suspend();
            if (control.unwinding)
                throw forced_unwind();
        }

    private:
        friend class generator_control;
        explicit yield_type(generator_control& c) noexcept : control(c) {}
        generator_control& control;
    };

    // Runs the body until it yields or finishes; rethrows what the body threw.
    // Every switch in either direction passes through here, so this is where
    // each side's exception record is put in place and taken back.
    void resume()
    {
        caller_fiber = detail::current_fiber();
        exception_state& thread_exceptions = running_exception_state();
        swap_exception_state(thread_exceptions, body_exceptions);
        detail::start_switch(&caller_fake_stack, stack_bottom, stack_size);
        detail::switch_to_fiber(fiber);
        caller.jump(callee, this);
        detail::finish_switch(caller_fake_stack, nullptr, nullptr);
        swap_exception_state(thread_exceptions, body_exceptions);
        if (error) {
            std::exception_ptr e = std::move(error);
            error = nullptr;
            std::rethrow_exception(e);
        }
    }

    // Ends an unfinished body by unwinding it, then releases everything.
    void destroy() noexcept
    {
        if (!finished) {
            unwinding = true;
            try {
                resume();
            } catch (...) {
                // A destructor in the body threw while unwinding; there is
                // nobody left to report it to.
            }
        }
        release();
    }

    bool finished = false;
    T const* value = nullptr;

protected:
    generator_control(stack_context const& sctx, void* below) noexcept
        : callee(&entry,
                 preallocated{below, std::size_t(static_cast<char*>(below) - (static_cast<char*>(sctx.sp) - sctx.size)),
                              sctx}),
          stack_bottom(static_cast<char*>(sctx.sp) - sctx.size), stack_size(sctx.size),
          valgrind_stack(detail::register_stack(stack_bottom, stack_size)), fiber(detail::create_fiber())
    {}
    ~generator_control()
    {
        detail::destroy_fiber(fiber);
        detail::deregister_stack(valgrind_stack);
    }
    generator_control(generator_control const&) = delete;
    generator_control& operator=(generator_control const&) = delete;

private:
    virtual void run(yield_type& yield) = 0;
    // Destroys this object and gives its stack back.
    virtual void release() noexcept = 0;

    void suspend() noexcept
    {
        detail::start_switch(&callee_fake_stack, caller_bottom, caller_size);
        detail::switch_to_fiber(caller_fiber);
        callee.jump(caller);
        detail::finish_switch(callee_fake_stack, &caller_bottom, &caller_size);
    }

    static void entry(kelvo::context::detail::transfer_t t) noexcept
    {
        auto* const self = static_cast<generator_control*>(coroutine_context::entered(t));
        detail::finish_switch(nullptr, &self->caller_bottom, &self->caller_size);
        {
            yield_type yield(*self);
            try {
                self->run(yield);
            } catch (forced_unwind const&) {
            } catch (...) {
                self->error = std::current_exception();
            }
        }
        self->finished = true;
        self->value = nullptr;
        // Nothing on this stack is alive any more: leave it for good.
        detail::start_switch(nullptr, self->caller_bottom, self->caller_size);
        detail::switch_to_fiber(self->caller_fiber);
        self->callee.jump(self->caller);
        std::abort();  // nobody resumes a finished generator
    }

    coroutine_context caller;
    coroutine_context callee;
    std::exception_ptr error;
    bool unwinding = false;
    // The stacks on both sides of the switch, for the address sanitizer.
    void const* stack_bottom;
    std::size_t stack_size;
    void const* caller_bottom = nullptr;
    std::size_t caller_size = 0;
    void* caller_fake_stack = nullptr;
    void* callee_fake_stack = nullptr;
    // The body's exceptions being handled and in flight while it is suspended.
    exception_state body_exceptions;
    unsigned valgrind_stack;
    // The thread sanitizer's records of the body's stack and of its caller's.
    void* fiber;
    void* caller_fiber = nullptr;
};

template <class T, class Fn, class StackAllocator>
class generator_body final : public generator_control<T> {
public:
    // Builds the body at the top of its own stack; the context runs below it.
    static generator_control<T>* create(Fn&& fn, StackAllocator&& alloc)
    {
        stack_context sctx = alloc.allocate();
        char* const top = static_cast<char*>(sctx.sp);
        auto place = reinterpret_cast<std::uintptr_t>(top) - sizeof(generator_body);
        place &= ~(std::uintptr_t(alignof(generator_body)) - 1);
        // Leave the body at least the minimum stack below its state.
        if (static_cast<std::size_t>(top - reinterpret_cast<char*>(place)) + stack_traits::minimum_size() > sctx.size) {
            alloc.deallocate(sctx);
            throw std::invalid_argument("kelvo::coroutines::generator: stack too small for the body");
        }
        void* const at = reinterpret_cast<void*>(place);
        try {
            return new (at) generator_body(std::forward<Fn>(fn), std::move(alloc), sctx, at);
        } catch (...) {
            alloc.deallocate(sctx);
            throw;
        }
    }

private:
    generator_body(Fn&& f, StackAllocator&& a, stack_context const& s, void* at)
        : generator_control<T>(s, at), fn(std::forward<Fn>(f)), alloc(std::move(a)), sctx(s)
    {}

    void run(typename generator_control<T>::yield_type& yield) override { fn(yield); }

    void release() noexcept override
    {
        StackAllocator a(std::move(alloc));
        stack_context s = sctx;
        this->~generator_body();
        a.deallocate(s);
    }

    typename std::decay<Fn>::type fn;
    StackAllocator alloc;
    stack_context sctx;
};

}  // namespace detail
}  // namespace coroutines
}  // namespace kelvo

// generator itself throws system_error, of one string interface or the other.
KELVO_STRING_NAMESPACE_BEGIN(kelvo::coroutines)

template <class T>
// A stackful generator: a body that runs on a stack of its own and hands out
// values of T one by one through yield_type, as an input range.
class generator {
public:
    // What the body is given: yield(value) hands out value and suspends the body
    // until the next one is asked for.
    typedef typename detail::generator_control<T>::yield_type yield_type;

    // An input iterator over the values still to come; equal to end() once the
    // body has finished.
    class iterator {
    public:
        // @{
        // The traits of an input iterator over T.
        typedef std::input_iterator_tag iterator_category;
        typedef T value_type;
        typedef std::ptrdiff_t difference_type;
        typedef T const* pointer;
        typedef T const& reference;
        // @}

        iterator() noexcept = default;
        // @{
        // The value waiting, and on to the next.
        reference operator*() const { return owner->get(); }
        pointer operator->() const { return std::addressof(owner->get()); }
        iterator& operator++()
        {
            (*owner)();
            if (!*owner)
                owner = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        // @}
        // @{
        // Iterators compare by the generator they read.
        friend bool operator==(iterator a, iterator b) noexcept { return a.owner == b.owner; }
        friend bool operator!=(iterator a, iterator b) noexcept { return a.owner != b.owner; }
        // @}

    private:
        friend class generator;
        explicit iterator(generator* g) noexcept : owner(g) {}
        generator* owner = nullptr;
    };

    // Starts fn(yield_type&) on a stack from alloc and runs it to its first
    // yield. What fn throws comes out here or out of operator(). Without an
    // allocator the stack is generator_default_stack_size bytes.
    template <class Fn, class StackAllocator = protected_stack_allocator,
              class = typename std::enable_if<!std::is_same<typename std::decay<Fn>::type, generator>::value>::type>
    explicit generator(Fn&& fn, StackAllocator alloc = detail::default_stack_allocator<StackAllocator>())
        : control(detail::generator_body<T, Fn, StackAllocator>::create(std::forward<Fn>(fn), std::move(alloc)))
    {
        try {
            control->resume();
        } catch (...) {
            control->destroy();
            throw;
        }
    }

    // @{
    // Moves the body; other is left finished.
    generator(generator&& other) noexcept : control(other.control) { other.control = nullptr; }
    generator& operator=(generator&& other) noexcept
    {
        if (this != &other) {
            reset();
            control = other.control;
            other.control = nullptr;
        }
        return *this;
    }
    // @}
    generator(generator const&) = delete;
    generator& operator=(generator const&) = delete;

    // An unfinished body is unwound: its destructors run.
    ~generator() { reset(); }

    // A value is waiting.
    explicit operator bool() const noexcept { return control && !control->finished; }

    // The value waiting; coroutine_errc::no_valid_result once the body has finished.
    T const& get() const
    {
        if (!*this)
            throw_no_valid_result();
        return *control->value;
    }

    // Resumes the body for its next value.
    generator& operator()()
    {
        if (!*this)
            throw_no_valid_result();
        control->resume();
        return *this;
    }

    // @{
    // The values still to come, as a range.
    iterator begin() noexcept { return iterator(*this ? this : nullptr); }
    iterator end() noexcept { return iterator(); }
    // @}

private:
    [[noreturn]] static void throw_no_valid_result()
    {
        kelvo::throw_exception(kelvo::system::system_error(make_error_code(coroutine_errc::no_valid_result)));
    }

    void reset() noexcept
    {
        if (control) {
            control->destroy();
            control = nullptr;
        }
    }

    detail::generator_control<T>* control;
};

KELVO_STRING_NAMESPACE_END
