/*
 * Loads, parses, serializes and saves the caster list file for a CasterConfig record. A strict
 * byte-level reader accepts only the tag layout the serializer writes. It descends from <config>
 * into <current> and <servers> and stops at the first unexpected byte, flagging values too long
 * for their storage or holding a NUL as cut. Loading keeps a copy of any file that did not parse
 * whole or was cut, before a save can rewrite it, and blocks saving over a file it could not read.
 * Each public function takes the record's recursive mutex, so nested calls from a locked caller do
 * not deadlock.
 */
#include "config/CasterConfig.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/DebugOut.h"
#include "platform/ProgramDir.h"
#include "platform/Text.h"

namespace
{

constexpr const char* kFileName = "ntripcfg.txt";
// A file that did not load whole is kept here before any save can replace it.
constexpr const char* kBadCopyName = "ntripcfg.txt.bad";
// Caster and APN passwords: the owner's alone.
constexpr mode_t kPrivateMode = 0600;

// Only the exact text "yes" counts; anything else, empty included, is written back as "no".
bool IsYes(const CfgText& t)
{
    return t == "yes";
}

// The strict byte-level matcher: exactly the tags the writer produces, nothing else.
class CfgReader
{
  public:
    explicit CfgReader(std::string_view in) : in_(in) {}

