// The cellular engine after "#EXIT0": AT, the OTAP lines and the installation trace.
#include <gtest/gtest.h>

#include <algorithm>

#include "SimHarness.h"
#include "sim/SimText.h"

namespace {

// The same eleven-field OTAP parameter line that the conformance rows send.
const char* const kParams =
    "AT^SJOTAP=\"k3vd\",\"http://ota.example/telvarion.jad\",\"a:\",,,\"gprs\",\"internet.telv\",\"bob\",\"pw\",,\r\n";
// Switching the OTAP trace on makes the engine report "OTAP.OUT STARTED" and then play its script.
const char* const kTraceOn = "at^scfg=\"Trace/Syslog/OTAP\",\"1\"\r\n";

// The program's reading of a trace: one outcome after the other (1 "OTAP", 2 "Reboot now",
// 3 "operation failed", 4 "ERROR:", 5 "Transfer finished."), until a final one or the end.
std::vector<int> TraceOutcomes(std::string_view stream)
{
    // Each token's position in this list, plus one, is the outcome number it produces.
    const std::vector<std::string_view> tokens = {"OTAP", "Reboot now", "operation failed", "ERROR:",
                                                  "Transfer finished."};
    std::vector<int> out;
    // pos[i] counts the characters of token i matched so far. Every counter moves on each
    // character, and on a mismatch it resets without trying that character again.
    std::vector<size_t> pos(tokens.size(), 0);
    for (char c : stream) {
        for (size_t i = 0; i < tokens.size(); ++i) pos[i] = c == tokens[i][pos[i]] ? pos[i] + 1 : 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (pos[i] != tokens[i].size()) continue;
            out.push_back(int(i) + 1);
            // After a hit all counters restart, so the next outcome is searched only after this
            // one. If two tokens end on the same character, the earlier one in the list wins
            // through the break.
            std::fill(pos.begin(), pos.end(), 0);
            // Indices 1 to 3 are final outcomes and end the reading, while "OTAP" and "Transfer
            // finished." are only progress.
            if (i >= 1 && i <= 3) return out;
            break;
        }
    }
    // A trailing 0 marks a stream that ended without a final outcome. A silent trace gives {0},
    // and a trace of only "OTAP" would give {1, 0}.
    out.push_back(0);
    return out;
}

// Ends the application and lets the engine take the line.
void ToEngine(SimBench& b) { ASSERT_NE(b.Ask("\r\n#EXIT0\r\n").find("Bye"), std::string::npos); }

