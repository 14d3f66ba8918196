#pragma once
#include <string>
#include <string_view>

#include "config/CasterConfig.h"
#include "session/DeviceSession.h"
#include "ui/Dialog.h"

// APN options (template 101).
enum ApnControl {
    IDC_APN_NAME = 1042,
    IDC_APN_USER = 1043,
    IDC_APN_PASSWORD = 1044,
    IDC_APN_IMEI = 1045,
    IDC_APN_OK = 1046,
    IDC_APN_CANCEL = 1047,
    IDC_APN_AUTOMATIC = 1048, // hidden; nothing reads it
};

// Relay broadcast service (template 169).
enum BroadcastControl {
    IDC_BRD_ENABLE = 1085,
    IDC_BRD_TEXT = 1090,
    IDC_BRD_HOST_LABEL = 1041,
    IDC_BRD_HOST = 1086,
    IDC_BRD_PORT_LABEL = 1065,
    IDC_BRD_PORT = 1087,
    IDC_BRD_MOUNTPOINT_LABEL = 1088,
    IDC_BRD_MOUNTPOINT = 1089,
};

// Serial number update (template 167).
enum SerialNumberControl {
    IDC_SN_LABEL = 1005,
    IDC_SN_EDIT = 1084,
};

namespace SettingsMsg {
inline constexpr const char* kApnQuestion = "Do you want to update the APN configuration?";
inline constexpr const char* kApnDone = "APN configured. Telvarion is rebooting...";
inline constexpr const char* kApnError = "APN configuration Error";
inline constexpr const char* kBrdDone = "Telvarion configured successfully!";
inline constexpr const char* kBrdError = "Configuration Error";
inline constexpr const char* kSnQuestion = "Do you want to update the Serial Number?";
inline constexpr const char* kSnDone = "SN configured";
inline constexpr const char* kSnError = "SN configuration Error";
// A value with a line break would end its command line early and start another one.
inline constexpr const char* kApnLineBreak =
    "The APN, user and password cannot contain line breaks.\r\nNothing was sent.";
inline constexpr const char* kSnLineBreak =
    "The serial number cannot contain line breaks.\r\nNothing was sent.";
inline constexpr const char* kAttention = "Attention";
// The relay dialog's explanation, as the rover user reads it.
inline constexpr const char* kBrdExplanation =
    "It will upload base data to Zantor KVX Connect.\r\nYour Telvarion rover will get data from "
    "your base\r\nTelvarion from KVX Connect server.\r\n\r\nIn Telvarion Rover you must introduce "
    "the follow IP,\r\nPort and select this Mountpoint:";
} // namespace SettingsMsg

// Whether a value would break out of the command line that carries it.
bool HasLineBreak(std::string_view value);

// "SN: %s", or "SN: Not available" for the modem's null marker ("null", or "null\r\n" as a
// read-back gives it).
std::string SerialStatusLine(const DeviceSession& s);
// The line 1023 shows for a base after the relay dialog.
std::string RelayActivityLine(const DeviceSession& s);

// APN, user and password: sent, saved and the modem restarted. Changes the carrier block of
// the caster configuration and ntripcfg.txt.
class cConfigurarAPN : public Dialog
{
  public:
    cConfigurarAPN(CasterConfig* cfg, DeviceSession* session, Dialog* parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override { OnApply(); } // Enter: the default "OK"
    void OnApply();

  private:
    CasterConfig* m_pConfig;
    DeviceSession* m_pSession;
};

// The base modem's upload to the relay caster, on or off.
class cBroadcastDialog : public Dialog
{
  public:
    cBroadcastDialog(DeviceSession* session, Dialog* parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override { OnBroadcastApply(); }
    void OnEnableService();
    void OnBroadcastApply(); // ends with 4 after an acknowledged change

  private:
    void EnableInformation(bool enable);

    DeviceSession* m_pSession;
};

// Writes the modem's serial number and reads it back.
class cUpdateSerialNumber : public Dialog
{
  public:
    cUpdateSerialNumber(DeviceSession* session, Dialog* parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override { OnSerialApply(); }
    void OnSerialApply();

  private:
    DeviceSession* m_pSession;
};

// The serial number as a read-back gives it (the text after "Serial number:" up to "<OK"):
// cut at its line end and to the record's 19 characters on a character boundary.
void StoreSerialReadBack(DeviceSession& s, std::string_view readBack);
