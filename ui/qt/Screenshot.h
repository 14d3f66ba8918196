#pragma once
#include <string>

class Dialog;

// Saves what dlg's window shows during its modal run as a PNG (GUI thread). Model changes
// still on their way to the window are applied first; missing folders are created.
// False when the dialog has no window or the file cannot be written.
bool SaveScreenshot(Dialog& dlg, const std::string& pngPath);
