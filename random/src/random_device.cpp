// random_device over a device file: one open() for the object's life, one
// read() per value when the device delivers all of it, no buffering.
#include "kelvo/random/random_device.hpp"

#include <kelvo/system/detail/emit_all.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::random)

bool const random_device::has_fixed_range;

class random_device::impl {
public:
    explicit impl(std::string const& token) : path(token), descriptor(::open(path.c_str(), O_RDONLY))
    {
        if (descriptor < 0)
            error("cannot open");
    }

    ~impl()
    {
        // A failing close has nowhere to go: the object is gone either way.
        ::close(descriptor);
    }

    impl(impl const&) = delete;
    impl& operator=(impl const&) = delete;

    // Reads exactly size bytes, continuing short reads; an interrupted read is
    // a failure like any other, not retried.
    void read_all(void* buffer, std::size_t size)
    {
        char* const bytes = static_cast<char*>(buffer);
        std::size_t offset = 0;
        while (offset < size) {
            ssize_t const got = ::read(descriptor, bytes + offset, size - offset);
            if (got < 0)
                error("error while reading");
            if (got == 0) {
                errno = 0;
                error("EOF while reading");
            }
            offset += std::size_t(got);
        }
    }

    [[noreturn]] void error(char const* msg);

    std::string path;
    int descriptor;
};

void random_device::impl::error(char const* msg)
{
    int const ev = errno;  // before anything else can change it
    std::string prefix("kelvo::random_device: ");
    prefix += msg;
    prefix += " random-number pseudo-device ";
    prefix += path;
    kelvo::throw_exception(kelvo::system::system_error(ev, kelvo::system::system_category(), prefix));
}

random_device::random_device() : pimpl(new impl("/dev/urandom")) {}

random_device::random_device(std::string const& token) : pimpl(new impl(token)) {}

random_device::~random_device()
{
    delete pimpl;
}

random_device::result_type random_device::operator()()
{
    result_type value;
    pimpl->read_all(&value, sizeof value);
    return value;
}

double random_device::entropy() const noexcept
{
    return 10.0;
}

void random_device::fill(result_type* out, std::size_t count)
{
    pimpl->read_all(out, count * sizeof *out);
}

KELVO_STRING_NAMESPACE_END
