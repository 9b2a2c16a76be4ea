// random_device over regular files, FIFOs, a directory and the kernel device:
// exact failure texts and codes, short reads continued, the bulk fill, and no
// obvious bias in the bytes.
#include "random_test_support.hpp"

#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <csignal>

#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

using kelvo::random::random_device;
using random_test::failure_text;
using random_test::scratch_dir;

namespace {

using system_failure = kelvo::wrapexcept<kelvo::system::system_error>;

// Runs f, which must throw a random device failure with exactly this text and
// error value in the system category.
void expect_failure(std::function<void()> const& f, std::string const& what, int ev)
{
    try {
        errno = EXDEV;  // stale: a failure must report its own value, 0 at end of file
        f();
        ADD_FAILURE() << "nothing thrown, expected: " << what;
    } catch (system_failure const& e) {
        EXPECT_EQ(std::string(e.what()), what);
        EXPECT_EQ(e.code().value(), ev);
        EXPECT_EQ(e.code().failed(), ev != 0);
        EXPECT_TRUE(e.code().category() == kelvo::system::system_category());
    }
}

// Little-endian host: the first byte read is the lowest of the value.
std::uint32_t word(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3)
{
    return b0 | std::uint32_t(b1) << 8 | std::uint32_t(b2) << 16 | std::uint32_t(b3) << 24;
}

// Writes pieces into a FIFO, each once the one before has been read, so that
// the reader meets each piece as one short read however the threads are
// scheduled; then closes it.
class fifo_writer {
public:
    fifo_writer(std::string path, std::vector<std::vector<unsigned char>> pieces)
        : thread([path, pieces] {
              // A reader that leaves early must fail the test, not kill it.
              sigset_t pipe_signal;
              sigemptyset(&pipe_signal);
              sigaddset(&pipe_signal, SIGPIPE);
              pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
              int const fd = ::open(path.c_str(), O_WRONLY);  // waits for the reader
              if (fd < 0)
                  return;
              // Until the reader has taken every byte written, or has left.
              auto const wait_until_read = [fd] {
                  for (int bytes = 0; ::ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;) {
                      pollfd no_reader = {fd, 0, 0};
                      if (::poll(&no_reader, 1, 1) == 1 && (no_reader.revents & POLLERR))
                          return;
                  }
              };
              for (auto const& piece : pieces) {
                  if (::write(fd, piece.data(), piece.size()) != ssize_t(piece.size()))
                      break;
                  wait_until_read();
              }
              ::close(fd);
          })
    {}
    ~fifo_writer() { thread.join(); }

private:
    std::thread thread;
};

}  // namespace

TEST(RandomDevice, SatisfiesTheUniformRandomBitGeneratorRequirements)
{
    static_assert(std::is_same<random_device::result_type, std::uint32_t>::value, "32-bit results");
    static_assert(random_device::min() == 0 && random_device::max() == UINT32_MAX, "every pattern");
    static_assert(!random_device::has_fixed_range, "no fixed range");
    bool const* const exported = &random_device::has_fixed_range;
    EXPECT_FALSE(*exported);

    random_device device;
    std::uniform_int_distribution<int> die(1, 6);
    int seen[7] = {};
    for (int i = 0; i < 600; ++i) {
        int const face = die(device);
        ASSERT_GE(face, 1);
        ASSERT_LE(face, 6);
        ++seen[face];
    }
    for (int face = 1; face <= 6; ++face)
        EXPECT_GT(seen[face], 0) << face;
}

TEST(RandomDevice, EntropyIsAlwaysTen)
{
    scratch_dir const dir;
    random_device device;
    EXPECT_EQ(device.entropy(), 10.0);
    random_device const file(dir.write("plain", {1, 2, 3, 4}));
    EXPECT_EQ(file.entropy(), 10.0);
}

TEST(RandomDevice, SixByteFileGivesOneValueThenEndOfFile)
{
    scratch_dir const dir;
    std::string const path = dir.write("six", {1, 2, 3, 4, 5, 6});
    random_device device(path);
    EXPECT_EQ(device(), word(1, 2, 3, 4));
    // the remaining two bytes are read, then end of file: value 0, not failed
    expect_failure([&] { device(); }, failure_text("EOF while reading", path, "Success", 0), 0);
    expect_failure([&] { device(); }, failure_text("EOF while reading", path, "Success", 0), 0);
    // the descriptor stays open where it was: what is appended comes next
    dir.write("six", {7, 8, 9, 10}, true);
    EXPECT_EQ(device(), word(7, 8, 9, 10));
}

TEST(RandomDevice, MissingPathCannotBeOpened)
{
    scratch_dir const dir;
    std::string const path = dir.file("missing");
    expect_failure([&] { random_device device(path); },
                   failure_text("cannot open", path, "No such file or directory", ENOENT), ENOENT);
    EXPECT_EQ(ENOENT, 2);
}

TEST(RandomDevice, ReadErrorLeavesTheDeviceUsable)
{
    scratch_dir const dir;
    random_device device(dir.path());  // a directory opens but cannot be read
    for (int i = 0; i < 2; ++i)
        expect_failure([&] { device(); }, failure_text("error while reading", dir.path(), "Is a directory", EISDIR),
                       EISDIR);
}

