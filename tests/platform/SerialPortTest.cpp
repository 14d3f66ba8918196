// The termios port on real pseudo-terminals, reached through comN links in a program directory.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TempTree.h"
#include "platform/DebugOut.h"
#include "platform/SerialPort.h"

namespace
{

using Ms = std::chrono::milliseconds;

// Uses the monotonic clock, so changes to the wall clock cannot skew the timing checks.
int64_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count();
}

// The fixture's program directory holds comN symlinks: three lead to live pseudo-terminal slaves,
// one dangles, and one leads to a regular file; the port under test is built on that directory.
class PosixPortTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(com1.ok() && com3.ok() && com12.ok()) << "no pseudo-terminals on this machine";
        ASSERT_EQ(symlink(com1.slave().c_str(), (dir / "com1").c_str()), 0);
        ASSERT_EQ(symlink(com3.slave().c_str(), (dir / "com3").c_str()), 0);
        ASSERT_EQ(symlink(com12.slave().c_str(), (dir / "com12").c_str()), 0);
        // This link's target does not exist, which gives the missing-device cases.
        ASSERT_EQ(symlink("/dev/pts/telv-no-such-terminal", (dir / "com5").c_str()), 0);
        const int f = open((dir / "plain.txt").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(f, 0);
        close(f);
        // com6 leads to a regular file, which exists but is not a terminal.
        ASSERT_EQ(symlink((dir / "plain.txt").c_str(), (dir / "com6").c_str()), 0);
        port = MakeSystemSerialPort(dir.path());
        // The log is cleared so that each test's debug-log checks see only its own lines.
        DebugOut::Clear();
    }

    TempDir dir;
    Pty com1, com3, com12;
    std::unique_ptr<SerialPort> port;
};

TEST_F(PosixPortTest, LineSettingsAreRaw8N1WithoutFlowControlAtTheIndexSpeed)
{
    // Indexes 0 to 4 give 9600, 19200, 38400, 57600 and 115200; any other index, including -1,
    // gives 38400.
    struct Row {
        const char* legend;
        int index;
        speed_t speed;
    } rows[] = {
        {"index 2", 2, B38400},
        {"index 7 (outside the table)", 7, B38400},
        {"index -1 (speed not found yet)", -1, B38400},
        {"index 4", 4, B115200},
        {"index 0", 0, B9600},
        {"index 1", 1, B19200},
        {"index 3", 3, B57600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ASSERT_TRUE(port->Open(1, row.index)) << port->LastErrorText();
        termios t{};
        ASSERT_EQ(tcgetattr(com1.master(), &t), 0); // a master reads back its slave's settings
        EXPECT_EQ(cfgetospeed(&t), row.speed);
        EXPECT_EQ(cfgetispeed(&t), row.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_FALSE(t.c_cflag & PARENB);
        EXPECT_FALSE(t.c_cflag & CSTOPB);
        EXPECT_FALSE(t.c_cflag & CRTSCTS);
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_TRUE(t.c_cflag & CREAD);
        // With no software flow control and no input translation, XON, XOFF and CR bytes from a
        // modem arrive exactly as sent.
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY));
        EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK));
        // Non-canonical mode without echo or signals means reads are not held back until a line
        // ends, and ^C is data rather than an interrupt.
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        EXPECT_FALSE(t.c_oflag & OPOST);
        // The port is closed after each row, so the next Open starts from a closed port.
        port->Close();
    }
}

TEST_F(PosixPortTest, EveryByteValueCrossesUnchangedBothWays)
{
    ASSERT_TRUE(port->Open(3, 4));
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i)); // CR, LF, XON, XOFF, NUL, ^C...

    // All 256 values go out in one write, and the master must receive them byte for byte.
    ASSERT_TRUE(port->Write(all.data(), all.size()));
    EXPECT_EQ(com3.Receive(all.size()), all);

    ASSERT_TRUE(com3.Send(all));
    std::string got(256, '\0');
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(port->Read(reinterpret_cast<uint8_t*>(got.data()), 256), 256);
    EXPECT_LT(ElapsedMs(t0), 400) << "a full read returns as soon as its bytes are in";
    EXPECT_EQ(got, all);
    // A further receive on the master must get nothing, which shows that echo is really off.
    EXPECT_EQ(com3.Receive(1, 100), "") << "nothing echoed back to the modem";
}

