/*
 * Builds a one-line description of the running system from uname. When /etc/os-release has a
 * PRETTY_NAME, that name is appended in parentheses.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>

#include "platform/ProgramDir.h"

namespace {
// PRETTY_NAME of os-release, without its quotes; "" when there is none.
std::string PrettyName()
{
    std::string text;
    if (!ReadWholeFile("/etc/os-release", text)) return {};
    const std::string key = "PRETTY_NAME=";
    // Searching for the key after a newline matches it only at the start of a line, and rfind
    // takes the last such line. A key on the very first line has no newline before it and is
    // checked separately.
    size_t at = text.rfind("\n" + key);
    if (at != std::string::npos)
        ++at;
    else if (text.compare(0, key.size(), key) == 0)
        at = 0;
    else
        return {};
    std::string value = text.substr(at + key.size());
    value = value.substr(0, value.find('\n'));
    // When the value starts with a quote, its first and last characters are dropped.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}
} // namespace

std::string OsDescription()
{
    std::string out;
    struct utsname u {};
    if (uname(&u) == 0)
        out = std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
    else
        out = "unknown";
    const std::string pretty = PrettyName();
    if (!pretty.empty()) out += " (" + pretty + ")";
    return out;
}
