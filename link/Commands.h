#pragma once
#include <string>
#include <string_view>

// What goes over the wire, under one set of names: every fixed line the program sends, the
// builders of the lines that carry values, and every token looked for in the answers.
// Values are inserted exactly as given: nothing is quoted, escaped or trimmed, so a comma in
// an APN name reaches the modem as a comma.

namespace Cmd
{

// Application dialect.
inline constexpr std::string_view kDevice = "\r\nDEVICE?\r\n";
inline constexpr std::string_view kGetCfg = "#GETCFG?\r\n";
inline constexpr std::string_view kGetGga = "#GETGGA?\r\n";
inline constexpr std::string_view kGetBrd = "#GETBRD?\r\n";
inline constexpr std::string_view kAutoQuery = "#AUTO?\r\n";
inline constexpr std::string_view kStConnect = "#STCONNECT\r\n";
inline constexpr std::string_view kApnState = "#APN\r\n";
inline constexpr std::string_view kSignalOnce = "#SIGNALONCE\r\n";
inline constexpr std::string_view kAutoOn = "#AUTO ON\r\n";
inline constexpr std::string_view kAutoOff = "#AUTO OFF\r\n";
inline constexpr std::string_view kSetGgaQb318 = "#SETGGA,AUTO,QB-318,COM0\r\n";
inline constexpr std::string_view kSetGgaTopcon = "#SETGGA,AUTO,TOPCON,COM4\r\n";
inline constexpr std::string_view kSetGgaWavecom = "#SETGGA,AUTO,WAVECOM,COM0\r\n";
inline constexpr std::string_view kSetGgaUnknown = "#SETGGA,AUTO,UNKNOWN,COM0\r\n";
inline constexpr std::string_view kSignalOff = "#SIGNAL OFF\r\n";
inline constexpr std::string_view kStopConnection = "#STOPCONNECTION\r\n";
inline constexpr std::string_view kExit0 = "\r\n#EXIT0\r\n";
// Sent blind at every speed when the application did not say "Bye".
inline constexpr std::string_view kExit0Blind = "\r\n\r\n#EXIT0\r\n";

// Console dialect.
inline constexpr std::string_view kIpQuery = "IP?\r\n";
inline constexpr std::string_view kAddrServerQuery = "ADDRSERVER?\r\n";
inline constexpr std::string_view kSerieQuery = "SERIE?\r\n";
inline constexpr std::string_view kModeBase = "MODE=BASE\r\n";
inline constexpr std::string_view kModeRover = "MODE=ROVER\r\n";
inline constexpr std::string_view kSave = "SAVE\r\n";
inline constexpr std::string_view kReset = "RESET\r\n";

// Engine dialect (after "#EXIT0").
inline constexpr std::string_view kAt = "AT\r\n";
inline constexpr std::string_view kOtapStart = "AT^SJOTAP\r\n";
inline constexpr std::string_view kOtapTraceOn = "at^scfg=\"Trace/Syslog/OTAP\",\"1\"\r\n";

// Constants of the services the modem reaches.
inline constexpr std::string_view kIbssHostDomain = "ibss.trimbleos.com";
inline constexpr std::string_view kRelayHost = "kvxconnect.zantor.com";
inline constexpr std::string_view kRelayPort = "2102";
inline constexpr std::string_view kOtapPassword = "k3vd";
inline constexpr std::string_view kOtapDescriptorUrl =
    "http://otap.zantor.com/telvarion/TelvarionApp.jad";
inline constexpr std::string_view kOtapDirectory = "a:";
inline constexpr std::string_view kOtapBearer = "gprs";
// The relay caster's upload password (13 characters). Built when asked, never shown.
std::string RelayUploadPassword();

// The caster protocol a version text of the caster list stands for, read as a decimal number
// ("1" NTRIP 1.0, "2" NTRIP 2.0, "3" IBSS, anything else: no version digit).
int CasterProtocol(std::string_view version);
inline constexpr int kNtrip1 = 1;
inline constexpr int kNtrip2 = 2;
inline constexpr int kIbss = 3;

// "#LIST 1,%s:%s\r\n", "#LIST 2,%s:%s\r\n", "#LIST %s:%s\r\n" by version; for IBSS
// "#LIST 2,<org>.<IBSS domain>:<port> <user>.<org>:<password>\r\n" (user and password are
// used only by that form).
std::string ListLine(std::string_view version, std::string_view address, std::string_view port,
                     std::string_view user = {}, std::string_view password = {});
// "#CONNECT [1,|2,]%s:%s/%s\r\n", with " %s:%s" credentials before the CR LF when
// withCredentials; the IBSS form always carries them.
std::string ConnectLine(std::string_view version, bool withCredentials, std::string_view address,
                        std::string_view port, std::string_view mountpoint, std::string_view user,
                        std::string_view password);
// "#CONNECT2 %s:%s\r\n": connect to another Telvarion modem.
std::string Connect2Line(std::string_view address, std::string_view port);

// "#SETGGA,AUTO,TRIMBLE,COM%d\r\n" with the receiver port 1 to 3.
std::string SetGgaTrimble(int receiverPort);
// "#SETGGA,MANUAL,%1.6f,%1.6f\r\n" with latitude and longitude.
std::string SetGgaManual(double latitude, double longitude);
// "#COM <speed>\r\n" for the speed of a baud index (any other index gives 38400, as the port).
std::string ComSpeedLine(int baudIndex);
// "#SETBRD,<1|0>,<relay host>,2102,<upload password>\r\n".
std::string SetBrdLine(bool enable);
// "#SERIE %s\r\n".
std::string SerieLine(std::string_view serialNumber);

// Console lines with a value: "APN %s\r\n", "USER %s\r\n", "PASSWORD %s\r\n".
std::string ApnLine(std::string_view apn);
std::string UserLine(std::string_view user);
std::string PasswordLine(std::string_view password);

// "AT^SJOTAP=" + eleven parameters + CR LF: password, descriptor address, directory, two
// empty, bearer, APN, user, password, two empty. A parameter with a value is in double
// quotes, an empty one is nothing between two commas.
std::string OtapParamsLine(std::string_view apn, std::string_view user, std::string_view password);

} // namespace Cmd

