#include <gtest/gtest.h>
#include "TembraCore/Version.h"
TEST(Smoke, Version) { EXPECT_EQ(TembraCore::version, "0.0.1"); }
