// The over-the-air update against telvarion-sim in real time: from Continue to the success
// message, against the floor the protocol and the modem set on that path.
#include <sstream>
#include <string_view>

#include "bench/Benches.h"
#include "bench/SessionRig.h"
#include "update/UpdateDialog.h"

namespace bench {

namespace {
constexpr int kSpeed = 0;        // 9600: the engine answers at the first speed tried
constexpr int kTraceStepMs = 100; // the modem's pace between trace lines
constexpr int kTraceLines = 7;    // of the success script

// The update's own waits on the success path with the engine at the first speed: phase 3
// (settle, drain, the exit line's pause, settle), phase 4 (reopen, settle, the AT line's
// pause, settle) and the three engine lines' pauses.
constexpr double kWaitsMs = (200 + (50 + 50 + 500) + 300 + 200) + (500 + 200 + 300 + 200) + 3 * 300;

// Bytes behind one escaped simulator log text ("\r", "\n", "\\", "\xNN" are one each).
size_t Unescaped(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) i += (s[i] == '\\' && i + 1 < s.size()) ? (s[i + 1] == 'x' ? 4 : 2) : 1;
    return n;
}

// Bytes both ways from the update's first line on, from the simulator's log.
size_t LineBytes(const std::string& log)
{
    std::istringstream in(log);
    bool started = false;
    size_t bytes = 0;
    for (std::string l; std::getline(in, l);) {
        const std::string_view v(l);
        const bool heard = v.rfind("telvarion-sim <- ", 0) == 0;
        const bool said = v.rfind("telvarion-sim -> ", 0) == 0;
        if (heard && v.substr(17) == "#EXIT0") started = true;
        if (!started || !(heard || said)) continue;
        bytes += Unescaped(v.substr(17)) + (heard ? 2 : 0); // a heard line lost its CR LF
    }
    return bytes;
}
} // namespace

bool UpdateBench(const BenchOptions& o, Samples& out)
{
    for (int run = 0; run <= o.repeat; ++run) { // run 0 warms up
        RigOptions ro;
        ro.baudIndex = kSpeed;
        ro.simVerbose = true;
        ro.simExtra = {"otap_step_ms=" + std::to_string(kTraceStepMs), "reboot_ms=200"};
        SessionRig rig(ro);
        if (!rig.Error().empty()) {
            Problem("update: %s", rig.Error().c_str());
            return false;
        }
        DeviceSession& s = rig.Session();
        s.m_ComPort = 1;
        s.m_BaudIndex = kSpeed;
        int64_t continuedUs = 0, doneUs = 0;
        std::string message;
        HeadlessBackend& b = rig.Boxes();
        b.SetBoxHandler([&](const HeadlessBackend::Box& box) {
            if (!doneUs) {
                doneUs = NowUs();
                message = box.text;
            }
            return IDOK;
        });
        b.OnModal(103, [&](Dialog& d) {
            while (!d.IsVisible(IDC_UPD_START)) SleepMs(1);
            d.Click(IDC_UPD_START);
            while (!d.IsVisible(IDC_UPD_CONTINUE)) SleepMs(1);
            continuedUs = NowUs();
            d.Click(IDC_UPD_CONTINUE);
            const int64_t end = NowUs() + 300'000'000;
            while (!(doneUs && d.IsVisible(IDC_UPD_START)) && NowUs() < end) SleepMs(1);
            d.PressEscape();
        });
        {
            cUpdateDialog dlg(&s, &rig.Dlg());
            dlg.DoModal();
        }
        b.SetBoxHandler(nullptr);
        if (message != "Modem Updated Successfully!!") {
            Problem("update: the attempt ended with \"%s\"", message.c_str());
            return false;
        }
        const size_t bytes = LineBytes(rig.SimLog());
        const double lineMs = double(bytes) * 10.0 * 1000.0 / BaudRateOf(kSpeed);
        const double floorMs = kWaitsMs + kTraceLines * kTraceStepMs + lineMs;
        const double tookMs = double(doneUs - continuedUs) / 1000.0;
        Note(o, "update run %d: %.0f ms; floor %.0f ms = waits %.0f + trace %d + line %.0f (%zu bytes)",
             run, tookMs, floorMs, kWaitsMs, kTraceLines * kTraceStepMs, lineMs, bytes);
        if (run > 0) out["update_vs_floor"].push_back(tookMs / floorMs);
    }
    return true;
}

} // namespace bench
