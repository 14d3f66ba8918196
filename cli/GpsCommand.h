#pragma once
#include <string>
#include <vector>

class CTelvarionPCDlg;
class Backend;

// "gps SOURCE [--receiver-port N] [--speed INDEX] [--manual LAT LON]": what the GPS dialog is
// to be given, read from the words after the command.
struct GpsRequest {
    int source = -1;      // position in the dialog's source list
    int receiverPort = 0; // 1..3 (TRIMBLE), 0: the one the dialog opens with
    int speed = -1;       // 0..4 (WAVECOM, UNKNOWN), -1: unchanged
    bool manual = false;
    std::string latitude, longitude;
};

// An error text when the words do not make a request.
std::string ParseGpsRequest(const std::vector<std::string>& words, GpsRequest& r);

// Runs the GPS dialog as the user would fill it in and press OK, then the window's refresh
// after it. True when the dialog closed with the change made.
bool RunGpsCommand(CTelvarionPCDlg& window, Backend& backend, const GpsRequest& r);
