#include "session/SessionFixture.h"

namespace {

struct UnplugRow {
    const char* legend;
    std::function<void(FakeModem&)> setUp;    // modem before Connect
    std::function<bool(FakeModem&)> pullWhen; // unplug once this holds
};

const UnplugRow kUnplugRows[] = {
    {"while polling", [](FakeModem&) {}, [](FakeModem& m) { return m.Count("#SIGNALONCE") >= 2; }},
    {"during the scan", [](FakeModem& m) { m.baud = 4; },
     [](FakeModem& m) {
         for (const auto& l : m.Lines())
             if (l.baud == 1) return true;
         return false;
     }},
    {"during a query", [](FakeModem& m) { m.overrides["#GETCFG?"] = ""; },
     [](FakeModem& m) { return m.Count("#GETCFG?") >= 2; }},
};

using UnplugTest = SessionRowTest<UnplugRow>;
TELV_ROWS(UnplugTest, kUnplugRows);

// The adapter pulled out: the worker cannot reopen the port during its scan, says so once,
// rebuilds the list and ends the session itself.
TEST_P(UnplugTest, EndsTheSessionWithTheOpenError)
{
    const UnplugRow& c = GetParam();
    c.setUp(modem);
    Init("2");
    dlg->Click(IDC_CONNECT);
    ASSERT_TRUE(Eventually([&] { return c.pullWhen(modem); }));
    port.Unplug();
    ASSERT_TRUE(Eventually([&] { return S().m_WorkerExited == 1 && Visible(IDC_CONNECT); }));
    EXPECT_EQ(backend.BoxTexts(), std::vector<std::string>{"Error opening Com Port"});
    EXPECT_EQ(backend.Boxes()[0].caption, "");
    EXPECT_TRUE(DebugOut::Contains("Counter=20\r\n")) << "the worker cannot confirm to itself";
    EXPECT_TRUE(DebugOut::Contains("Sortim Thread Principal\r\n"));
    EXPECT_EQ(dlg->GetCount(IDC_COM_LIST), 0) << "the list is built again, now empty";
    EXPECT_FALSE(Visible(IDC_DISCONNECT));
    EXPECT_TRUE(dlg->IsEnabled(IDC_COM_LIST));
    EXPECT_FALSE(Visible(IDC_CONFIG_GROUP));
    EXPECT_EQ(backend.WaitCursorDepth(), 0);

    // Plugged in again, Connect finds no selection, lists the port and then connects.
    port.Replug();
    dlg->Click(IDC_CONNECT);
    EXPECT_EQ(backend.BoxTexts().back(), "ComPorts not Available");
    ASSERT_EQ(dlg->GetCount(IDC_COM_LIST), 1);
    {
        auto lock = modem.Lock();
        modem.overrides.clear();
        modem.baud = 2;
    }
    ConnectAndWait();
}

// The port fails while the window thread is already disconnecting: the worker's box must not
// hold the join (a real backend can only show it on the thread that is joining).
TEST_F(SessionTest, DisconnectWhileTheWorkerWaitsForItsBox)
{
    std::atomic<bool> asked{false};
    backend.SetBoxHandler([&](const HeadlessBackend::Box&) {
        asked = true;
        // Like a box queued for the window thread: answered only once joins dismiss it.
        const bool dismissed = Eventually([&] { return backend.Dismissing() > 0; }, 5000);
        EXPECT_TRUE(dismissed) << "the join never dismissed the worker's box";
        return int(IDOK);
    });
    modem.baud = 4;
    Init("2");
    dlg->Click(IDC_CONNECT);
    ASSERT_TRUE(Eventually([&] { return modem.Count("DEVICE?") >= 2; }));
    port.Unplug();
    ASSERT_TRUE(Eventually([&] { return asked.load(); }));
    dlg->Click(IDC_DISCONNECT);
    EXPECT_FALSE(S().m_pWorkerThread.joinable());
    EXPECT_EQ(S().m_WorkerExited.load(), 1);
    EXPECT_EQ(backend.Dismissing(), 0) << "dismissal is switched off again";
    EXPECT_TRUE(Visible(IDC_CONNECT));
    EXPECT_FALSE(Visible(IDC_DISCONNECT));
}

struct ReplyRow {
    const char* legend;
    const char* line;  // the query whose reply is bent
    std::string reply; // what the modem sends instead
    bool connects;     // the worker still reaches polling with it
    // Once polling: the signal icon shown (0: none), the SIM line, and session fields by name.
    int icon = 0;
    const char* simLine = "";
    std::map<std::string, std::string> fields = {};
};

const ReplyRow kReplyRows[] = {
    {"configuration cut short", "#GETCFG?", "#GETCFG,CLIENT,TV1,3.0", false},
    {"configuration with six fields", "#GETCFG?", "#GETCFG,CLIENT,TV1,3.0,356,apn,u\r\n<OK\r\n",
     false},
    {"configuration over-long", "#GETCFG?",
     "#GETCFG,CLIENT," + std::string(400, 'S') + ",3.0,356,apn,u,p\r\n<OK\r\n", false},
    {"configuration with long fields cut to their storage", "#GETCFG?",
     "#GETCFG,CLIENT," + std::string(40, 'S') + "," + std::string(30, 'F') + "," +
         std::string(30, 'I') + ",a,u,p\r\n<OK\r\n",
     true, 1014, "",
     {{"serial", "SSSSSSSSSSSSSSSSSSS"},
      {"firmware", "FFFFFFFFFFFFFFFFFFF"},
      {"imei", "IIIIIIIIIIIIIIIIIIIIIIII"}}},
    {"configuration marker only", "#GETCFG?", "<OK\r\n", false},
    {"configuration with NUL bytes skips them", "#GETCFG?",
     std::string("#GETCFG,CLIENT,TV\0X,3.0,356,apn,u,p\r\n<OK\r\n",
                 sizeof("#GETCFG,CLIENT,TV\0X,3.0,356,apn,u,p\r\n<OK\r\n") - 1),
     true, 1014, "", {{"serial", "TVX"}, {"firmware", "3.0"}, {"imei", "356"}}},
    {"position garbage: the mode keeps its bytes, no source", "#GETGGA?",
     "#GETGGA,\x01\x02,,,,,,,,,,,," + std::string(300, ',') + "\r\n<OK\r\n", true, 1014, "",
     {{"gpsSource", ""}, {"gpsMode", "\x01\x02"}}},
    {"caster address over-long is dropped", "ADDRSERVER?",
     "ADDRSERVER," + std::string(150, 'a') + ":" + std::string(150, 'b') + "\r\n<OK\r\n", true,
     1014, "", {{"srvAddress", ""}, {"srvPort", ""}}},
    {"APN state without SIM state reads as no SIM", "#APN", "+APN:1\r\n<OK\r\n", true, 1010,
     "No SIM"},
    {"APN over-long", "#APN", "+APN:" + std::string(100, '9') + "\r\n<OK\r\n", true, 1010, ""},
    {"signal not a number reads as level 0", "#SIGNALONCE", "+SIGNAL:abc\r\n<OK\r\n", true,
     1011, ""},
    {"signal over-long shows no icon", "#SIGNALONCE",
     "+SIGNAL:" + std::string(300, '4') + "\r\n<OK\r\n", true, 0, ""},
    {"doubled marker start", "#GETCFG?", "#GETCFG,CLIENT,TV1,3.0,356,apn,u,p\r\n<<OK\r\n", false},
};

std::string FieldOf(const DeviceSession& s, const std::string& name)
{
    if (name == "serial") return s.m_SerialNumber.str();
    if (name == "firmware") return s.m_FirmwareVersion.str();
    if (name == "imei") return s.m_Imei.str();
    if (name == "srvAddress") return s.m_SrvAddress.str();
    if (name == "srvPort") return s.m_SrvPort.str();
    if (name == "gpsSource") return s.m_GpsSource.str();
    if (name == "gpsMode") return s.m_GpsMode.str();
    ADD_FAILURE() << "no field " << name;
    return {};
}

using BadReplyTest = SessionRowTest<ReplyRow>;
TELV_ROWS(BadReplyTest, kReplyRows);

// Replies cut, over-long or malformed never write past a field (ASan watches them); the worker
// goes on with what the row says, or starts its cycle again.
TEST_P(BadReplyTest, NeverCrashesAndKeepsGoing)
{
    const ReplyRow& c = GetParam();
    modem.overrides[c.line] = c.reply;
    Init();
    dlg->Click(IDC_CONNECT);
    if (c.connects) {
        ASSERT_TRUE(Connected());
        const int turns = S().m_PollTurns;
        ASSERT_TRUE(Eventually([&] { return S().m_PollTurns >= turns + 10; }));
        Paused([&] {
            for (int id = IDC_SIGNAL_M1; id <= IDC_SIGNAL_4; ++id)
                EXPECT_EQ(Visible(id), id == c.icon) << id;
            EXPECT_EQ(TextOf(IDC_APN_INFO), c.simLine);
            for (const auto& [name, value] : c.fields) EXPECT_EQ(FieldOf(S(), name), value) << name;
        });
    } else {
        // The configuration query keeps failing: the cycle starts over, probe first.
        ASSERT_TRUE(Eventually([&] { return modem.Count("#GETCFG?") >= 3 * 6; }));
        EXPECT_EQ(S().m_Connected.load(), 0);
        EXPECT_GE(modem.Count("DEVICE?"), 3);
        EXPECT_GE(S().m_CyclesEnded.load(), 2);
        EXPECT_EQ(S().m_PollTurns.load(), 0);
    }
    dlg->Click(IDC_DISCONNECT);
    EXPECT_EQ(S().m_WorkerExited.load(), 1);
}

} // namespace
