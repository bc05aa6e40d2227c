#include <gtest/gtest.h>

#include "Platform/ML/MLMultiArray.h"

using namespace ML;

TEST(MLMultiArrayTest, CopiesShareStorageAsTheModelsExpect) {
    MLMultiArray cache({1, 4, 1, 2}, MLMultiArrayDataType::float16, Float16(0));
    MLMultiArray view = cache;
    view.data<Float16>()[3] = Float16(2.5f);
    EXPECT_EQ(cache.toFloatArray()[3], 2.5f);
    EXPECT_EQ(elementSize(cache.dataType()), 2u);
    EXPECT_EQ(elementSize(MLMultiArrayDataType::int32), 4u);
}
