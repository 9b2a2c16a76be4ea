// Categories, conditions and codes: identity by identifier, the equivalence
// rules, the no-throw message form, state words, what() and the standard
// library conversions.
#include <kelvo/system/error_code.hpp>
#include <kelvo_testing/strerror_text.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using kelvo::system::error_category;
using kelvo::system::error_code;
using kelvo::system::error_condition;
using kelvo::system::generic_category;
using kelvo::system::source_location;
using kelvo::system::system_category;
namespace detail = kelvo::system::detail;

// A category of our own; failed() treats only negative values as failures so
// that the tests can tell the virtual call from the fast path.
class test_category : public error_category {
public:
    // Identifier 0 gives the object no identity beyond its address, so two such categories differ.
    // Passing another category's identifier makes a twin that must compare equal to it.
    constexpr explicit test_category(std::uint64_t id = 0, bool throwing = false) noexcept
        : error_category(id), throwing_(throwing)
    {}
    using error_category::message;
    char const* name() const noexcept override { return "test"; }
    std::string message(int ev) const override
    {
        if (throwing_)
            throw std::runtime_error("no text");
        return "test message " + std::to_string(ev);
    }
    bool failed(int ev) const noexcept override { return ev < 0; }

private:
    bool throwing_;
};

using kelvo_testing::strerror_text;

TEST(ErrorCategory, EqualityByIdentifier)
{
    test_category const a(0), b(0);
    test_category const system_twin(detail::system_category_id);
    test_category const other_twin(detail::system_category_id);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == b);  // identifier 0: only the same object
    EXPECT_TRUE(system_twin == system_category());
    EXPECT_TRUE(system_category() == system_twin);
    EXPECT_TRUE(system_twin == other_twin);
    EXPECT_FALSE(a == system_category());
    EXPECT_FALSE(system_category() == a);
    EXPECT_FALSE(system_category() == generic_category());
    EXPECT_NE(a < b, b < a);  // distinct objects are ordered one way
    // Neither sorts before the other when identifiers match. The order has to agree with ==, or an
    // ordered set could keep two equal codes.
    EXPECT_FALSE(system_twin < system_category());
    EXPECT_FALSE(system_category() < system_twin);
}

TEST(ErrorCategory, NamesAndIdentifiers)
{
    EXPECT_STREQ(generic_category().name(), "generic");
    EXPECT_STREQ(system_category().name(), "system");
    EXPECT_STREQ(detail::interop_category().name(), "std:unknown");
    // Binaries that each contain their own category objects recognise one another's by these
    // numbers, so changing one would make equal categories from separate builds compare different.
    EXPECT_EQ(generic_category().id(), 0xB2AB117A257EDFD0u);
    EXPECT_EQ(system_category().id(), 0xB2AB117A257EDFD1u);
    EXPECT_EQ(detail::interop_category().id(), 0xB2AB117A257EDFD2u);
    EXPECT_EQ(&system_category(), &detail::system_cat_holder<void>::instance);
}

TEST(ErrorCondition, Equality)
{
    test_category const cat;
    test_category const other;
    test_category const generic_twin(detail::generic_category_id);
    // A default condition stands for value 0 in the generic category, so it matches 0:generic and
    // 0 in the twin, but not 0:system: equal values alone are not enough.
    struct {
        error_condition x, y;
        bool equal;
    } const cases[] = {
        {error_condition(5, generic_category()), error_condition(), false},  // values differ
        {error_condition(0, generic_category()), error_condition(), true},
        {error_condition(), error_condition(0, generic_category()), true},
        {error_condition(), error_condition(0, generic_twin), true},
        {error_condition(), error_condition(0, system_category()), false},
        {error_condition(0, system_category()), error_condition(), false},
        {error_condition(3, cat), error_condition(3, cat), true},
        {error_condition(3, cat), error_condition(3, other), false},
        {error_condition(3, generic_category()), error_condition(3, generic_twin), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x.category().name() << ":" << c.x.value() << " vs "
                                        << c.y.category().name() << ":" << c.y.value());
        EXPECT_EQ(c.x == c.y, c.equal);
        EXPECT_EQ(c.x != c.y, !c.equal);
    }
}

