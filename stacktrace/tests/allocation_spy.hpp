// The size that last reached the runtime's exception allocation in this thread.
#pragma once

#include <cstddef>

std::size_t allocation_spy_last_request() noexcept;