TEST_F(PosixPortTest, ReadReturnsWhatCameWithinHalfASecond)
{
    ASSERT_TRUE(port->Open(1, 2));
    ASSERT_TRUE(com1.Send("Bye"));
    uint8_t buf[16];
    const auto t0 = std::chrono::steady_clock::now();
    // Sixteen bytes are asked for but only three arrive, so the read waits out its timeout of
    // about half a second and then returns the three; the window from 450 to 1500 ms allows for
    // scheduling slack.
    EXPECT_EQ(port->Read(buf, sizeof buf), 3);
    const int64_t took = ElapsedMs(t0);
    EXPECT_GE(took, 450);
    EXPECT_LE(took, 1500);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "Bye");
}

TEST_F(PosixPortTest, PurgeDropsWhatHasArrived)
{
    ASSERT_TRUE(port->Open(1, 2));
    ASSERT_TRUE(com1.Send("stale"));
    // The pause gives the stale bytes time to reach the slave, so the purge has something to drop.
    std::this_thread::sleep_for(Ms(50));
    port->PurgeInput();
    ASSERT_TRUE(com1.Send("new"));
    uint8_t buf[3];
    ASSERT_EQ(port->Read(buf, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "new");
}

// The port reads ahead into its own buffer; what the matchers see must be exactly the stream.
TEST_F(PosixPortTest, BytesComeInOrderAcrossBufferRefills)
{
    std::string stream;
    // The pattern repeats every 251 bytes, which matches neither the buffer size nor any of the
    // chunk sizes.
    for (int i = 0; i < 20000; ++i)
        stream.push_back(char(i % 251)); // no period that lines up with a buffer's size
    // Chunk sizes around the buffer's 4 KB, so reads find it full, part-full and empty.
    const size_t chunks[] = {1, 4095, 4097, 333, 4096, 7378};
    // Each row's reads cycle through readSizes; the third row reads 1, 4095, 7, 4097, 1, then 1
    // and 4095 again, and so on.
    struct Row {
        const char* legend;
        std::vector<int> readSizes; // used in turn
    } rows[] = {
        {"one byte a read, as the matchers read", {1}},
        {"blocks larger than the buffer", {5000}},
        {"one byte, then blocks that straddle refills", {1, 4095, 7, 4097, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ASSERT_TRUE(port->Open(1, 4));
        // The modem thread sends in chunks that cycle through chunks, so the way bytes arrive
        // never lines up with the reader's request sizes.
        std::thread modem([&] {
            size_t at = 0;
            for (size_t i = 0; at < stream.size(); ++i) {
                const size_t n = std::min(chunks[i % std::size(chunks)], stream.size() - at);
                EXPECT_TRUE(com1.Send(stream.substr(at, n)));
                at += n;
            }
        });
        std::string got;
        std::vector<uint8_t> buf(8192);
        for (size_t i = 0; got.size() < stream.size(); ++i) {
            // The last read is cut down to what remains of the stream, so every read can demand
            // exactly its size back.
            const int want = std::min<int>(row.readSizes[i % row.readSizes.size()],
                                           int(stream.size() - got.size()));
            const int r = port->Read(buf.data(), want);
            // The modem keeps sending until the whole stream is out, so a short read here means
            // the port returned early or lost bytes.
            ASSERT_EQ(r, want) << "after " << got.size() << " bytes";
            got.append(reinterpret_cast<const char*>(buf.data()), size_t(r));
        }
        modem.join();
        EXPECT_TRUE(got == stream) << "the bytes differ from the stream sent";
        uint8_t b;
        // After the whole stream, one more read times out with 0, which shows there are no extra
        // or duplicated bytes.
        EXPECT_EQ(port->Read(&b, 1), 0) << "nothing more than was sent";
        port->Close();
    }
}

// Bytes the port has read ahead belong to the line as much as the OS's do.
TEST_F(PosixPortTest, BytesReadAheadAreDroppedWithTheLine)
{
    struct Row {
        const char* legend;
        std::function<void(SerialPort&)> drop;
    } rows[] = {
        {"purge", [](SerialPort& p) { p.PurgeInput(); }},
        {"close and open again",
         [](SerialPort& p) {
             p.Close();
             ASSERT_TRUE(p.Open(1, 2));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ASSERT_TRUE(port->Open(1, 2));
        ASSERT_TRUE(com1.Send("0123456789"));
        std::this_thread::sleep_for(Ms(50)); // all ten are in before the first read
        uint8_t b = 0;
        // This read pulls the waiting bytes into the port's read-ahead buffer; taking one leaves
        // nine there, and the drop must discard those too.
        ASSERT_EQ(port->Read(&b, 1), 1);
        ASSERT_EQ(b, '0');
        row.drop(*port);
        ASSERT_TRUE(com1.Send("new"));
        std::string got;
        // At most three reads are made, and any stale byte would come before "new" and break the
        // equality.
        for (int i = 0; i < 3 && port->Read(&b, 1) == 1; ++i)
            got.push_back(char(b));
        EXPECT_EQ(got, "new");
        port->Close();
    }
}

TEST_F(PosixPortTest, CancelFailsReadsEvenWithBytesReadAhead)
{
    ASSERT_TRUE(port->Open(1, 2));
    ASSERT_TRUE(com1.Send("0123456789"));
    std::this_thread::sleep_for(Ms(50));
    uint8_t b = 0;
    ASSERT_EQ(port->Read(&b, 1), 1);
    // Cancel comes while nine bytes still sit in the read-ahead buffer, and the next read must
    // fail instead of serving them.
    port->Cancel();
    EXPECT_EQ(port->Read(&b, 1), -1);
    port->Close();
    // Reopening clears the cancel along with the old buffer, so the next byte read is the freshly
    // sent one.
    ASSERT_TRUE(port->Open(1, 2));
    ASSERT_TRUE(com1.Send("y"));
    ASSERT_EQ(port->Read(&b, 1), 1);
    EXPECT_EQ(b, 'y') << "the bytes read ahead went with the cancelled open";
}

TEST_F(PosixPortTest, CancelEndsAPendingReadAtOnceUntilTheNextOpen)
{
    ASSERT_TRUE(port->Open(1, 2));
    std::atomic<int> result{1000};
    std::atomic<int64_t> cancelledAtUs{0}, returnedAtUs{0};
    const auto t0 = std::chrono::steady_clock::now();
    auto usSince = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - t0)
            .count();
    };
    // The reader blocks with nothing incoming; Cancel from the main thread must end it within 300
    // ms, which is before the half-second read timeout would have run out.
    std::thread reader([&] {
        uint8_t buf[64];
        result = port->Read(buf, sizeof buf);
        returnedAtUs = usSince();
    });
    std::this_thread::sleep_for(Ms(100));
    cancelledAtUs = usSince();
    port->Cancel();
    reader.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_LT(returnedAtUs - cancelledAtUs, 300'000) << "the read did not end at the cancel";
    EXPECT_TRUE(port->Cancelled());

    // Even with a byte waiting, reads keep failing at once and writes fail until the port is
    // reopened.
    ASSERT_TRUE(com1.Send("x"));
    uint8_t b;
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(port->Read(&b, 1), -1);
    EXPECT_LT(ElapsedMs(t1), 400);
    EXPECT_FALSE(port->Write("AT\r\n", 4));

    port->Close();
    // Close followed by Open resets the cancelled state.
    ASSERT_TRUE(port->Open(1, 2));
    EXPECT_FALSE(port->Cancelled());
    ASSERT_TRUE(com1.Send("y"));
    EXPECT_EQ(port->Read(&b, 1), 1);
    EXPECT_EQ(b, 'y');
}

TEST_F(PosixPortTest, CancelEndsAWriteNobodyTakes)
{
    ASSERT_TRUE(port->Open(1, 2));
    const std::string big(1 << 20, 'x'); // far more than a pseudo-terminal buffers
    std::atomic<int> ok{-1};
    // Nobody reads the master, so the write blocks once the pseudo-terminal fills, and Cancel must
    // make it return false within a second; -1 would mean the writer never assigned a result.
    std::thread writer([&] { ok = port->Write(big.data(), big.size()) ? 1 : 0; });
    std::this_thread::sleep_for(Ms(100));
    const auto t0 = std::chrono::steady_clock::now();
    port->Cancel();
    writer.join();
    EXPECT_EQ(ok.load(), 0);
    EXPECT_LT(ElapsedMs(t0), 1000);
}

TEST_F(PosixPortTest, OpenIsExclusive)
{
    ASSERT_TRUE(port->Open(12, 2));
    auto other = MakeSystemSerialPort(dir.path());
    // A second port object on the same directory is refused while the first holds com12, with the
    // Busy error and a message.
    EXPECT_FALSE(other->Open(12, 2));
    EXPECT_EQ(other->LastError(), PortError::Busy);
    EXPECT_FALSE(other->LastErrorText().empty());
    EXPECT_FALSE(other->Probe(12)) << "a port in use is not offered";
    // Probe reports false even to the object that holds the port open.
    EXPECT_FALSE(port->Probe(12));
    EXPECT_TRUE(other->Open(3, 2)) << "other ports stay free";
    other->Close();

    port->Close();
    // Once the first object closes it, the port is free for the other one.
    EXPECT_TRUE(other->Open(12, 2));
}

TEST_F(PosixPortTest, OpeningAgainWithoutClosingReconfigures)
{
    ASSERT_TRUE(port->Open(1, 2));
    ASSERT_TRUE(port->Open(1, 4)) << "the port must not lock itself out";
    termios t{};
    ASSERT_EQ(tcgetattr(com1.master(), &t), 0);
    // The second Open's index 4 took effect, giving 115200.
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
}

TEST_F(PosixPortTest, ProbeAndDeviceNameFollowTheLinks)
{
    struct Row {
        const char* legend;
        int com;
        bool present;
        std::string device;
    } rows[] = {
        {"link com1", 1, true, com1.slave()},
        {"link com3", 3, true, com3.slave()},
        {"link com12", 12, true, com12.slave()},
        {"dangling link com5: missing, not some other device", 5, false, ""},
        {"link to a plain file", 6, false, dir / "plain.txt"},
        {"COM0", 0, false, ""},
        {"negative number", -4, false, ""},
    };
    // A dangling link gives no device name, a link to a plain file still names the file but is not
    // offered, and numbers of 0 or below give neither a device nor a name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(port->Probe(row.com), row.present);
        EXPECT_EQ(port->DeviceName(row.com), row.device);
    }
    EXPECT_FALSE(port->IsOpen()) << "probing leaves nothing open";
}

TEST_F(PosixPortTest, OpenFailuresSayWhy)
{
    struct Row {
        const char* legend;
        int com;
        PortError error;
    } rows[] = {
        {"dangling link", 5, PortError::OsFailure},
        {"not a terminal", 6, PortError::BadArgument},
        {"COM0", 0, PortError::BadArgument},
    };
    // Each failure leaves the port closed, so Read returns -1 and Write returns false, the same as
    // on a port that was never opened.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_FALSE(port->Open(row.com, 2));
        EXPECT_EQ(port->LastError(), row.error);
        EXPECT_FALSE(port->LastErrorText().empty());
        EXPECT_FALSE(port->IsOpen());
        uint8_t b;
        EXPECT_EQ(port->Read(&b, 1), -1);
        EXPECT_FALSE(port->Write("x", 1));
    }
}

TEST_F(PosixPortTest, AVanishedLineFailsAtOnce)
{
    ASSERT_TRUE(port->Open(1, 2));
    com1.CloseMaster(); // the adapter is pulled
    uint8_t b;
    const auto t0 = std::chrono::steady_clock::now();
    // The read fails at once instead of waiting out its timeout, and the following write fails
    // too.
    EXPECT_EQ(port->Read(&b, 1), -1);
    EXPECT_FALSE(port->Write("AT\r\n", 4));
    EXPECT_LT(ElapsedMs(t0), 400) << "no read timeout on a line that is gone";
}

// Opening as someone who may not: the debug log and the error's advice name the group that
// owns the device.
TEST_F(PosixPortTest, PermissionDeniedNamesTheDevicesGroup)
{
    struct stat st {
    };
    // The expected texts use the slave's actual group, or its numeric gid when that group has no
    // name.
    ASSERT_EQ(stat(com1.slave().c_str(), &st), 0);
    const group* gr = getgrgid(st.st_gid);
    const std::string groupName = gr ? gr->gr_name : std::to_string(st.st_gid);
    // This is the exact line the debug log must hold, including the trailing CRLF.
    const std::string hint = "No permission to open " + com1.slave() +
                             ": the user must be a member of the group \"" + groupName +
                             "\" (sudo usermod -aG " + groupName + " $USER, then log in again)\r\n";
    const std::string advice = com1.slave() + " belongs to the group " + groupName +
                               ". Add your user to the group " + groupName +
                               ", then log in again.";

    const bool root = geteuid() == 0;
    if (!root) {
        ASSERT_EQ(chmod(com1.slave().c_str(), 0), 0); // the owner shuts itself out
    }

    // The checks run in a forked child that reports through its exit code, because a root parent
    // must first drop to another user, which cannot be undone in the test process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root is never refused: become nobody (no supplementary groups) first.
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        auto p = MakeSystemSerialPort(dir.path());
        DebugOut::Clear();
        if (p->Open(1, 2)) _exit(11);
        if (p->LastError() != PortError::NoPermission) _exit(12);
        if (!DebugOut::Contains(hint)) _exit(13);
        if (p->LastErrorAdvice() != advice) _exit(16);
        DebugOut::Clear();
        // Listed all the same, so that Connect can say why it is refused.
        if (!p->Probe(1)) _exit(14);
        // Probing the refused device writes the hint again, which is why the log is cleared before
        // the Probe call.
        if (!DebugOut::Contains(hint)) _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The owner's access to the slave is given back once the child has finished.
    if (!root) {
        chmod(com1.slave().c_str(), 0620);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 privileges, 11 opened, 12 wrong error, 13/15 no hint, 14 not listed, 16 advice";
}

} // namespace
