#pragma once
#include <string_view>

struct DeviceSession;

// The modem's field-carrying replies, as captured after their token (the text still ends with
// the line's CR LF). Each returns 1 when the reply was taken, 0 when it was refused; a refused
// reply leaves every field of the session as it was. Fields are cut to their storage.
int ParseCfgReply(std::string_view text, DeviceSession& s);  // after "#GETCFG,"
int ParseGgaReply(std::string_view text, DeviceSession& s);  // after "#GETGGA,"
int ParseBrdReply(std::string_view text, DeviceSession& s);  // after "#GETBRD,"
int ParseAddrReply(std::string_view text, DeviceSession& s); // after "ADDRSERVER,"