TEST(SystemCategory, MapsEveryValueToTheGenericCondition)
{
    for (int v : {0, 1, EIO, -7, 100000}) {
        SCOPED_TRACE(v);
        error_condition const cond = system_category().default_error_condition(v);
        EXPECT_EQ(cond, error_condition(v, generic_category()));
        EXPECT_EQ(&cond.category(), &generic_category());
        EXPECT_TRUE(system_category().equivalent(v, error_condition(v, generic_category())));
        // The default condition is 0:generic, which v maps to just when v is 0; for EIO both sides
        // of this comparison are false.
        EXPECT_TRUE(system_category().equivalent(v, error_condition()) == (v == 0));
        // The code is first mapped to v in the generic category, and that differs from v in the
        // system category, even for 0.
        EXPECT_FALSE(system_category().equivalent(v, error_condition(v, system_category())));
    }
    // The base mapping keeps the category.
    test_category const cat;
    EXPECT_EQ(cat.default_error_condition(4), error_condition(4, cat));
    EXPECT_TRUE(cat.equivalent(4, error_condition(4, cat)));
    EXPECT_FALSE(cat.equivalent(4, error_condition(4, generic_category())));
}

TEST(ErrorCategory, EquivalentCodeByState)
{
    test_category const cat;
    test_category const other;
    test_category const system_twin(detail::system_category_id);
    error_code const cleared;
    EXPECT_TRUE(system_category().equivalent(cleared, 0));
    EXPECT_TRUE(system_twin.equivalent(cleared, 0));
    EXPECT_FALSE(system_category().equivalent(cleared, 1));
    // Value 0 alone does not match: the cleared code reports the system category, and neither
    // generic nor cat equals that.
    EXPECT_FALSE(generic_category().equivalent(cleared, 0));
    EXPECT_FALSE(cat.equivalent(cleared, 0));

    error_code const stored(5, cat);
    EXPECT_TRUE(cat.equivalent(stored, 5));
    EXPECT_FALSE(cat.equivalent(stored, 4));
    EXPECT_FALSE(other.equivalent(stored, 5));

    error_code const from_system(EIO, system_category());
    EXPECT_TRUE(system_twin.equivalent(from_system, EIO));

    // A held standard code reports the interop category and a value derived from its own, so the
    // derived value matches here and the original number does not. HoldsAForeignStandardCode shows
    // the derivation.
    error_code const held(std::make_error_code(std::future_errc::no_state));
    EXPECT_TRUE(detail::interop_category().equivalent(held, held.value()));
    EXPECT_FALSE(detail::interop_category().equivalent(held, static_cast<int>(std::future_errc::no_state)));
    EXPECT_FALSE(system_category().equivalent(held, held.value()));
}

