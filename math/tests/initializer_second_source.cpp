// The second source that instantiates the counting initialiser: its work
// must still run only once.
#include "initializer_shared.hpp"

void use_initializer_from_second_source()
{
    counting_initializer<int>::force_instantiate();
}
