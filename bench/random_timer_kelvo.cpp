// The string-free side of the random and timer benchmark, built once per
// string interface of the libraries: one out-of-line call per operation.
#include "random_timer_kelvo.hpp"

#include <kelvo/random/random_device.hpp>
#include <kelvo/timer/timer.hpp>

namespace random_timer_kelvo {

using kelvo_device = kelvo::random::random_device;
using kelvo_timer = kelvo::timer::cpu_timer;

device::device() : impl(new kelvo_device) {}
device::~device()
{
    delete static_cast<kelvo_device*>(impl);
}
std::uint32_t device::draw()
{
    return (*static_cast<kelvo_device*>(impl))();
}
void device::fill(std::uint32_t* out, std::size_t count)
{
    static_cast<kelvo_device*>(impl)->generate(out, out + count);
}

timer::timer() : impl(new kelvo_timer) {}
timer::~timer()
{
    delete static_cast<kelvo_timer*>(impl);
}

times timer::elapsed() const
{
    kelvo::timer::cpu_times const t = static_cast<kelvo_timer const*>(impl)->elapsed();
    return {t.wall, t.user, t.system};
}

std::size_t format(times const& t, char* out, std::size_t size)
{
    return kelvo::timer::format(kelvo::timer::cpu_times{t.wall, t.user, t.system}).copy(out, size);
}

}  // namespace random_timer_kelvo
