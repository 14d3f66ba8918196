#pragma once
#include <optional>
#include <string>

class CTelvarionPCDlg;
class ConsoleBackend;

// The settings commands: "apn", "relay" and "serial-number".
struct SettingsRequest {
    std::string command;
    std::optional<std::string> apnName, apnUser, apnPassword; // unset: as the dialog opens
    bool relayOn = false;
    std::string serial;
};

// Runs the window's own dialog for the command, its fields filled as the user would and its
// question answered yes, on a session that polls. Returns the tool's exit status.
int SettingsCommand(CTelvarionPCDlg& win, const SettingsRequest& r, ConsoleBackend& backend);
