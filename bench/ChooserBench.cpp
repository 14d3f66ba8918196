// The mountpoint chooser on a large table: each keystroke in the filter and each header click
// re-filters, re-sorts and hands the whole list to the backend again. Headless: the control
// model and its notifications, without a screen.
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "caster/ConnectDialog.h"
#include "caster/SourceTable.h"
#include "session/DeviceSession.h"
#include "sim/SimTables.h"
#include "ui/headless/HeadlessBackend.h"

namespace bench {

namespace {
constexpr int kChooserRecords = 5000;
}

bool ChooserBench(const BenchOptions& o, Samples& out)
{
    HeadlessBackend backend;
    SetBackend(&backend);
    DeviceSession s;
    s.m_GpsMode = "MANUAL"; // distances from here, without a position file
    s.m_GpsLatitude = "40.400000";
    s.m_GpsLongitude = "-3.700000";
    {
        const std::string table = SimTables::Synthetic(kChooserRecords);
        SourceTableParser parser(s.m_Source, s.m_SourceCount);
        parser.Feed(reinterpret_cast<const uint8_t*>(table.data()), table.size());
    }
    if (s.m_SourceCount != kChooserRecords) {
        Problem("chooser: the table kept %d of %d records", s.m_SourceCount, kChooserRecords);
        SetBackend(nullptr);
        return false;
    }
    bool ok = true;
    backend.OnModal(166, [&](Dialog& d) {
        // What a surveyor does: types a filter letter by letter, clears it, sorts.
        const std::vector<std::string> typed = {"s", "si", "sim", "sim0", "sim00", "sim001",
                                                "sim00", "sim0", "", "rtcm 3.2", "", "esp", ""};
        for (int run = 0; run < o.repeat + 2; ++run) {
            for (size_t k = 0; k < typed.size() + 3; ++k) {
                const int64_t t0 = ThreadCpuUs();
                if (k < typed.size()) d.TypeText(IDC_MOUNTPOINT_FILTER, typed[k]);
                else if (k == typed.size()) d.ClickHeader(IDC_MOUNTPOINT_LIST, kColMountpoint);
                else if (k == typed.size() + 1) d.ClickHeader(IDC_MOUNTPOINT_LIST, kColMountpoint);
                else d.Click(IDC_MOUNTPOINT_NEAREST);
                const double ms = double(ThreadCpuUs() - t0) / 1000.0;
                // Per 1,000 records of the table: the work is over the whole table each time.
                out["chooser_filter_ms_per_1000"].push_back(ms * 1000.0 / kChooserRecords);
            }
        }
        if (d.GetCount(IDC_MOUNTPOINT_LIST) != kChooserRecords) {
            Problem("chooser: %d rows shown after the filter was cleared",
                    d.GetCount(IDC_MOUNTPOINT_LIST));
            ok = false;
        }
        Note(o, "chooser: %zu keystrokes and clicks over %d records",
             out["chooser_filter_ms_per_1000"].size(), kChooserRecords);
        d.PressEscape();
    });
    Dialog owner{DialogTemplate{}};
    cConnectDialog(&s, &owner).DoModal();
    SetBackend(nullptr);
    return ok && !out["chooser_filter_ms_per_1000"].empty();
}

} // namespace bench
