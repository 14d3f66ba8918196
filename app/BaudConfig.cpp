/*
 * Keeps the chosen speed index as one character in a file in the program directory. LoadBaudIndex
 * reads its first byte into the session's current and saved indices, and SaveBaudIndex writes a
 * new digit only when it differs from the saved one.
 */
#include "app/MainDialog.h"
#include "platform/ProgramDir.h"

namespace {
std::string BaudFile(const DeviceSession& s)
{
    return ProgramFile(s.m_ProgramDir, "telvarion.cfg");
}
} // namespace

int CTelvarionPCDlg::LoadBaudIndex()
{
    std::string bytes;
    if (!ReadWholeFile(BaudFile(m_Session), bytes)) {
        m_Session.m_BaudIndex = 2;
        // A saved index of -1 matches no valid index, so the next SaveBaudIndex call with any
        // index from 0 to 9 rewrites the file.
        m_Session.m_SavedBaudIndex = -1;
        return 0;
    }
    const char c = bytes.empty() ? '\0' : bytes[0];
    if (c >= '0' && c <= '4') {
        m_Session.m_BaudIndex = c - '0';
        m_Session.m_SavedBaudIndex = c - '0';
    } else if (bytes.empty() || (c >= '5' && c <= '9')) {
        // No usable speed: start at 38400 and rewrite the file once a modem answers.
        m_Session.m_BaudIndex = 2;
        m_Session.m_SavedBaudIndex = -1;
    } else {
        // Any other first byte, such as a letter, falls back to index 0 and counts it as saved, so
        // saving 0 writes nothing.
        m_Session.m_BaudIndex = 0;
        m_Session.m_SavedBaudIndex = 0;
    }
    return 1;
}

int CTelvarionPCDlg::SaveBaudIndex(int index)
{
    if (index == m_Session.m_SavedBaudIndex) return 1;
    if (index < 0 || index > 9) return 0; // the file holds a single digit
    const std::string digit(1, char('0' + index));
    if (!WriteFileAtomic(BaudFile(m_Session), digit)) return 0;
    m_Session.m_SavedBaudIndex = index;
    return 1;
}