    // Skips space, CR and LF; then "<" and the element's first letter. False on anything else.
    bool NextTag(char& letter)
    {
        while (pos_ < in_.size() && (in_[pos_] == ' ' || in_[pos_] == '\r' || in_[pos_] == '\n'))
            ++pos_;
        if (pos_ >= in_.size() || in_[pos_] != '<') return false;
        ++pos_;
        return Byte(letter);
    }
    // Takes one byte and advances; false at the end of input, leaving c unchanged.
    bool Byte(char& c)
    {
        if (pos_ >= in_.size()) return false;
        c = in_[pos_++];
        return true;
    }
    // The rest of a tag, byte for byte.
    bool Expect(std::string_view lit)
    {
        // pos_ never passes the end, and substr clamps a short tail, so a truncated tag compares
        // unequal and fails; pos_ moves only on a match.
        if (in_.substr(pos_, lit.size()) != lit) return false;
        pos_ += lit.size();
        return true;
    }
    // Value bytes up to the next "<" (consumed), then the rest of the closing tag.
    bool Value(CfgText& out, std::string_view closeRest)
    {
        // A value ends at the first '<' after it: "ab<cd</name>" gives "ab", then fails on the
        // closing tag.
        const size_t lt = in_.find('<', pos_);
        if (lt == std::string_view::npos) return false;
        const std::string_view v = in_.substr(pos_, lt - pos_);
        // Longer than the storage, or holding a NUL the text cannot carry: the record loses bytes.
        if (v.size() > CfgText::kCapacity - 1 || v.find('\0') != std::string_view::npos)
            cut_ = true;
        // The value is still stored and parsing goes on; the flag reaches the caller only through
        // Cut().
        out = v;
        pos_ = lt + 1;
        return Expect(closeRest);
    }
    // `<name value="yes">` or `<name value="no">` after its first letter; flag gets the word.
    bool Flag(std::string_view nameRest, CfgText& flag)
    {
        // Only the two exact spellings pass: value="Yes" fails the whole file.
        if (!Expect(nameRest) || !Expect(" value=\"")) return false;
        if (Expect("yes\">")) {
            flag = "yes";
            return true;
        }
        if (Expect("no\">")) {
            flag = "no";
            return true;
        }
        return false;
    }
    // One or two decimal digits, then ">".
    bool EntryNumber()
    {
        // The number's shape is checked but its value is never used: "7>" passes on its second
        // byte, "12>" on its third, and "1x>" fails.
        char a, b;
        if (!Byte(a) || !Byte(b) || !IsDigit(a)) return false;
        if (b == '>') return true;
        char close;
        return IsDigit(b) && Byte(close) && close == '>';
    }
    bool Cut() const { return cut_; }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view in_;
    size_t pos_ = 0;
    bool cut_ = false; // some value was longer than its storage
};

// Reads <user> and <password> in any order and any number of times, a later one overwriting an
// earlier, until </auth>; any other tag fails.
bool ReadAuth(CfgReader& r, CasterConfig& cfg)
{
    for (;;) {
        char c;
        if (!r.NextTag(c)) return false;
        switch (c) {
        case 'u':
            if (!r.Expect("ser>") || !r.Value(cfg.m_AuthUser, "/user>")) return false;
            break;
        case 'p':
            if (!r.Expect("assword>") || !r.Value(cfg.m_AuthPassword, "/password>")) return false;
            break;
        case '/':
            return r.Expect("auth>");
        default:
            return false;
        }
    }
}

// As ReadAuth, for <apn>, <user> and <password> until </carrier>.
bool ReadCarrier(CfgReader& r, CasterConfig& cfg)
{
    for (;;) {
        char c;
        if (!r.NextTag(c)) return false;
        switch (c) {
        case 'a':
            if (!r.Expect("pn>") || !r.Value(cfg.m_CarrierApn, "/apn>")) return false;
            break;
        case 'u':
            if (!r.Expect("ser>") || !r.Value(cfg.m_CarrierUser, "/user>")) return false;
            break;
        case 'p':
            if (!r.Expect("assword>") || !r.Value(cfg.m_CarrierPassword, "/password>"))
                return false;
            break;
        case '/':
            return r.Expect("carrier>");
        default:
            return false;
        }
    }
}

bool ReadCurrent(CfgReader& r, CasterConfig& cfg)
{
    // m_HasCurrent becomes 1 only if a <server> tag appeared, so the "<current></current>" written
    // for no choice reads back as 0.
    bool namedServer = false;
    // The <Telvarion> value under <current> is read and dropped.
    CfgText ignored;
    for (;;) {
        char c;
        if (!r.NextTag(c)) return false;
        switch (c) {
        case 's':
            if (!r.Expect("erver>") || !r.Value(cfg.m_ServerIndex, "/server>")) return false;
            namedServer = true;
            break;
        case 'a':
            // The opening tag's yes or no goes to m_Auth; the children follow until </auth>.
            if (!r.Flag("uth", cfg.m_Auth) || !ReadAuth(r, cfg)) return false;
            break;
        case 'c':
            if (!r.Flag("arrier", cfg.m_Carrier) || !ReadCarrier(r, cfg)) return false;
            break;
        case 'A':
            if (!r.Expect("utoConnection>") || !r.Value(cfg.m_AutoConnection, "/AutoConnection>"))
                return false;
            break;
        case 'm':
            // The flag and the value share one element, as in <mountpoint
            // value="no">name</mountpoint>.
            if (!r.Flag("ountpoint", cfg.m_MountpointAuto) ||
                !r.Value(cfg.m_Mountpoint, "/mountpoint>"))
                return false;
            break;
        case 'T':
            if (!r.Expect("elvarion>") || !r.Value(ignored, "/Telvarion>")) return false;
            break;
        case '/':
            if (!r.Expect("current>")) return false;
            cfg.m_HasCurrent = namedServer ? 1 : 0;
            return true;
        default:
            return false;
        }
    }
}

// One <sv> after "<s". The entry is kept apart until its "</sv>", so a cut-off entry leaves
// nothing behind; complete entries go to the next free place in file order, whatever their
// number says, so the table is neither overrun nor left with holes.
bool ReadEntry(CfgReader& r, CasterConfig& cfg)
{
    // A 26th entry fails the parse rather than writing past the table; the entries before it stay
    // in cfg.
    if (cfg.m_ServerCount >= kMaxServers) return false;
    if (!r.Expect("v num=") || !r.EntryNumber()) return false;
    // Fields go into a local entry; cfg changes only at </sv>.
    CasterServer sv;
    bool hasVersion = false;
    for (;;) {
        char c;
        if (!r.NextTag(c)) return false;
        bool ok = false;
        switch (c) {
        case 'n':
            ok = r.Expect("ame>") && r.Value(sv.m_Name, "/name>");
            break;
        case 'i':
            ok = r.Expect("p>") && r.Value(sv.m_Address, "/ip>");
            break;
        case 'p':
            ok = r.Expect("ort>") && r.Value(sv.m_Port, "/port>");
            break;
        case 'u':
            ok = r.Expect("ser>") && r.Value(sv.m_User, "/user>");
            break;
        case 'P':
            ok = r.Expect("assword>") && r.Value(sv.m_Password, "/Password>");
            break;
        case 'T':
            ok = r.Expect("elvarion>") && r.Value(sv.m_IsDevice, "/Telvarion>");
            break;
        case 'v':
            ok = r.Expect("ntrip>") && r.Value(sv.m_Version, "/vntrip>");
            hasVersion = true;
            break;
        case '/':
            if (!r.Expect("sv>")) return false;
            // An entry without <vntrip> gets version "1".
            if (!hasVersion) sv.m_Version = "1";
            cfg.m_Servers[cfg.m_ServerCount] = sv;
            ++cfg.m_ServerCount;
            return true;
        // An unknown tag letter leaves ok false, so it fails like a malformed known tag.
        default:
            break;
        }
        if (!ok) return false;
    }
}

bool ReadServers(CfgReader& r, CasterConfig& cfg)
{
    for (;;) {
        char c;
        if (!r.NextTag(c)) return false;
        switch (c) {
        case 's':
            if (!ReadEntry(r, cfg)) return false;
            break;
        case '/':
            return r.Expect("servers>");
        default:
            return false;
        }
    }
}

// Returns 1 only when "</config>" is reached. Any failure returns 0 with whatever was read still
// in cfg: a file cut after the third </sv> keeps three entries.
int Parse(CasterConfig& cfg, std::string_view bytes, bool* cut)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    cfg.Reset();
    CfgReader r(bytes);
    int result = 0;
    char c;
    // The first tag must be <config>; otherwise nothing is read and cfg keeps the defaults.
    if (r.NextTag(c) && c == 'c' && r.Expect("onfig>")) {
        for (;;) {
            if (!r.NextTag(c)) break;
            if (c == 'c') {
                if (!r.Expect("urrent>") || !ReadCurrent(r, cfg)) break;
            } else if (c == 's') {
                if (!r.Expect("ervers>") || !ReadServers(r, cfg)) break;
            } else if (c == '/') {
                if (r.Expect("config>")) result = 1;
                break;
            } else {
                break;
            }
        }
    }
    // Reported whatever the result, so the loader can keep a copy of a file that parsed whole but
    // lost bytes.
    if (cut) *cut = r.Cut();
    return result;
}

