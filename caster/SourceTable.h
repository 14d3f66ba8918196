#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/DeviceSession.h"

class Dialog;

// What the user is told about a caster exchange (the listing and the connect share them).
namespace CasterMsg {
inline constexpr const char* kError = "ERROR"; // caption
inline constexpr const char* kNotResponding =
    "Server is not responding.\r\nPlease check your Server settings";
inline constexpr const char* kNotAuthorized =
    "Connection not authorized.\r\nPlease check your User and Password";
inline constexpr const char* kConnectionError = "Connection Error.\r\nPlease try again.";
inline constexpr const char* kConfigured =
    "Telvarion configured. When you press OK, application will exit.";
// Nothing to list or connect to until a caster is the current one.
inline constexpr const char* kNoCaster =
    "No caster selected.\r\nPlease choose one in the Caster Configuration dialog.";
} // namespace CasterMsg

// Walks a caster's relayed source table byte by byte and keeps the STR records a rover can
// use (format beginning with "R" or "C"): what the modem needs (mountpoint, identifier,
// format, solution, authentication) and what a surveyor chooses by (format details,
// navigation systems, network, country, position, NMEA flag, bitrate). Bytes come from the port one at a time, or from memory in blocks.
class SourceTableParser {
public:
    enum class Stop {
        None,     // keep reading
        End,      // "ENDSOURCETABLE"
        Error4_1, // "ERROR 4_1": caster not responding
        Error4_2, // "ERROR 4_2": credentials refused
        Error5,   // "ERROR 5": connection error
        Silent,   // five failed reads: the table is emptied
        TooLong,  // no end after far more than any real table
    };
    static constexpr int kMaxFailedReads = 5;
    static constexpr size_t kFieldCapacity = 100; // 99 characters and the terminator

    // Fills table and count from empty (count is kept equal to table.size()).
    SourceTableParser(std::vector<SourceEntry>& table, int& count);

    Stop Feed(uint8_t byte);
    // A read that brought nothing.
    Stop FailedRead();
    // Feeds up to n bytes; returns how many were taken (fewer once a stop is reached).
    size_t Feed(const uint8_t* data, size_t n);

    Stop Stopped() const { return stop_; }
    int FailedReads() const { return failed_; }
    // Mountpoints stored so far (kept or not): the fetch repaints the window from this.
    uint64_t MountpointsSeen() const { return mountpoints_; }

private:
    void EndField();
    bool TailByte(uint8_t c); // true when c ended the bitrate
    char* FieldBuffer(int field);

    std::vector<SourceEntry>& table_;
    int& count_;
    SourceEntry scratch_; // the record being read; copied into the table when accepted
    Stop stop_ = Stop::None;
    int failed_ = 0;
    bool in_record_ = false;
    int field_ = 1;
    size_t pos_ = 0;          // "STR;" characters matched, or length of the current field
    char* buf_ = nullptr;     // where the current field is stored; null for dropped fields
    uint8_t first_dropped_ = 0; // first byte past the 99 kept ones, to cut on a character
    // Match positions of the end and error tokens.
    size_t end_ = 0, e41_ = 0, e42_ = 0, e5_ = 0;
    uint64_t mountpoints_ = 0;
    int tail_field_ = 0;  // 16 or 17 while reading past the kept record's 15th field
    size_t tail_pos_ = 0;
};

// While the pause's wait cursor is up, the user is shown a message or the chooser with the
// normal cursor: Lower() takes it down; destruction puts it back, so the pause's own restore
// stays balanced.
class CursorBreak {
public:
    CursorBreak() = default;
    ~CursorBreak();
    CursorBreak(const CursorBreak&) = delete;
    CursorBreak& operator=(const CursorBreak&) = delete;
    void Lower();

private:
    bool lowered_ = false;
};

// How far a fetch got: records kept, bytes received, time taken, the line rate.
struct FetchProgress {
    int kept = 0;
    uint64_t bytes = 0;
    int64_t elapsedMs = 0;
    int baud = 0;
};
std::string ProgressCountLine(const FetchProgress& p); // "Mountpoints kept: 123"
std::string ProgressRateLine(const FetchProgress& p);  // "Received 45.6 kB in 12 s at 9600 bit/s"

// The listing exchange alone, on whatever thread runs it; nothing is shown. "" when the whole
// table came, otherwise the text the user is to be told. show hears how far it got a few
// times a second and at the end.
std::string ReceiveSourceTable(DeviceSession& session, CursorBreak& normal,
                               const std::function<void(const FetchProgress&)>& show);

// Has the modem relay the current caster's source table into session.m_Source. True when the
// whole table came ("ENDSOURCETABLE"); otherwise the user has been told why, in a box owned
// by owner. The exchange runs on a helper thread under a progress window, so owner goes on
// painting. The session worker must be paused. With cursor
// given, the normal cursor stays up after the fetch (for the chooser) until the caller drops
// it.
bool FetchSourceTable(DeviceSession& session, Dialog* owner, CursorBreak* cursor = nullptr);
