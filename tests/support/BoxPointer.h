#pragma once
#include <gtest/gtest.h>

#include "ui/headless/HeadlessBackend.h"

// A box that came while a wait cursor was up still shows the normal pointer.
inline testing::AssertionResult NormalPointerOverWait(const HeadlessBackend::Box& box)
{
    if (box.waitDepth < 1)
        return testing::AssertionFailure() << "\"" << box.text << "\" came with no wait cursor up";
    if (box.waitCursorShown)
        return testing::AssertionFailure() << "\"" << box.text << "\" shows the wait cursor";
    return testing::AssertionSuccess();
}
