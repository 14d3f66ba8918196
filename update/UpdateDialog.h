#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "ui/Dialog.h"

struct DeviceSession;

// Control ids of template 103.
enum UpdateDialogIds {
    IDC_UPD_CABLE = 1018,
    IDC_UPD_APN = 1042,
    IDC_UPD_USER = 1043,
    IDC_UPD_PASSWORD = 1044,
    IDC_STATIC_STATUS = 1055,
    IDC_UPD_START = 1056,
    IDC_UPD_PROGRESS = 1057,
    IDC_UPD_APN_LABEL = 1058,
    IDC_UPD_USER_LABEL = 1059,
    IDC_UPD_PASSWORD_LABEL = 1060,
    IDC_UPD_CONTINUE = 1061,
};

// The application descriptor the engine fetches the new application from.
inline constexpr const char* kOtapDescriptorUrl = "http://otap.telvarion.com/update/telvarion.jad";

// The three engine lines of one attempt.
struct OtapLines {
    std::string l1, l2, l3;
};
OtapLines BuildOtapLines(const std::string& apn, const std::string& user,
                         const std::string& password);
// A value that would break out of its quotes in "AT^SJOTAP=": a double quote, CR or LF.
bool UnsafeOtapValue(const std::string& value);

// The over-the-air update of the modem's application. The port is the dialog's alone while it
// runs (the caller has stopped and joined the session's threads and closed the port).
class cUpdateDialog : public Dialog {
public:
    cUpdateDialog(DeviceSession* session, Dialog* parent);
    ~cUpdateDialog() override; // the worker never outlives the dialog

    void OnInitDialog() override;
    void OnOK() override { Close(); }
    void OnCancel() override { Close(); }

    DeviceSession* m_pSession;
    std::atomic<int> m_StartRequested{0};
    std::atomic<int> m_ContinueRequested{0};
    std::atomic<int> m_ExitRequested{0};
    std::atomic<int> m_PortOpen{0};
    // 1 from Continue until the attempt's message: the dialog offers no way out then.
    std::atomic<int> m_Running{0};
    std::mutex m_RunMutex; // the start of an attempt against a close
    std::thread m_pUpdateThread;

    static int UpdateWorker(cUpdateDialog* dlg);

private:
    void Close();
    const std::atomic<int>* m_SavedStop = nullptr;
    void StopWorker();
    // Phases 1 to 6 once; false when the dialog is closing and the worker must leave.
    bool Attempt();
    // Polls flag every 100 ms; false as soon as the dialog is closing.
    bool WaitFor(const std::atomic<int>& flag);
    // The attempt's end: its message, then phase 1 again.
    bool EndAttempt(const std::string& text);
    void ClosePortIfOpen();
    bool EndApplication();   // phase 3; false: the attempt ended with its message
    bool FindEngine();       // phase 4
    bool StartTransfer(const OtapLines& lines); // phase 5
    void FollowTrace();      // phase 6
};