TEST(RandomDevice, FailuresAreCatchableAsTheirBases)
{
    scratch_dir const dir;
    std::string const path = dir.file("missing");
    EXPECT_THROW(random_device{path}, kelvo::system::system_error);
    EXPECT_THROW(random_device{path}, std::runtime_error);
    EXPECT_THROW(random_device{path}, kelvo::exception);
}

TEST(RandomDevice, ShortReadsFromAFifoAreContinuedInOrder)
{
    scratch_dir const dir;
    std::string const path = dir.file("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fifo_writer const writer(path, {{0x11}, {0x22, 0x33}, {0x44}, {0x55, 0x66, 0x77}, {0x88, 0x99}});
    random_device device(path);
    EXPECT_EQ(device(), word(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(device(), word(0x55, 0x66, 0x77, 0x88));
    // one byte left when the writer closes
    expect_failure([&] { device(); }, failure_text("EOF while reading", path, "Success", 0), 0);
}

TEST(RandomDevice, BulkFillFromAFifoContinuesShortReads)
{
    scratch_dir const dir;
    std::string const path = dir.file("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fifo_writer const writer(path, {{1, 2, 3}, {4, 5}, {6, 7, 8, 9, 10, 11}, {12}});
    random_device device(path);
    std::uint32_t values[3] = {};
    device.generate(values, values + 3);
    EXPECT_EQ(values[0], word(1, 2, 3, 4));
    EXPECT_EQ(values[1], word(5, 6, 7, 8));
    EXPECT_EQ(values[2], word(9, 10, 11, 12));
}

TEST(RandomDevice, GenerateFillsAnyRangeInFileOrder)
{
    scratch_dir const dir;
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 4 * 150; ++i)
        bytes.push_back(static_cast<unsigned char>(i * 7 + 1));
    std::string const path = dir.write("words", bytes);
    auto const want = [&](std::size_t i) {
        return word(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]);
    };

    random_device device(path);
    std::uint32_t first[10];  // the direct form
    device.generate(first, first + 10);
    std::list<std::uint64_t> rest(140);  // chunked, across chunk boundaries
    device.generate(rest.begin(), rest.end());

    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(first[i], want(i)) << i;
    std::size_t i = 10;
    for (std::uint64_t v : rest) {
        EXPECT_EQ(v, want(i)) << i;
        ++i;
    }
    std::vector<std::uint32_t> none;
    device.generate(none.begin(), none.end());  // an empty range reads nothing
    expect_failure([&] { device(); }, failure_text("EOF while reading", path, "Success", 0), 0);
}

TEST(RandomDevice, GenerateThrowsAtEndOfFile)
{
    scratch_dir const dir;
    std::string const path = dir.write("short", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    random_device device(path);
    std::vector<std::uint32_t> values(3);
    expect_failure([&] { device.generate(values.begin(), values.end()); },
                   failure_text("EOF while reading", path, "Success", 0), 0);
}

TEST(RandomDevice, BytesShowNoObviousBias)
{
    // Chi-square over 256 byte values: 255 degrees of freedom have mean 255
    // and deviation 22.6; 400 is exceeded by chance about once in 10^8.
    auto chi_square = [](std::vector<std::uint32_t> const& values) {
        double counts[256] = {};
        for (std::uint32_t v : values)
            for (int b = 0; b < 4; ++b)
                ++counts[(v >> (8 * b)) & 0xff];
        double const expected = values.size() * 4 / 256.0;
        double sum = 0;
        for (double c : counts)
            sum += (c - expected) * (c - expected) / expected;
        return sum;
    };
    random_device device;
    std::vector<std::uint32_t> one_by_one(16384);
    for (auto& v : one_by_one)
        v = device();
    std::vector<std::uint32_t> bulk(16384);
    device.generate(bulk.data(), bulk.data() + bulk.size());
    EXPECT_LT(chi_square(one_by_one), 400.0);
    EXPECT_LT(chi_square(bulk), 400.0);
    EXPECT_NE(one_by_one, bulk);
}

TEST(RandomDevice, DestructorSurvivesAFailingClose)
{
    scratch_dir const dir;
    std::string const path = dir.write("plain", {1, 2, 3, 4});
    auto device = std::make_unique<random_device>(path);
    char canonical[PATH_MAX];
    ASSERT_NE(::realpath(path.c_str(), canonical), nullptr);
    // Find the device's descriptor and close it behind its back, so that its
    // own close fails with EBADF.
    int found = -1;
    for (int fd = 0; fd < 1024 && found < 0; ++fd) {
        char link[PATH_MAX];
        ssize_t const n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
        if (n > 0 && std::string(link, std::size_t(n)) == canonical)
            found = fd;
    }
    ASSERT_GE(found, 0);
    ASSERT_EQ(::close(found), 0);
    device.reset();  // a throwing destructor would end the program here
    EXPECT_EQ(::fcntl(found, F_GETFD), -1);
}