namespace Tok
{

inline constexpr std::string_view kTelvarion = "TELVARION";
inline constexpr std::string_view kOkLine = "<OK\r\n"; // acknowledgement, end of a field reply
inline constexpr std::string_view kOk = "<OK";
inline constexpr std::string_view kGetCfg = "#GETCFG,";
inline constexpr std::string_view kIp = "IP,";
inline constexpr std::string_view kGetGga = "#GETGGA,";
inline constexpr std::string_view kGetBrd = "#GETBRD,";
inline constexpr std::string_view kAddrServer = "ADDRSERVER,";
inline constexpr std::string_view kApn = "+APN:";
inline constexpr std::string_view kSignal = "+SIGNAL:";
inline constexpr std::string_view kOn = "ON";
inline constexpr std::string_view kOff = "OFF";
inline constexpr std::string_view kSerialNumber = "Serial number:";
inline constexpr std::string_view kSignalOff = "SIGNAL OFF";
inline constexpr std::string_view kCmdOk = "CMD_OK";
inline constexpr std::string_view kCmdError = "CMD_ERROR";
inline constexpr std::string_view kStr = "STR;";
inline constexpr std::string_view kEndSourceTable = "ENDSOURCETABLE";
inline constexpr std::string_view kShutdown = "SHUTDOWN";
inline constexpr std::string_view kError4_1 = "ERROR 4_1"; // caster not responding
inline constexpr std::string_view kError4_2 = "ERROR 4_2"; // credentials refused
inline constexpr std::string_view kError4_3 = "ERROR 4_3"; // mountpoint refused
inline constexpr std::string_view kError5 = "ERROR 5";     // connection error
inline constexpr std::string_view kEngineOk = "OK";        // engine lines, "#CONNECT2"
inline constexpr std::string_view kBye = "Bye";
inline constexpr std::string_view kOtapOutStarted = "OTAP.OUT STARTED";
inline constexpr std::string_view kOtap = "OTAP";
inline constexpr std::string_view kRebootNow = "Reboot now";
inline constexpr std::string_view kOperationFailed = "operation failed";
inline constexpr std::string_view kErrorColon = "ERROR:";
inline constexpr std::string_view kTransferFinished = "Transfer finished.";
// The modem's word for no value.
inline constexpr std::string_view kNull = "null";

} // namespace Tok
