// The coroutine error category: its name and messages, the base behaviour it
// keeps, and the codes built from coroutine_errc.
#include <kelvo/coroutine/exceptions.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using kelvo::coroutines::coroutine_category;
using kelvo::coroutines::coroutine_errc;
using kelvo::system::error_code;
using kelvo::system::error_condition;

// Both texts are spelled out here instead of being taken from the category, so a change of wording
// in message() shows up as a failure.
std::string const no_valid_result = "Operation not permitted because coroutine has no valid result.";
std::string const unspecified = "unspecified coroutine_errc value\n";

TEST(CoroutineCategory, NameAndMessages)
{
    EXPECT_STREQ(coroutine_category().name(), "coroutine");
    EXPECT_EQ(no_valid_result.size(), 62u);
    EXPECT_EQ(coroutine_category().message(1), no_valid_result);
    // The trailing newline is part of the text: 32 characters before it plus '\n' give 33.
    EXPECT_EQ(unspecified.size(), 33u);
    // message(int) has a text of its own for the value 1 alone, so 0, the neighbour 2, a negative
    // and a large value must reach the fallback.
    for (int ev : {0, 2, -1, 1000}) {
        SCOPED_TRACE(ev);
        std::string const text = coroutine_category().message(ev);
        EXPECT_EQ(text, unspecified);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST(CoroutineCategory, BufferMessageKeepsTheBaseBehaviour)
{
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(coroutine_category().message(1, buffer, 0), buffer);
    EXPECT_EQ(buffer[0], 'x') << "a zero-length buffer is not written";
    // The size counts the terminator: 1 leaves room for nothing else, and 10 leaves nine
    // characters, which is exactly "Operation".
    EXPECT_STREQ(coroutine_category().message(1, buffer, 1), "");
    EXPECT_STREQ(coroutine_category().message(1, buffer, 10), "Operation");
    // 62 characters and a terminator fit in 80 bytes, so nothing is cut. The std::string operand
    // makes this a comparison of text, not of addresses.
    EXPECT_EQ(coroutine_category().message(1, buffer, sizeof buffer), no_valid_result);
    EXPECT_EQ(coroutine_category().message(7, buffer, sizeof buffer), unspecified);
}

TEST(CoroutineCategory, FailedAndConditions)
{
    auto const& cat = coroutine_category();
    EXPECT_FALSE(cat.failed(0));
    EXPECT_TRUE(cat.failed(1));
    EXPECT_TRUE(cat.failed(-3));

    error_condition const c = cat.default_error_condition(1);
    EXPECT_EQ(c.value(), 1);
    EXPECT_EQ(&c.category(), &cat);
    EXPECT_TRUE(cat.equivalent(1, error_condition(1, cat)));
    // Equal values are not enough: 1 in the generic category is a different condition from 1 in
    // this one.
    EXPECT_FALSE(cat.equivalent(1, error_condition(1, kelvo::system::generic_category())));
    EXPECT_TRUE(cat.equivalent(error_code(1, cat), 1));
    EXPECT_FALSE(cat.equivalent(error_code(1, kelvo::system::generic_category()), 1));
    EXPECT_FALSE(cat.equivalent(error_code(), 0)) << "only the system category matches a cleared code";
}

TEST(CoroutineCategory, OneObjectWithAnIdentifierOfItsOwn)
{
    auto const& first = coroutine_category();
    EXPECT_EQ(&first, &coroutine_category());
    EXPECT_EQ(first.id(), kelvo::coroutines::detail::coroutine_category_id);
    EXPECT_TRUE(first == coroutine_category());
    EXPECT_FALSE(first == kelvo::system::generic_category());
    EXPECT_FALSE(kelvo::system::system_category() == first);
}

TEST(CoroutineCategory, CodesFromCoroutineErrc)
{
    error_code const ec = coroutine_errc::no_valid_result;
    EXPECT_EQ(ec.value(), 1);
    EXPECT_EQ(&ec.category(), &coroutine_category());
    EXPECT_TRUE(ec.failed());
    EXPECT_EQ(ec.message(), no_valid_result);
    EXPECT_EQ(ec.what(), no_valid_result + " [coroutine:1]");
    // Zero means success in this category too, although message(0) gives the unspecified text.
    EXPECT_FALSE(error_code(0, coroutine_category()).failed());
}

}  // namespace
