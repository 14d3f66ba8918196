#pragma once

// The diagnostics window (template 180) and the main window's system-menu entry that opens it.
enum DiagnosticsControl {
    IDM_DIAGNOSTICS = 0x0110, // main window's system menu, Ctrl+D
    IDC_DIAG_PORT = 1801,
    IDC_DIAG_SPEED = 1802,
    IDC_DIAG_SIM = 1803,
    IDC_DIAG_LINK = 1804,
    IDC_DIAG_SIGNAL = 1805,
    IDC_DIAG_PLOT = 1806,
    IDC_DIAG_LOG = 1807,
    IDC_DIAG_SAVE = 1808,
    // 1811..1818: the labels and frames of the template, set by no one
};
