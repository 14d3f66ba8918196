#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "session/Coordinates.h"
#include "ui/Dialog.h"

struct DeviceSession;

// GPS configuration (template 162).
enum GpsControl {
    IDC_GPS_LABEL = 1064,
    IDC_GPS_SOURCE = 1072,
    IDC_GPS_PORT_CAPTION = 1065, // "Com Port :"
    IDC_GPS_BAUD_CAPTION = 1069, // "Baudrate :"
    IDC_GPS_SECOND = 1063,       // receiver port or line speed
    IDC_GPS_MANUAL = 1068,
    IDC_GPS_LAT_LABEL = 1066,
    IDC_GPS_LON_LABEL = 1067,
    IDC_GPS_LATITUDE = 1070,
    IDC_GPS_LONGITUDE = 1071,
    IDC_GPS_OK = 1046,
    IDC_GPS_CANCEL = 1047,
};

// Positions of the source list.
enum GpsSourceItem {
    kGpsQb318 = 0,
    kGpsTrimble = 1,
    kGpsWavecom = 2,
    kGpsUnknown = 3,
    kGpsTopcon = 4,
};

// What the dialog ends with; the window reads the status lines it must refresh from it.
enum GpsResult {
    kGpsCancelled = 0,
    kGpsFixedQb318 = 1,  // QB-318 at 9600
    kGpsReceiver = 2,    // TRIMBLE or TOPCON
    kGpsWavecomRate = 3, // WAVECOM at the chosen rate
    kGpsUnknownRate = 4, // UNKNOWN at the chosen rate
};

namespace GpsMsg
{
inline constexpr const char* kCaption = "Attention";
inline constexpr const char* kConfigured = "Telvarion configured successfully!";
inline constexpr const char* kError = "Configuration Error";
inline constexpr const char* kNoSource = "Choose a GPS source from the list.";
inline constexpr const char* kNoPort = "Choose a Com Port from the list.";
inline constexpr const char* kNoRate = "Choose a Baudrate from the list.";
inline constexpr const char* kBadLatitude = CoordinateMsg::kBadLatitude;
inline constexpr const char* kBadLongitude = CoordinateMsg::kBadLongitude;
} // namespace GpsMsg

// The modem's position source: a receiver on one of its ports, or a position typed by hand.
class cGPSDialog : public Dialog
{
  public:
    cGPSDialog(DeviceSession* session, Dialog* parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override { OnGpsApply(); } // Enter
    void OnCancel() override { EndDialog(kGpsCancelled); }

    void OnGpsSourceChanged();
    void OnManualInput();
    void OnGpsApply();

    int InitialPortIndex() const { return m_InitialPortIndex; }

  private:
    void ShowCaption(bool comPort);
    void FillSecond(const char* const* items, int count, int select);
    void FillRates();
    void EnableManual(bool box, bool fields);

    DeviceSession* m_pSession;
    int m_InitialPortIndex = -1;
};
