/*
 * Checks DescribePortDevice, which finds what a COM port number leads to under the dosdevices
 * folder beside the program location, and PortDeviceStateText, which turns the result into a
 * catalogue text. The fixture points the program location into a temp directory and makes
 * dosdevices there. Link puts com<N> symlinks in it, and pseudo-terminals give real character
 * devices to link to.
 */
#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/app/PortDevice.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PortDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        RestoreBuiltInMessages();
        InitProgramLocation(dir.File("morvane-tessel"));
        mkdir(dir.File("dosdevices").c_str(), 0700);
    }
    void Link(int port, const std::string& target)
    {
        ASSERT_EQ(symlink(target.c_str(), dir.File("dosdevices/com" + std::to_string(port)).c_str()), 0);
    }
    TempDir dir;
};

// The far side of a pseudo-terminal: a character device like a serial port,
// never a host serial device.
struct Pty {
    // slave stays empty when any step fails, which each test asserts before using it.
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = ptsname(master);
    }
    // Closing the master ends the slave device, so the Pty must outlive every check on its slave
    // path.
    ~Pty()
    {
        if (master >= 0)
            close(master);
    }
    int master = -1;
    std::string slave;
};

} // namespace

TEST_F(PortDevice, WhatEachPortLeadsTo)
{
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    Link(3, pty.slave);
    Link(4, dir.File("absent-port"));
    dir.Write("plain-file", "");
    Link(5, dir.File("plain-file"));

    const TPortDevice ready = DescribePortDevice(3);
    EXPECT_EQ(ready.Path, dir.File("dosdevices/com3"));
    EXPECT_EQ(ready.LinkTarget, pty.slave);
    EXPECT_EQ(ready.State, TPortDeviceState::Ready);
    EXPECT_EQ(PortDeviceStateText(ready), "ready");

    const TPortDevice dangling = DescribePortDevice(4);
    EXPECT_EQ(dangling.Path, dir.File("dosdevices/com4"));
    EXPECT_EQ(dangling.LinkTarget, dir.File("absent-port"));
    EXPECT_EQ(dangling.State, TPortDeviceState::BrokenLink);
    EXPECT_EQ(PortDeviceStateText(dangling), "the link leads nowhere");

    EXPECT_EQ(DescribePortDevice(5).State, TPortDeviceState::NotADevice);
    EXPECT_EQ(PortDeviceStateText(DescribePortDevice(5)), "not a serial device");

    // No link: the numbered serial port, which this machine does not have.
    const TPortDevice missing = DescribePortDevice(200);
    // Without a link, the port falls back to /dev/ttyS with the number less one: COM200 gives
    // ttyS199.
    EXPECT_EQ(missing.Path, "/dev/ttyS199");
    EXPECT_EQ(missing.LinkTarget, "");
    EXPECT_EQ(missing.State, TPortDeviceState::Missing);
    EXPECT_EQ(PortDeviceStateText(missing), "no such device");
}

// Root may open every device, so as root the check runs in a child that has
// given up root for an unprivileged user (nobody) first.
TEST_F(PortDevice, ADeviceThisUserMayNotOpenIsReportedSo)
{
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // Mode 0 denies opening to every user but root.
    ASSERT_EQ(chmod(pty.slave.c_str(), 0), 0);
    Link(6, pty.slave);
    if (geteuid() != 0) {
        EXPECT_EQ(DescribePortDevice(6).State, TPortDeviceState::NoPermission);
        return;
    }
    // The user given up to must reach the link: the folders are root's own.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.File("dosdevices").c_str(), 0755), 0);
    constexpr int kCouldNotDrop = 100;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child drops its supplementary groups, then its group, then its user, in that order
    // because after setuid it can no longer change groups; any failure, or root still held, exits
    // with kCouldNotDrop.
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() == 0)
            _exit(kCouldNotDrop);
        // The state travels back as the exit status; _exit skips the atexit handlers and stream
        // flushes inherited from the test process.
        _exit(static_cast<int>(DescribePortDevice(6).State));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), kCouldNotDrop) << "the child could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(TPortDeviceState::NoPermission));
}

TEST(PortDeviceStateText, NoPermissionWithAndWithoutAGroup)
{
    RestoreBuiltInMessages();
    TPortDevice d;
    d.State = TPortDeviceState::NoPermission;
    EXPECT_EQ(PortDeviceStateText(d), "no permission");
    d.Group = "dialout";
    EXPECT_EQ(PortDeviceStateText(d), "no permission: add the user to the group dialout");
    // Only the catalogue text changes and the group is still appended after it, so the state text
    // follows a loaded translation.
    S_PortJoinGroup = "translated ";
    EXPECT_EQ(PortDeviceStateText(d), "translated dialout") << "catalogue texts";
    RestoreBuiltInMessages();
}
