// coroutine_context: creation on a caller's stack and the jump protocol.
// Each jump carries one pointer; the resumed side stores the jumper's state.
#include <kelvo/coroutine/detail/coroutine_context.hpp>

namespace kelvo {
namespace coroutines {
namespace detail {

namespace ctx = kelvo::context::detail;

coroutine_context::coroutine_context() noexcept : palloc(), handle(nullptr) {}

coroutine_context::coroutine_context(ctx_fn fn, preallocated const& p) noexcept
    : palloc(p), handle(ctx::make_fcontext(p.sp, p.size, fn))
{}

coroutine_context::coroutine_context(coroutine_context const& other) noexcept
    : palloc(other.palloc), handle(other.handle)
{}

coroutine_context& coroutine_context::operator=(coroutine_context const& other) noexcept
{
    if (this != &other) {
        palloc = other.palloc;
        handle = other.handle;
    }
    return *this;
}

void* coroutine_context::jump(coroutine_context& other, void* param) noexcept
{
    jump_record mine{this, param};
    ctx::transfer_t const t = ctx::jump_fcontext(other.handle, &mine);
    // Whoever resumed us passed its own record: it is now suspended in t.fctx.
    auto* const theirs = static_cast<jump_record*>(t.data);
    theirs->from->handle = t.fctx;
    return theirs->data;
}

}  // namespace detail
}  // namespace coroutines
}  // namespace kelvo
