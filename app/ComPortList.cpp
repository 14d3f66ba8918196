#include "app/MainDialog.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"

void CTelvarionPCDlg::FillComPortList()
{
    ResetContent(IDC_COM_LIST);
    SerialPort* port = m_Session.Port();
    int count = 0;
    constexpr int kSlots = int(sizeof(m_Session.m_ComPorts) / sizeof(m_Session.m_ComPorts[0]));
    for (int n = 1; n <= 49 && port && count < kSlots; ++n) {
        if (!port->Probe(n)) continue;
        m_Session.m_ComPorts[count++] = n;
        std::string entry = Text::Format("COM%d", n);
        const std::string device = port->DeviceName(n);
        if (!device.empty()) entry += " (" + device + ")";
        AddItem(IDC_COM_LIST, entry);
    }
    m_Session.m_ComPortCount = count;
    if (count > 0) SetCurSel(IDC_COM_LIST, 0);
}
