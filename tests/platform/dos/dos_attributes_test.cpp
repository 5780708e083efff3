// The read-only attribute as a file server maps it: the owner's write bit,
// the immutable and append-only flags and a file system mounted read-only
// decide, the same for every user, root included. What this user may do to a
// file that is not read-only is left to the host.

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <iterator>
#include <map>
#include <string>

#include "platform/dos/dos.h"
#include "support/child_result.h"
#include "support/dos_stop.h"
#include "support/dos_tree.h"
#include "support/lookup_count.h"

namespace {

constexpr uid_t Nobody = 65534;

// Sets or clears a host inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL); false when
// the file system has no such flags.
bool SetInodeFlag(const std::string& path, int flag, bool on) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | flag) : (flags & ~flag);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

std::uint16_t OpenCode(const std::string& name) {
    SysFile f;
    SysOpenRead(f, name, 1, IoCheck::Unguarded);
    std::uint16_t code = SysIOResult();
    if (code == 0) SysClose(f);
    return code;
}

}  // namespace

using DosAttributesTest = DosDrivesTest;

// The owner's write bit decides, whoever looks: root's file of mode 644 is a
// plain file for another user as it is for root, and a file whose owner may
// not write it is read-only for everyone, even when others may. Listing asks
// the host nothing more than one look-up per entry for it.
TEST_F(DosAttributesTest, TheOwnersWriteBitDecidesForEveryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    for (const char* dir : {"", "d"}) ASSERT_EQ(chmod(tree.Path(dir).c_str(), 0755), 0);
    struct Case {
        const char* Name;
        mode_t Mode;
        bool NobodysOwn;
        int Attr;
    };
    const Case cases[] = {
        {"ROOTS.TXT", 0644, false, 0x20},   // others may only read it
        {"SECRET.TXT", 0600, false, 0x20},  // others may not even read it
        {"ROOTSRO.TXT", 0444, false, 0x21},
        {"SHARED.TXT", 0666, false, 0x20},
        {"GROUPW.TXT", 0466, false, 0x21},  // others may write, the owner may not
        {"MINE.TXT", 0644, true, 0x20},
        {"MINERO.TXT", 0444, true, 0x21},
    };
    for (const Case& c : cases) {
        std::string host = "d/" + std::string(c.Name);
        for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        tree.File(host, "bytes", c.Mode);
        if (c.NobodysOwn) {
            ASSERT_EQ(chown(tree.Path(host).c_str(), Nobody, Nobody), 0);
        }
    }

    std::map<std::string, int> asRoot = DosFindAttributes("D:\\*.TXT", 0x20);
    for (const Case& c : cases) EXPECT_EQ(asRoot[c.Name], c.Attr) << c.Name << ", as root";

    // As another user: each entry's attribute byte, then the look-ups made.
    std::string seen = ResultOfChild([&] {
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0) return std::string("(could not become another user)");
        LookUpCount count;
        std::map<std::string, int> attrs = DosFindAttributes("D:\\*.TXT", 0x20);
        std::size_t lookUps = count.Count();
        std::string found;
        for (const Case& c : cases) found += static_cast<char>(attrs[c.Name]);
        return found + static_cast<char>(lookUps);
    });
    ASSERT_EQ(seen.size(), std::size(cases) + 1) << seen;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(seen[i]), cases[i].Attr) << cases[i].Name << ", as another user";
    }
    EXPECT_EQ(static_cast<unsigned char>(seen.back()), std::size(cases)) << "look-ups for " << std::size(cases)
                                                                          << " entries";
}

// Neither an immutable nor an append-only file can be rewritten or erased, by
// root either, so both are read-only: opening and erasing are refused with
// error 5, and the file stays as it was.
TEST_F(DosAttributesTest, ImmutableAndAppendOnlyFilesAreReadOnlyEvenForRoot) {
    struct Case {
        const char* what;
        int flag;
    };
    const Case cases[] = {{"immutable", FS_IMMUTABLE_FL}, {"append-only", FS_APPEND_FL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.File("d/frozen.txt", "ice");
        if (!SetInodeFlag(tree.Path("d/frozen.txt"), c.flag, true)) {
            GTEST_SKIP() << "the file system of " << tree.Path("") << " cannot mark a file " << c.what;
        }
        std::map<std::string, int> attrs = DosFindAttributes("D:\\FROZEN.TXT", 0x20);
        std::uint16_t openCode = OpenCode("D:\\FROZEN.TXT");
        int eraseCode = DosRunStopping([] { SysErase("D:\\FROZEN.TXT"); }).Code;
        SetInodeFlag(tree.Path("d/frozen.txt"), c.flag, false);
        EXPECT_EQ(attrs["FROZEN.TXT"], 0x21);
        EXPECT_EQ(openCode, 5);
        EXPECT_EQ(eraseCode, 5);
        EXPECT_EQ(tree.Read("d/frozen.txt"), "ice");
    }
}

// A file system mounted read-only makes its files read-only, for root too:
// listed in a directory of it, reached through a link from another file
// system, and opened or erased by its path.
TEST_F(DosAttributesTest, AFileSystemMountedReadOnlyMakesItsFilesReadOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    tree.Dir("d/ram");
    tree.File("d/plain.txt", "plain");
    ASSERT_EQ(symlink("ram/kept.txt", tree.Path("d/link.txt").c_str()), 0);
    const char* const checks[] = {
        "listed in its directory", "reached through a link from another file system", "opened", "opened through the link",
        "erased", "a file beside the mount point stays a plain file",
    };
    std::string passed = ResultOfChild([&] {
        std::string ram = tree.Path("d/ram");
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", ram.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            return std::string("(no mount namespace of the test's own, or no tmpfs to mount)");
        }
        tree.File("d/ram/kept.txt", "kept");
        if (mount(nullptr, ram.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("(the tmpfs cannot be mounted read-only)");
        }
        std::map<std::string, int> top = DosFindAttributes("D:\\*.*", 0x37);
        const bool results[] = {
            DosFindAttributes("D:\\RAM\\*.*", 0x37)["KEPT.TXT"] == 0x21,
            top["LINK.TXT"] == 0x21,
            OpenCode("D:\\RAM\\KEPT.TXT") == 5,
            OpenCode("D:\\LINK.TXT") == 5,
            DosRunStopping([] { SysErase("D:\\RAM\\KEPT.TXT"); }).Code == 5 && tree.Read("d/ram/kept.txt") == "kept",
            top["PLAIN.TXT"] == 0x20,
        };
        std::string found;
        for (bool result : results) found += result ? '1' : '0';
        return found;
    });
    if (!passed.empty() && passed[0] == '(') GTEST_SKIP() << passed;
    ASSERT_EQ(passed.size(), std::size(checks)) << passed;
    for (std::size_t i = 0; i < std::size(checks); ++i) EXPECT_EQ(passed[i], '1') << checks[i];
}
