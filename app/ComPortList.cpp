#include "app/MainDialog.h"
#include "platform/DeviceWatch.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"

std::string ComListEntry(int comNumber, const std::string& device, const std::string& description)
{
    std::string entry = Text::Format("COM%d", comNumber);
    if (device.empty()) return entry;
    if (description.empty()) return entry + " (" + device + ")";
    const size_t slash = device.rfind('/');
    return entry + " (" + device.substr(slash == std::string::npos ? 0 : slash + 1) + ", " +
           description + ")";
}

void CTelvarionPCDlg::FillComPortList()
{
    ResetContent(IDC_COM_LIST);
    m_ComListDevices.clear();
    SerialPort* port = m_Session.Port();
    int count = 0;
    constexpr int kSlots = int(sizeof(m_Session.m_ComPorts) / sizeof(m_Session.m_ComPorts[0]));
    for (int n = 1; n <= 49 && port && count < kSlots; ++n) {
        if (!port->Probe(n)) continue;
        m_Session.m_ComPorts[count++] = n;
        const std::string device = port->DeviceName(n);
        m_ComListDevices.push_back(device);
        AddItem(IDC_COM_LIST, ComListEntry(n, device, port->DeviceDescription(n)));
    }
    m_Session.m_ComPortCount = count;
    if (count > 0) SetCurSel(IDC_COM_LIST, 0);
}

void CTelvarionPCDlg::RefreshComPortList()
{
    const int sel = GetCurSel(IDC_COM_LIST);
    const bool chosen = sel >= 0 && sel < m_Session.m_ComPortCount;
    const int com = chosen ? m_Session.m_ComPorts[sel] : 0;
    const std::string device =
        chosen && size_t(sel) < m_ComListDevices.size() ? m_ComListDevices[size_t(sel)] : "";
    FillComPortList();
    if (!chosen) return;
    // The device is what the user chose; its number may have moved when another one went.
    for (int i = 0; i < m_Session.m_ComPortCount; ++i) {
        const bool same = device.empty() ? m_Session.m_ComPorts[i] == com
                                         : m_ComListDevices[size_t(i)] == device;
        if (same) {
            SetCurSel(IDC_COM_LIST, i);
            return;
        }
    }
}

void CTelvarionPCDlg::WatchDevices(const std::vector<std::string>& dirs)
{
    StopDeviceWatch();
    m_DeviceWatch = DeviceWatch::Start(dirs, [this] { PostComListRefill(); });
}

// Any thread. The list is filled again on the user-interface thread.
void CTelvarionPCDlg::PostComListRefill()
{
    // One refill waiting covers every change before it.
    if (m_RefillPosted.exchange(true)) return;
    std::weak_ptr<int> alive = m_Alive;
    CurrentBackend().Post([this, alive] {
        if (!alive.lock()) return;
        m_RefillPosted = false;
        // Idle is when the user may choose a port; a session has the list disabled, and the
        // change waits for the session's end.
        if (IsEnabled(IDC_COM_LIST))
            RefreshComPortList();
        else
            m_DevicesChangedInSession = true;
    });
}

void CTelvarionPCDlg::StopDeviceWatch()
{
    m_DeviceWatch.reset();
}