// Writes the value as it is, unescaped, between its tags.
void Line(std::string& out, std::string_view open, const CfgText& value, std::string_view close)
{
    out.append(open);
    out.append(value.view());
    out.append(close);
}

} // namespace

// m_Auth defaults to "yes" and every other text to empty; m_FileUnreadable is cleared so the next
// load decides it again.
void CasterConfig::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    m_ServerIndex.Clear();
    m_Auth = "yes";
    m_AuthUser.Clear();
    m_AuthPassword.Clear();
    m_AutoConnection.Clear();
    m_Carrier.Clear();
    m_CarrierUser.Clear();
    m_CarrierPassword.Clear();
    m_CarrierApn.Clear();
    m_Mountpoint.Clear();
    m_MountpointAuto.Clear();
    m_ServerCount = 0;
    m_HasCurrent = 0;
    m_Servers.fill(CasterServer{});
    m_FileUnreadable = false;
}

void CasterConfig::CopyFrom(const CasterConfig& o)
{
    // std::recursive_mutex cannot be copied, so the fields are copied one by one. scoped_lock
    // takes both mutexes without deadlocking against a copy the other way.
    std::scoped_lock lock(mutex, o.mutex);
    m_ServerIndex = o.m_ServerIndex;
    m_Auth = o.m_Auth;
    m_AuthUser = o.m_AuthUser;
    m_AuthPassword = o.m_AuthPassword;
    m_AutoConnection = o.m_AutoConnection;
    m_Carrier = o.m_Carrier;
    m_CarrierUser = o.m_CarrierUser;
    m_CarrierPassword = o.m_CarrierPassword;
    m_CarrierApn = o.m_CarrierApn;
    m_Mountpoint = o.m_Mountpoint;
    m_MountpointAuto = o.m_MountpointAuto;
    m_ServerCount = o.m_ServerCount;
    m_HasCurrent = o.m_HasCurrent;
    m_Servers = o.m_Servers;
    m_FileUnreadable = o.m_FileUnreadable;
}