TEST(ErrorCategory, BufferMessage)
{
    test_category const cat;
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    // Length 0 leaves no room even for the terminator, so the buffer comes back unwritten and may
    // be unterminated; do not read it as a string.
    EXPECT_EQ(cat.message(3, buffer, 0), buffer);
    EXPECT_EQ(buffer[0], 'x');  // untouched
    EXPECT_EQ(cat.message(3, buffer, 1), buffer);
    EXPECT_STREQ(buffer, "");
    // Six bytes hold five characters and the terminator: "test message 3" is cut to "test ".
    EXPECT_EQ(cat.message(3, buffer, 6), buffer);
    EXPECT_STREQ(buffer, "test ");  // truncated, terminated
    EXPECT_STREQ(cat.message(3, buffer, sizeof buffer), "test message 3");

    test_category const throwing(0, true);
    EXPECT_THROW(throwing.message(7), std::runtime_error);
    // The buffer form is the one to call where nothing may throw: it catches what message(int)
    // throws and writes a text with the value in it.
    EXPECT_EQ(throwing.message(7, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "No message text available for error 7");

    // The generic and system forms return what strerror_r returns.
    char expect[64];
    // This strerror_r returns a char pointer, which need not be the buffer passed in, so the texts
    // are compared and not the addresses.
    EXPECT_STREQ(system_category().message(EIO, buffer, sizeof buffer), strerror_r(EIO, expect, sizeof expect));
    EXPECT_STREQ(generic_category().message(12345, buffer, sizeof buffer), strerror_r(12345, expect, sizeof expect));
    EXPECT_EQ(generic_category().message(EIO), strerror_text(EIO));
    EXPECT_EQ(system_category().message(-5), strerror_text(-5));
}

TEST(InteropCategory, Messages)
{
    auto const& cat = detail::interop_category();
    EXPECT_EQ(cat.message(42), "Unknown interop error 42");
    EXPECT_EQ(cat.message(-1), "Unknown interop error -1");
    char buffer[8];
    EXPECT_STREQ(cat.message(42, buffer, sizeof buffer), "Unknown");
}

TEST(ErrorCode, StateWords)
{
    test_category const cat;
    static constexpr source_location here("file.cpp", 10);
    // The address itself is the state, with the failure bit added on top. That bit must be clear
    // in the address, or a successful code with a location would read as failed.
    std::uintptr_t const at = reinterpret_cast<std::uintptr_t>(&here);
    std::uintptr_t const own = detail::code_state_own;
    std::uintptr_t const failed = detail::code_failed_bit;
    // Each row gives the exact state word. The category decides whether the value failed: 5 in cat
    // gives own alone and -5 gives own with the failure bit. A null location falls back to own, as
    // if none had been passed.
    struct {
        char const* label;
        error_code code;
        std::uintptr_t state;
        int value;
        error_category const* category;
    } const cases[] = {
        {"default", error_code(), detail::code_state_empty, 0, &system_category()},
        {"system 0", error_code(0, system_category()), own, 0, &system_category()},
        {"system EIO", error_code(EIO, system_category()), own | failed, EIO, &system_category()},
        {"generic -1", error_code(-1, generic_category()), own | failed, -1, &generic_category()},
        {"own 5, failed() false", error_code(5, cat), own, 5, &cat},
        {"own -5, failed() true", error_code(-5, cat), own | failed, -5, &cat},
        {"location, not failed", error_code(0, system_category(), &here), at, 0, &system_category()},
        {"location, failed", error_code(EIO, system_category(), &here), at | failed, EIO, &system_category()},
        {"null location", error_code(EIO, system_category(), nullptr), own | failed, EIO, &system_category()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.code.state(), c.state);
        EXPECT_EQ(c.code.failed(), (c.state & failed) != 0);
        EXPECT_EQ(bool(c.code), c.code.failed());
        EXPECT_EQ(c.code.value(), c.value);
        EXPECT_EQ(&c.code.category(), c.category);
        // Addresses of records lie at or above code_state_location and the markers below it, so a
        // single comparison tells them apart.
        EXPECT_EQ(c.code.has_location(), c.state >= detail::code_state_location);
    }

    error_code code(EIO, system_category(), &here);
    EXPECT_STREQ(code.location().file, "file.cpp");
    code.clear();
    EXPECT_EQ(code.state(), detail::code_state_empty);
    EXPECT_EQ(code.location().line, 0u);
}

TEST(ErrorCode, HoldsAForeignStandardCode)
{
    std::error_code const std_code = std::make_error_code(std::future_errc::no_state);
    error_code const code(std_code);
    EXPECT_EQ(code.state(), detail::code_state_standard);
    EXPECT_EQ(&code.category(), &detail::interop_category());
    // The reported value folds in the standard category's address, so equal numbers from different
    // categories tend to differ. The remainder is at most 2097142, and 1000 times that is
    // 2097142000, which still fits a positive int.
    std::uint32_t const a = reinterpret_cast<std::uintptr_t>(&std_code.category()) % 2097143;
    // With a remainder of 2 and an original value of 3 the result is 2003. The sum is done
    // unsigned, so a large original value wraps instead of overflowing a signed int.
    EXPECT_EQ(code.value(), static_cast<int>(static_cast<std::uint32_t>(std_code.value()) + 1000u * a));
    EXPECT_TRUE(code.failed());
    EXPECT_EQ(code.message(), std_code.message());
    EXPECT_EQ(static_cast<std::error_code>(code), std_code);
    // Failure follows the original value: 0 is success here even though the derived value can be
    // nonzero.
    EXPECT_FALSE(error_code(std::error_code(0, std_code.category())).failed());
}

TEST(ErrorCode, What)
{
    test_category const cat;
    static constexpr source_location no_line("ignored.cpp", 0, "ignored");
    static constexpr source_location line_only("a.cpp", 42);
    static constexpr source_location full("b.cpp", 42, "f", 12);
    std::string const eio = strerror_text(EIO);
    // The bracket holds category:value and then the location. In the last row it shows the
    // original standard category after "std:" and its original number, not the interop category
    // with the derived value.
    struct {
        char const* label;
        error_code code;
        std::string want;
    } const cases[] = {
        {"default", error_code(), strerror_text(0) + " [system:0]"},
        {"system", error_code(EIO, system_category()), eio + " [system:" + std::to_string(EIO) + "]"},
        {"negative", error_code(-3, cat), "test message -3 [test:-3]"},
        {"line 0", error_code(EIO, system_category(), &no_line),
         eio + " [system:" + std::to_string(EIO) + " at (unknown source location)]"},
        {"line only", error_code(EIO, system_category(), &line_only),
         eio + " [system:" + std::to_string(EIO) + " at a.cpp:42]"},
        {"column and function", error_code(1, cat, &full), "test message 1 [test:1 at b.cpp:42:12 in function 'f']"},
        {"standard code", error_code(std::make_error_code(std::future_errc::no_state)),
         std::make_error_code(std::future_errc::no_state).message() +
             " [std:future:" + std::to_string(static_cast<int>(std::future_errc::no_state)) + "]"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.code.what(), c.want);
    }

    error_code const here(EIO, system_category(), KELVO_SYSTEM_CURRENT_LOCATION);
    // Searched for in part, because __FILE__ may carry a path and the line number moves with
    // edits.
    EXPECT_NE(here.what().find("error_code_test.cpp:"), std::string::npos) << here.what();
    EXPECT_NE(here.what().find(" in function 'TestBody'"), std::string::npos) << here.what();
}

TEST(ErrorCode, ComparisonsHashAndStream)
{
    test_category const cat;
    test_category const other;
    EXPECT_EQ(error_code(), error_code(0, system_category()));
    EXPECT_NE(error_code(), error_code(0, generic_category()));
    EXPECT_EQ(error_code(5, cat), error_code(5, cat));
    EXPECT_NE(error_code(5, cat), error_code(5, other));
    EXPECT_NE(error_code(5, cat), error_code(6, cat));

    // A code matches the conditions its category maps it to.
    EXPECT_TRUE(error_code(EIO, system_category()) == error_condition(EIO, generic_category()));
    EXPECT_TRUE(error_condition(EIO, generic_category()) == error_code(EIO, generic_category()));
    EXPECT_TRUE(error_code(EIO, system_category()) == error_condition(std::errc::io_error));
    EXPECT_TRUE(error_code(EIO, system_category()) != error_condition(std::errc::timed_out));
    // The system category maps 0 to 0:generic, which is not this condition. The match comes from
    // the other direction, where the condition's category is asked whether the code equals its
    // value 0.
    EXPECT_TRUE(error_code() == error_condition(0, system_category()));

    // Equal codes must hash alike: 0:system is found through the default code although their state
    // words differ.
    std::unordered_set<error_code> const set{error_code(), error_code(EIO, system_category()), error_code(5, cat)};
    EXPECT_EQ(set.count(error_code(0, system_category())), 1u);
    EXPECT_EQ(set.count(error_code(5, cat)), 1u);
    EXPECT_EQ(set.count(error_code(EIO, generic_category())), 0u);
    std::set<error_code> const ordered{error_code(2, system_category()), error_code(1, system_category()),
                                       error_code(1, system_category())};
    EXPECT_EQ(ordered.size(), 2u);

    std::ostringstream out;
    out << error_code(-3, cat) << " " << error_code() << " " << error_condition(EIO, generic_category());
    EXPECT_EQ(out.str(), "test:-3 system:0 generic:" + std::to_string(EIO));
}

TEST(ErrorCode, StandardLibraryRoundTrip)
{
    test_category const cat;
    struct {
        char const* label;
        error_code code;
        std::error_category const* std_category;  // null: the adapter
    } const cases[] = {
        {"system", error_code(EIO, system_category()), &std::system_category()},
        {"generic", error_code(EIO, generic_category()), &std::generic_category()},
        {"own", error_code(-2, cat), nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code const s = c.code;
        EXPECT_EQ(s.value(), c.code.value());
        // An adapter's address is not known in advance, so the last row is checked by value, name,
        // message and round trip instead.
        if (c.std_category) {
            EXPECT_EQ(&s.category(), c.std_category);
        }
        EXPECT_STREQ(s.category().name(), c.code.category().name());
        EXPECT_EQ(s.message(), c.code.message());
        // The way back has to recognise all three standard categories, the adapter included.
        // Otherwise the code would come back in the standard state under the interop category, and
        // the state check would fail.
        error_code const back(s);
        EXPECT_EQ(back, c.code);
        EXPECT_EQ(back.state(), c.code.state());
    }

    // Standard comparisons go through our equivalence rules.
    std::error_code const eio = error_code(EIO, system_category());
    EXPECT_TRUE(eio == std::errc::io_error);
    // The next two comparisons go through cat's adapter, which must pass the equivalence question
    // on to cat.
    std::error_code const own = error_code(4, cat);
    EXPECT_TRUE(own == std::error_condition(error_condition(4, cat)));
    // On Linux interrupted is also number 4, so the category must decide.
    EXPECT_FALSE(own == std::errc::interrupted);
    EXPECT_EQ(static_cast<std::error_condition>(error_condition(EIO, generic_category())), std::errc::io_error);
    EXPECT_EQ(error_condition(std::errc::io_error), error_condition(EIO, generic_category()));
}

TEST(ErrorCategory, AdapterIsBuiltOnceAcrossThreads)
{
    // Static so that the threads' lambda can name it without a capture and no thread can outlive
    // it.
    static test_category const fresh;  // adapter not built yet
    // Sized before any thread starts: each thread writes a slot of its own and the vector never
    // reallocates, so the slots need no lock.
    std::vector<std::error_category const*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &static_cast<std::error_category const&>(fresh); });
    for (auto& t : threads)
        t.join();
    // Standard categories compare by address, so a second adapter would make equal codes unequal
    // once converted.
    for (auto const* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_STREQ(seen[0]->name(), "test");
    EXPECT_EQ(seen[0]->message(9), "test message 9");
}

TEST(ThrowingCode, IsTheReferenceAtAddressEight)
{
    // Nothing lives at address 8. The reference is a marker recognised by its address, so take its
    // address but never read or assign through it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&kelvo::throwing_code()), 8u);
    error_code real;
    EXPECT_FALSE(detail::is_throwing_code(real));
    EXPECT_TRUE(detail::is_throwing_code(kelvo::throwing_code()));
}

}  // namespace
