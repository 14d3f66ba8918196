// The status lines the window rewrites after the caster dialog, while the worker keeps losing
// and finding a streaming modem: the lines come from one consistent view of the modem.
#include "caster/CasterDialogs.h"
#include "session/SessionFixture.h"

#include <mutex>
#include <thread>
#include <utility>

namespace {

const char* kCasterFile = "<config>\r\n<current>\r\n<server>0</server>\r\n"
                          "<auth value=\"yes\">\r\n<user>u1</user>\r\n<password>p1</password>\r\n"
                          "</auth>\r\n<carrier value=\"no\"></carrier>\r\n"
                          "<AutoConnection></AutoConnection>\r\n"
                          "<mountpoint value=\"no\"></mountpoint>\r\n</current>\r\n<servers>\r\n"
                          "<sv num=0>\r\n<name>Home</name>\r\n<ip>caster.example.net</ip>\r\n"
                          "<port>2101</port>\r\n<user>u1</user>\r\n<Password>p1</Password>\r\n"
                          "<Telvarion>0</Telvarion>\r\n<vntrip>1</vntrip>\r\n</sv>\r\n"
                          "</servers>\r\n</config>\r\n";

TEST_F(SessionTest, CasterDialogRefreshReadsTheModemWithTheWorkerHeld)
{
    dir.Write("ntripcfg.txt", kCasterFile);
    modem.linkOn = true;
    modem.addr = "other.example.net:2101,MP1,u9,p9";
    // Whether the worker was held each time this thread rewrote the server line.
    const std::thread::id window = std::this_thread::get_id();
    std::mutex mu;
    std::vector<std::pair<std::string, bool>> heldWhileWriting;
    // The test's own marker is not the window's write; the worker may replace it before the
    // text is read here, so it is left out by the flag rather than by its text.
    bool writingMarker = false;
    backend.onChange = [&](Dialog& d, int id) {
        if (id != IDC_SER1 || std::this_thread::get_id() != window || !dlg || writingMarker)
            return;
        const bool held = S().m_Gate.Paused() && !S().m_Gate.StepRunning();
        std::lock_guard<std::mutex> lock(mu);
        heldWhileWriting.emplace_back(d.GetText(IDC_SER1), held);
    };
    Init();
    ConnectAndWait();
    int refreshed = 0;
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        {
            // Every few rounds the modem falls silent for a while: the worker resets the view,
            // emptying the texts the refresh reads, and finds the modem again.
            auto lock = modem.Lock();
            modem.silent = (i / 5) % 2 == 1;
        }
        backend.OnModal(163, [](Dialog& d) { d.Click(IDOK); });
        writingMarker = true;
        dlg->SetText(IDC_SER1, "-");
        writingMarker = false;
        dlg->Click(IDC_ICON_CASTER);
        // The worker writes its own lines there too ("Mode: ..." when it finds the modem again);
        // a server line must be the whole one, never one read from emptied texts.
        const std::string line = TextOf(IDC_SER1);
        if (line.rfind("Svr", 0) == 0) {
            ++refreshed;
            EXPECT_EQ(line, "Svr: other.example.net /MP1");
        }
    }
    EXPECT_GT(refreshed, 0) << "the refresh never ran against a connected modem";
    std::lock_guard<std::mutex> lock(mu);
    int refreshWrites = 0;
    for (const auto& [text, held] : heldWhileWriting) {
        // Only the refresh's lines: the test's "-" marker and the window's own start-up
        // changes come with the worker running or not yet there.
        if (text.rfind("Svr", 0) != 0) continue;
        ++refreshWrites;
        EXPECT_TRUE(held) << "the refresh wrote \"" << text << "\" with the worker running";
    }
    // The worker may rewrite the line between the marker and the read; the refresh must too.
    EXPECT_GT(refreshWrites, 0) << "the refresh never rewrote the line";
    EXPECT_EQ(backend.UnscriptedRuns(), 0);
}

} // namespace
