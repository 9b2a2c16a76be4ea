// system_error's composed message and stored code, and the throw wrapper:
// every base it can be caught as, clone and rethrow, attached information.
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>
#include <kelvo_testing/strerror_text.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using kelvo::system::error_category;
using kelvo::system::error_code;
using kelvo::system::system_category;
using kelvo::system::system_error;
using wrapped = kelvo::wrapexcept<system_error>;
namespace detail = kelvo::system::detail;

class odd_category : public error_category {
public:
    using error_category::message;
    char const* name() const noexcept override { return "odd"; }
    std::string message(int ev) const override { return "odd " + std::to_string(ev); }
    // Success and failure follow parity, which tells a call to the category's failed() from a
    // plain test against zero: 4 passes, 3 fails.
    bool failed(int ev) const noexcept override { return ev % 2 != 0; }
};

using kelvo_testing::strerror_text;

TEST(SystemError, ComposedMessageAndStoredCode)
{
    static odd_category const odd;
    std::uintptr_t const passed = detail::code_state_own;
    std::uintptr_t const failed = detail::code_state_own | detail::code_failed_bit;
    // The stored state comes from the category: 4 in odd is own alone, 3 adds the failure bit. An
    // empty prefix still brings its separator, giving ": " before the text; only the constructors
    // without a prefix leave it out.
    struct {
        char const* label;
        system_error e;
        std::string want;
        error_category const* category;
        int value;
        std::uintptr_t state;
    } const cases[] = {
        {"value 0", system_error(0, system_category(), "op"), "op: " + strerror_text(0) + " [system:0]",
         &system_category(), 0, passed},
        {"string prefix", system_error(ENOENT, system_category(), std::string("open x")),
         "open x: " + strerror_text(ENOENT) + " [system:" + std::to_string(ENOENT) + "]", &system_category(), ENOENT,
         failed},
        {"empty prefix", system_error(ENOENT, system_category(), ""),
         ": " + strerror_text(ENOENT) + " [system:" + std::to_string(ENOENT) + "]", &system_category(), ENOENT, failed},
        {"failed() of the category, even", system_error(4, odd, "p"), "p: odd 4 [odd:4]", &odd, 4, passed},
        {"failed() of the category, odd", system_error(3, odd, "p"), "p: odd 3 [odd:3]", &odd, 3, failed},
        {"no prefix", system_error(error_code(3, odd)), "odd 3 [odd:3]", &odd, 3, failed},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.e.what(), c.want);
        EXPECT_EQ(&c.e.code().category(), c.category);
        EXPECT_EQ(c.e.code().value(), c.value);
        EXPECT_EQ(c.e.code().state(), c.state);
    }
}

TEST(SystemError, NullPrefixIsALogicError)
{
    // Volatile keeps the compiler from seeing a constant null, and the pointer type selects the
    // char const* overload.
    char const* volatile prefix = nullptr;
    // A logic_error lies outside runtime_error, the base of system_error, so handlers for system
    // failures do not catch it.
    EXPECT_THROW(system_error(EIO, system_category(), prefix), std::logic_error);
}

template <class Catch>
void expect_caught_as(std::string const& want)
{
    SCOPED_TRACE(typeid(Catch).name());
    try {
        // This really throws wrapexcept<system_error>. A Catch that is not one of its bases would
        // let it escape this function.
        kelvo::throw_exception(system_error(EIO, system_category(), "read"));
    } catch (Catch const& e) {
        // The cast back to the wrapper from each base shows that the whole object was caught, not
        // a sliced part; clone_base and kelvo::exception are unrelated to system_error, so it
        // needs the dynamic type.
        auto const* w = dynamic_cast<wrapped const*>(&e);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(std::string(w->what()), want);
        return;
    }
    ADD_FAILURE() << "not caught";
}

TEST(ThrowException, CatchableAsEveryBase)
{
    std::string const want = "read: " + strerror_text(EIO) + " [system:" + std::to_string(EIO) + "]";
    expect_caught_as<wrapped>(want);
    expect_caught_as<system_error>(want);
    expect_caught_as<std::runtime_error>(want);
    expect_caught_as<std::exception>(want);
    expect_caught_as<kelvo::exception>(want);
    expect_caught_as<kelvo::exception_detail::clone_base>(want);
}

TEST(ThrowException, NoThrowSiteAndNoInfo)
{
    try {
        kelvo::throw_exception(system_error(EIO, system_category(), "read"));
    } catch (kelvo::exception const& e) {
        // Without a location nothing is recorded: numbers read -1 and texts null, which callers
        // must test for before printing.
        EXPECT_EQ(e.throw_line(), -1);
        EXPECT_EQ(e.throw_column(), -1);
        EXPECT_EQ(e.throw_function(), nullptr);
        EXPECT_EQ(e.throw_file(), nullptr);
        EXPECT_EQ(e.info(), nullptr);
    }

    static constexpr kelvo::system::source_location here("where.cpp", 7, "fn");
    try {
        kelvo::throw_exception(system_error(EIO, system_category(), "read"), here);
    } catch (kelvo::exception const& e) {
        EXPECT_STREQ(e.throw_file(), "where.cpp");
        EXPECT_STREQ(e.throw_function(), "fn");
        EXPECT_EQ(e.throw_line(), 7);
        // The location's column is 0, its sign for unknown, and throw_exception turns that into
        // -1, the exception's sign for the same.
        EXPECT_EQ(e.throw_column(), -1);
    }
}

TEST(ThrowException, CloneThenRethrowFromTheClone)
{
    // Declared outside the try so that it outlives the caught exception. It owns the heap object
    // that clone() releases to its caller.
    std::unique_ptr<kelvo::exception_detail::clone_base const> clone;
    try {
        kelvo::throw_exception(system_error(ENOENT, system_category(), "open"));
    } catch (wrapped& e) {
        e.set_info("path", "/nowhere");
        clone.reset(e.clone());
        e.set_info("path", "changed after the clone");
    }
    ASSERT_NE(clone, nullptr);
    auto const& copy = dynamic_cast<wrapped const&>(*clone);
    ASSERT_NE(copy.get_info("path"), nullptr);
    EXPECT_EQ(*copy.get_info("path"), "/nowhere");  // a deep copy, not shared

    std::string const want = "open: " + strerror_text(ENOENT) + " [system:" + std::to_string(ENOENT) + "]";
    try {
        // rethrow() throws a copy of the clone with its full type, so the handler can delete the
        // clone and go on using e and its info.
        clone->rethrow();
    } catch (wrapped const& e) {
        clone.reset();  // the thrown copy must not depend on the clone
        EXPECT_EQ(std::string(e.what()), want);
        EXPECT_EQ(e.code(), error_code(ENOENT, system_category()));
        ASSERT_NE(e.get_info("path"), nullptr);
        EXPECT_EQ(*e.get_info("path"), "/nowhere");
        EXPECT_EQ(e.throw_line(), -1);
        return;
    }
    ADD_FAILURE() << "rethrow did not throw wrapexcept<system_error>";
}

TEST(ThrowException, CopiesShareInfo)
{
    wrapped original(system_error(EIO, system_category(), "x"));
    original.set_info("a", "1");
    // The copy constructor shares the info object, unlike clone(): "2" set through the original
    // afterwards is read through the copy, and both info() pointers are equal.
    wrapped copy(original);
    original.set_info("a", "2");
    EXPECT_EQ(copy.info(), original.info());
    EXPECT_EQ(*copy.get_info("a"), "2");
    // A name that was not set gives null, so test the result before dereferencing it.
    EXPECT_EQ(copy.get_info("b"), nullptr);
}

}  // namespace
