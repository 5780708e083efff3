// Where FUSE cannot be used, the library says why before a mount where it
// can tell, and a refused mount gives the refusal's own words; either way
// nothing is left behind and nothing is written on standard error. Each
// case takes away what it needs in a mount namespace of a child's own.

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fuse/fuse_fixture.h"
#include "support/child_result.h"

namespace {

enum class Missing { Device, Helper, MountPermission };

struct Unusable {
    const char* Name;
    Missing What;
    bool PlainUser;
    bool ToldBefore;     // FuseUsable already says no
    const char* Words;   // in the reason FuseServe gives
};

void PrintTo(const Unusable& u, std::ostream* out) { *out << u.Name; }

// Root as in a container that may not mount: CAP_SYS_ADMIN gone from the
// bounding set too, so no program it starts (fusermount3 included) has it.
bool DropMountPermission() {
    if (prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) != 0) return false;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_SYS_ADMIN);
    data[0].permitted &= ~(1u << CAP_SYS_ADMIN);
    data[0].inheritable &= ~(1u << CAP_SYS_ADMIN);
    return syscall(SYS_capset, &header, data) == 0;
}

class FuseUnusableTest : public ::testing::TestWithParam<Unusable> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "taking FUSE away in a mount namespace needs root";
        std::string why;
        if (!FuseUsable(why)) GTEST_SKIP() << "FUSE cannot be used here at all: " << why;
        char pattern[] = "/tmp/dosfm-fuse-unusable-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        ASSERT_EQ(chmod(base.c_str(), 0777), 0);
        ASSERT_EQ(mkdir((base + "/dev").c_str(), 0755), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!base.empty()) std::filesystem::remove_all(base, ignored);
    }
    std::string base;
};

}  // namespace

TEST_P(FuseUnusableTest, SaysWhyAndLeavesNothing) {
    const Unusable& u = GetParam();
    std::string result = ResultOfChild([&]() -> std::string {
        std::string refused = LetEveryUserOpenFuse(base + "/dev");
        if (!refused.empty()) return "(skip: " + refused + ")";
        bool taken = true;
        switch (u.What) {
            case Missing::Device:
                taken = mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "size=64k") == 0;
                break;
            case Missing::Helper:
                taken = mount("tmpfs", "/usr/bin", "tmpfs", MS_NOSUID, "size=64k") == 0 &&
                        setenv("PATH", "/nonexistent", 1) == 0;
                break;
            case Missing::MountPermission:
                taken = DropMountPermission();
                break;
        }
        if (!taken) return "(skip: " + std::string(u.Name) + " cannot be taken away here)";
        if (u.PlainUser && !BecomePlainUser()) return "cannot become the plain user";
        // What the attempt writes on standard error lands in a file.
        std::string said = base + "/stderr.txt";
        int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || dup2(file, 2) < 0) return "no file for standard error";
        close(file);

        std::string found;
        std::string why;
        if (FuseUsable(why) == u.ToldBefore) found += "usable says " + std::string(u.ToldBefore ? "yes" : "no") + "; ";
        if (u.ToldBefore && why.find(u.Words) == std::string::npos) found += "usable's reason: " + why + "; ";
        MemoryTree tree;
        std::string refusal;
        std::unique_ptr<FuseServer> server = FuseServe(tree, base + "/mnt", refusal);
        if (server != nullptr) found += "served; ";
        if (refusal.find(u.Words) == std::string::npos) found += "the refusal: " + refusal + "; ";
        struct stat st;
        if (lstat((base + "/mnt").c_str(), &st) == 0) found += "the mount point is left; ";
        if (stat(said.c_str(), &st) != 0 || st.st_size != 0) found += "standard error was written; ";
        return found.empty() ? "ok" : found;
    });
    if (result.rfind("(skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Missing, FuseUnusableTest,
    ::testing::Values(Unusable{"NoDeviceForRoot", Missing::Device, false, true, "/dev/fuse"},
                      Unusable{"NoDeviceForAPlainUser", Missing::Device, true, true, "/dev/fuse"},
                      Unusable{"NoFusermount", Missing::Helper, true, true, "fusermount3"},
                      Unusable{"NoPermissionToMountForRoot", Missing::MountPermission, false, false, "not permitted"},
                      Unusable{"NoPermissionToMountForAPlainUser", Missing::MountPermission, true, false,
                               "not permitted"}),
    [](const ::testing::TestParamInfo<Unusable>& info) { return info.param.Name; });
