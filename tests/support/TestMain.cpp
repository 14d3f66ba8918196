/*
 * Starts Google Test and runs every test linked into this binary.
 */
#include <gtest/gtest.h>

#include "ui/Backend.h"
#include "ui/headless/HeadlessBackend.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
