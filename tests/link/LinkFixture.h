#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>

#include "link/Link.h"
#include "platform/DebugOut.h"
#include "sim/MemoryPort.h"

// A link on a memory port and a virtual clock, open on COM1 at 38400.
class LinkTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ctx.port = &port;
        ctx.clock = &clock;
        ctx.stop = &stop;
        ASSERT_TRUE(port.Open(1, 2));
        Fresh();
    }

    // A new open: nothing queued, the script starts now, an empty debug log.
    void Fresh()
    {
        port.Open(1, 2);
        cursorMs = clock.NowMs();
        pendingGap = false;
        DebugOut::Clear();
    }

    // Schedules the modem's bytes. Each '~' stands for one empty read between the bytes
    // around it (a pause of more than one 500 ms read timeout); every other byte arrives
    // together with its neighbours.
    void Script(std::string_view s)
    {
        for (char c : s) {
            if (c == '~') {
                cursorMs += 500;
                pendingGap = true;
                continue;
            }
            if (pendingGap) cursorMs += 250; // inside the next read's window, past the last one
            pendingGap = false;
            port.Deliver(std::string_view(&c, 1), int(cursorMs - clock.NowMs()));
        }
    }

    VirtualClock clock;
    MemoryPort port{clock};
    std::atomic<int> stop{0};
    LinkContext ctx;

  private:
    int64_t cursorMs = 0;
    bool pendingGap = false;
};