// Each script runs through AT, parameters, start and trace-on. "installed" must show progress and
// two transfers before "Reboot now", "download failed" must end on "operation failed", and "engine
// error" must end on "ERROR:".
TEST(SimEngine, TraceScriptsEndAsTheyShould)
{
    struct Case {
        const char* legend;
        OtapScript script;
        std::vector<int> outcomes;
    } cases[] = {
        {"installed", OtapScript::Success, {1, 1, 5, 1, 5, 1, 2}},
        {"download failed", OtapScript::Failed, {1, 1, 1, 3}},
        {"engine error", OtapScript::Error, {1, 4}},
        {"trace stays silent", OtapScript::Silent, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ModemState s;
        s.otap = c.script;
        SimBench bench(s);
        ToEngine(bench);
        EXPECT_EQ(FirstToken(bench.Ask("AT\r\n"), {"OK"}), 1);
        EXPECT_EQ(FirstToken(bench.Ask(kParams), {"OK"}), 1);
        EXPECT_EQ(FirstToken(bench.Ask("AT^SJOTAP\r\n"), {"OK"}), 1);
        const std::string reply = bench.Ask(kTraceOn, 5000);
        const size_t started = reply.find("OTAP.OUT STARTED");
        ASSERT_NE(started, std::string::npos) << SimText::Escaped(reply);
        // The offset skips the 16 characters of "OTAP.OUT STARTED", so the "OTAP" inside that
        // banner is not counted as an outcome.
        EXPECT_EQ(TraceOutcomes(std::string_view(reply).substr(started + 16)), c.outcomes) << SimText::Escaped(reply);
    }
}

// A start with no parameters stored is refused. The short line has ten fields against the eleven
// of kParams and is refused too.
TEST(SimEngine, ParametersAreKeptAndCheckedBeforeTheStart)
{
    SimBench bench;
    ToEngine(bench);
    // Start before the parameters, and a parameter line one short, are refused.
    EXPECT_EQ(FirstToken(bench.Ask("AT^SJOTAP\r\n"), {"OK"}), 0);
    EXPECT_EQ(FirstToken(bench.Ask("AT^SJOTAP=\"k3vd\",\"http://x/a.jad\",\"a:\",,,\"gprs\",\"apn\",,,\r\n"), {"OK"}), 0);
    EXPECT_EQ(FirstToken(bench.Ask(kParams), {"OK"}), 1);
    // Quotes are stripped and empty fields are kept as empty strings, so the stored list has
    // eleven entries.
    const std::vector<std::string> expected = {"k3vd", "http://ota.example/telvarion.jad", "a:", "", "", "gprs",
                                               "internet.telv", "bob", "pw", "", ""};
    EXPECT_EQ(bench.modem.State().otapParams, expected);
}

// The order is reversed here: with the trace already on, the start's own reply carries the whole
// installation through to "Reboot now".
TEST(SimEngine, TraceSwitchedOnFirstStartsWithTheInstallation)
{
    SimBench bench;
    ToEngine(bench);
    bench.Ask(kParams);
    EXPECT_NE(bench.Ask(kTraceOn).find("OTAP.OUT STARTED"), std::string::npos);
    const std::string trace = bench.Ask("AT^SJOTAP\r\n", 5000);
    EXPECT_TRUE(InOrder(trace, {"OK", "OTAP", "Transfer finished.", "Transfer finished.", "Reboot now"}));
}

// After #EXIT0 only the engine's speed index is answered. The bench still opens at index 2 and
// gets no OK until it reopens at index 4.
TEST(SimEngine, OnlyATCommandsAtTheEnginesSpeedAreAnswered)
{
    ModemState s;
    s.engineBaudIndex = 4; // the application talks at 38400
    SimBench bench(s);
    ToEngine(bench);
    EXPECT_EQ(FirstToken(bench.Ask("AT\r\n"), {"OK"}), 0);
    bench.Reopen(4);
    EXPECT_EQ(FirstToken(bench.Ask("AT\r\n"), {"OK"}), 1);
    // Lowercase "at" is accepted as well.
    EXPECT_EQ(FirstToken(bench.Ask("at\r\n"), {"OK"}), 1);
    // The application's lines mean nothing to the engine.
    EXPECT_EQ(bench.Ask("\r\nDEVICE?\r\n"), "");
    EXPECT_EQ(bench.Ask("\r\n\r\n#EXIT0\r\n"), "");
    // The application lines got empty replies, and the modem stays in engine mode after them.
    EXPECT_TRUE(bench.modem.EngineMode());
}

// The installed firmware text becomes the version field of #GETCFG once the application restarts.
// rebootMs keeps the line quiet until the bench clock has moved on by that much.
TEST(SimEngine, AnInstalledUpdateRestartsTheApplication)
{
    ModemState s;
    s.otapFirmware = "3.1.0";
    s.rebootMs = 5000;
    SimBench bench(s);
    ToEngine(bench);
    bench.Ask(kParams);
    bench.Ask("AT^SJOTAP\r\n");
    const std::string trace = bench.Ask(kTraceOn, 1000);
    ASSERT_NE(trace.find("Reboot now"), std::string::npos);
    EXPECT_EQ(bench.Ask("\r\nDEVICE?\r\n", 500), ""); // still starting
    bench.clock.Sleep(5000);
    EXPECT_FALSE(bench.modem.EngineMode());
    EXPECT_NE(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
    EXPECT_EQ(FieldsOf(CaptureAfter(bench.Ask("#GETCFG?\r\n"), "#GETCFG,"), ",")[2], "3.1.0");
}

} // namespace
