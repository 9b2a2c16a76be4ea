// The exceptions being handled, and the count of those in flight, belong to
// each stack: a generator body and its caller each see only their own,
// whichever side is inside a handler when they switch.
#include <kelvo/coroutine/generator.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelvo::coroutines::generator;

// The message of the exception being handled here, or "none".
std::string handled_here()
{
    std::exception_ptr const current = std::current_exception();
    if (!current)
        return "none";
    try {
        std::rethrow_exception(current);
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return "not a std::exception";
    }
}

// A body that yields inside a handler of its own, checks what it handles
// after each resumption, rethrows it with throw; and leaves the handler.
generator<int> body_with_a_handler(std::vector<std::string>& seen)
{
    return generator<int>([&seen](generator<int>::yield_type& yield) {
        seen.push_back("start: " + handled_here());
        try {
            throw std::runtime_error("body's");
        } catch (std::runtime_error const&) {
            yield(1);
            seen.push_back("in handler: " + handled_here());
            try {
                throw;
            } catch (std::exception const& e) {
                seen.push_back(std::string("rethrown: ") + e.what());
            }
            yield(2);
        }
        seen.push_back("after handler: " + handled_here());
        yield(3);
    });
}

std::vector<std::string> const body_sees = {
    "start: none",
    "in handler: body's",
    "rethrown: body's",
    "after handler: none",
};

TEST(GeneratorExceptions, BodyAndCallerInsideHandlersKeepTheirOwn)
{
    std::vector<std::string> seen;
    generator<int> g = [&] {
        try {
            throw std::logic_error("caller's first");
        } catch (std::logic_error const&) {
            return body_with_a_handler(seen);
        }
    }();
    ASSERT_EQ(g.get(), 1);
    try {
        throw std::logic_error("caller's");
    } catch (std::logic_error const& e) {
        g();  // the body rethrows its own and stays in its handler
        EXPECT_EQ(handled_here(), "caller's");
        g();  // the body leaves its handler: that must not end ours
        EXPECT_EQ(g.get(), 3);
        EXPECT_STREQ(e.what(), "caller's");
        EXPECT_EQ(handled_here(), "caller's");
    }
    EXPECT_EQ(handled_here(), "none");
    EXPECT_EQ(seen, body_sees);
}

TEST(GeneratorExceptions, BodyResumedOnAnotherThreadKeepsItsHandler)
{
    std::vector<std::string> seen;
    generator<int> g = body_with_a_handler(seen);
    std::thread([&] {
        try {
            throw std::logic_error("other thread's");
        } catch (std::logic_error const&) {
            g();
            g();
            EXPECT_EQ(handled_here(), "other thread's");
        }
    }).join();
    EXPECT_EQ(g.get(), 3);
    EXPECT_EQ(seen, body_sees);
}

// A destructor that resumes the generator while the caller unwinds.
struct resume_on_destruction {
    generator<int>& g;
    int& caller_in_flight;
    ~resume_on_destruction()
    {
        g();
        caller_in_flight = std::uncaught_exceptions();
    }
};

TEST(GeneratorExceptions, ExceptionsInFlightAreCountedPerStack)
{
    int body_in_flight = -1, caller_in_flight = -1;
    generator<int> g([&](generator<int>::yield_type& yield) {
        yield(0);
        body_in_flight = std::uncaught_exceptions();
        yield(1);
    });
    try {
        resume_on_destruction const r{g, caller_in_flight};
        throw std::runtime_error("unwinding");
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(body_in_flight, 0) << "the body saw the caller's exception in flight";
    EXPECT_EQ(caller_in_flight, 1) << "the caller lost its exception in flight";
    EXPECT_EQ(std::uncaught_exceptions(), 0);
}

TEST(GeneratorExceptions, DestroyingABodyInsideItsHandlerEndsOnlyThatHandler)
{
    std::vector<std::string> seen;
    try {
        throw std::logic_error("caller's");
    } catch (std::logic_error const& e) {
        {
            generator<int> g = body_with_a_handler(seen);
            g();  // suspended inside the body's handler; unwound below
        }
        EXPECT_STREQ(e.what(), "caller's");
        EXPECT_EQ(handled_here(), "caller's");
    }
    EXPECT_EQ(handled_here(), "none");
}

}  // namespace