std::string SerializeCasterConfig(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    std::string out;
    out.reserve(512 + 256 * size_t(kMaxServers));
    out.append("<config>\r\n");
    // With no current choice, the empty "<current></current>" is written, which reads back with
    // m_HasCurrent 0.
    if (cfg.m_HasCurrent != 0) {
        out.append("<current>\r\n");
        Line(out, "<server>", cfg.m_ServerIndex, "</server>\r\n");
        out.append(IsYes(cfg.m_Auth) ? "<auth value=\"yes\">\r\n" : "<auth value=\"no\">\r\n");
        Line(out, "<user>", cfg.m_AuthUser, "</user>\r\n");
        Line(out, "<password>", cfg.m_AuthPassword, "</password>\r\n</auth>\r\n");
        // With carrier not "yes", the APN, user and password are left out of the file and lost on
        // the next load.
        if (IsYes(cfg.m_Carrier)) {
            out.append("<carrier value=\"yes\">\r\n");
            Line(out, "<apn>", cfg.m_CarrierApn, "</apn>\r\n");
            Line(out, "<user>", cfg.m_CarrierUser, "</user>\r\n");
            Line(out, "<password>", cfg.m_CarrierPassword, "</password>\r\n</carrier>\r\n");
        } else {
            out.append("<carrier value=\"no\"></carrier>\r\n");
        }
        Line(out, "<AutoConnection>", cfg.m_AutoConnection, "</AutoConnection>\r\n");
        Line(out,
             IsYes(cfg.m_MountpointAuto) ? "<mountpoint value=\"yes\">"
                                         : "<mountpoint value=\"no\">",
             cfg.m_Mountpoint, "</mountpoint>\r\n");
        out.append("</current>\r\n");
    } else {
        out.append("<current></current>\r\n");
    }
    out.append("<servers>\r\n");
    // Clamped to 0..kMaxServers so a bad count never reads outside m_Servers.
    const int count = cfg.m_ServerCount < 0 ? 0 : std::min(cfg.m_ServerCount, kMaxServers);
    for (int i = 0; i < count; ++i) {
        const CasterServer& sv = cfg.m_Servers[size_t(i)];
        // Entries are renumbered from 0 in table order; at most two digits, as EntryNumber
        // accepts.
        out.append(Text::Format("<sv num=%d>\r\n", i));
        Line(out, "<name>", sv.m_Name, "</name>\r\n");
        Line(out, "<ip>", sv.m_Address, "</ip>\r\n");
        Line(out, "<port>", sv.m_Port, "</port>\r\n");
        Line(out, "<user>", sv.m_User, "</user>\r\n");
        Line(out, "<Password>", sv.m_Password, "</Password>\r\n");
        Line(out, "<Telvarion>", sv.m_IsDevice, "</Telvarion>\r\n");
        Line(out, "<vntrip>", sv.m_Version, "</vntrip>\r\n");
        out.append("</sv>\r\n");
    }
    out.append("</servers>\r\n");
    out.append("</config>\r\n");
    return out;
}

int ParseCasterConfig(CasterConfig& cfg, const std::string& bytes)
{
    return Parse(cfg, bytes, nullptr);
}

int LoadCasterConfig(CasterConfig& cfg, const std::string& dir)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    // Reset first, so a missing or unreadable file leaves the defaults.
    cfg.Reset();
    const std::string path = ProgramFile(dir, kFileName);
    std::string bytes;
    if (int error = 0; !ReadWholeFile(path, bytes, &error)) {
        if (error == ENOENT) {
            // Exclusive: never clobbers a file that appeared meanwhile.
            CreateEmptyFile(path, kPrivateMode);
            // Returns 0 with the defaults. The empty file later parses to 0 too, and gets no .bad
            // copy since its bytes are empty.
            return 0;
        }
        // Nothing of it can be copied aside: the file itself is what stays.
        cfg.m_FileUnreadable = true;
        DebugOut::Writef("%s cannot be read (%s): it stays as it is and is not saved over\r\n",
                         path.c_str(), std::generic_category().message(error).c_str());
        return 0;
    }
    bool cut = false;
    const int result = Parse(cfg, bytes, &cut);
    // The next save rewrites the file from the record: keep what the record could not hold.
    if ((result == 0 || cut) && !bytes.empty())
        WriteFileAtomic(ProgramFile(dir, kBadCopyName), bytes, kPrivateMode);
    return result;
}

bool SaveCasterConfig(const CasterConfig& cfg, const std::string& dir)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    const std::string path = ProgramFile(dir, kFileName);
    // Refused before serializing, so the file that could not be read is left as it is.
    if (cfg.m_FileUnreadable) {
        DebugOut::Writef("%s not saved: it could not be read when loaded\r\n", path.c_str());
        return false;
    }
    return WriteFileAtomic(path, SerializeCasterConfig(cfg), kPrivateMode);
}

int CurrentServerIndex(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    // Only the value the reader sets, 1, counts as a choice.
    if (cfg.m_HasCurrent != 1) return -1;
    const int i = Text::ToInt(cfg.m_ServerIndex.view());
    // With five entries, "3" gives 3 and "7" gives -1.
    return (i >= 0 && i < cfg.m_ServerCount && i < kMaxServers) ? i : -1;
}

const CasterServer* CurrentServer(const CasterConfig& cfg)
{
    const int i = CurrentServerIndex(cfg);
    // The pointer into m_Servers is returned after the lock is released; a caller holds cfg.mutex
    // around its use so its contents cannot change under it.
    return i < 0 ? nullptr : &cfg.m_Servers[size_t(i)];
}

void ChooseServer(CasterConfig& cfg, int i)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    // An index outside the list changes nothing.
    if (i < 0 || i >= cfg.m_ServerCount || i >= kMaxServers) return;
    // m_HasCurrent is left as it is, so CurrentServer stays nullptr until it is 1.
    cfg.m_ServerIndex = std::to_string(i);
    cfg.m_AuthUser = cfg.m_Servers[size_t(i)].m_User;
    cfg.m_AuthPassword = cfg.m_Servers[size_t(i)].m_Password;
}
