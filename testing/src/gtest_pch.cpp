// Nothing but the owner of the precompiled GoogleTest header that every test
// program reuses; main comes from GoogleTest.
#include <gtest/gtest.h>
