/*
 * A dialog that writes the modem's serial number. It opens with the current number, or an empty
 * field when the session holds the modem's null marker. Apply checks the length and rejects line
 * breaks. If the number is unchanged it closes without sending; otherwise it asks for
 * confirmation. With the worker paused, it sends the new number and waits for the OK line, then
 * reads the number back into the session. The dialog closes with 1 only on an acknowledged write
 * or an unchanged number.
 */
#include <string>

#include "link/Commands.h"
#include "link/Link.h"
#include "platform/Text.h"
#include "session/ExchangeProgress.h"
#include "settings/SettingsDialogs.h"
#include "ui/Backend.h"

namespace {
constexpr size_t kMaxSerialChars = 25;
constexpr int kReadBackRetries = 5;
// Room for what a modem may answer to "SERIE?"; the record keeps the first 19 characters.
constexpr size_t kReadBackRoom = 200;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "é", two bytes, counts as
// one.
size_t CharCount(std::string_view utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}
} // namespace

std::string SerialStatusLine(const DeviceSession& s)
{
    if (s.m_SerialNumber == "null" || s.m_SerialNumber == "null\r\n") return "SN: Not available";
    return "SN: " + s.m_SerialNumber.str();
}

void StoreSerialReadBack(DeviceSession& s, std::string_view readBack)
{
    // With no line end, find_first_of gives npos and substr keeps the whole read-back.
    const size_t end = readBack.find_first_of("\r\n");
    // FixedText cuts to the record's size on a character boundary.
    s.m_SerialNumber = readBack.substr(0, end);
}

cUpdateSerialNumber::cUpdateSerialNumber(DeviceSession* session, Dialog* parent)
    : Dialog(167, parent), m_pSession(session)
{
    On(IDOK, ControlEvent::Clicked, [this] { OnSerialApply(); });
    On(IDCANCEL, ControlEvent::Clicked, [this] { EndDialog(0); });
}

void cUpdateSerialNumber::OnInitDialog()
{
    const DeviceSession& s = *m_pSession;
    const bool none = s.m_SerialNumber == "null" || s.m_SerialNumber == "null\r\n";
    SetText(IDC_SN_EDIT, none ? std::string() : s.m_SerialNumber.str());
}

void cUpdateSerialNumber::OnSerialApply()
{
    const std::string text = GetText(IDC_SN_EDIT);
    // A number over 25 characters is refused silently and the dialog stays open.
    if (CharCount(text) > kMaxSerialChars) return;
    if (HasLineBreak(text)) {
        ShowMessage(this, SettingsMsg::kSnLineBreak, SettingsMsg::kAttention);
        return;
    }
    DeviceSession& s = *m_pSession;
    // An unchanged number ends the dialog without touching the modem.
    if (s.m_SerialNumber.view() == text) {
        EndDialog(1);
        return;
    }
    if (ShowMessage(this, SettingsMsg::kSnQuestion, SettingsMsg::kAttention, MB_YESNO) != IDYES)
        return;

    // The pause is lifted only after the result message has been shown.
    WorkerPause pause(s, "SN UPDATE");
    bool acknowledged = false;
    RunExchange(this, "Writing the serial number...", [&](ExchangeProgress&) {
        acknowledged = CommandExpect(s.m_Link, Tok::kOkLine, Cmd::SerieLine(text)) != 0;
        if (!acknowledged) return;
        // A read-back without its token, or broken off before "<OK", keeps the old number.
        FixedText<kReadBackRoom> readBack;
        if (CommandQuery(s.m_Link, Cmd::kSerieQuery, Tok::kSerialNumber, readBack,
                         kReadBackRetries))
            StoreSerialReadBack(s, readBack.view());
    });
    // On a failed write the dialog stays open so the user can retry.
    ShowMessage(this, acknowledged ? SettingsMsg::kSnDone : SettingsMsg::kSnError);
    pause.Resume();
    if (acknowledged) EndDialog(1);
}
