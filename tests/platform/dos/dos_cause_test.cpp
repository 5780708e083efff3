// The cause of the last failing call, beside its DOS code: each refusal names
// its own, a cause never passes from one failing call to the next, and a call
// that succeeds leaves the last one as it was. The host's own refusals are
// met through the keys by an unprivileged user (hostile_permissions_test).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "support/dos_tree.h"

namespace {

class DosCauseTest : public DosDrivesTest {
protected:
    void SetUp() override {
        DosDrivesTest::SetUp();
        tree.File("d/a.txt", "hello");
        tree.Dir("d/sub");
        SysIOResult();
    }
};

std::uint16_t Create(const std::string& name) {
    SysFile f;
    SysCreate(f, name, 1, IoCheck::Unguarded);
    std::uint16_t code = SysIOResult();
    if (code == 0) SysClose(f);
    return code;
}

std::uint16_t Open(const std::string& name) {
    SysFile f;
    SysOpenRead(f, name, 1, IoCheck::Unguarded);
    std::uint16_t code = SysIOResult();
    if (code == 0) SysClose(f);
    return code;
}

std::uint16_t Rename(const std::string& from, const std::string& to) {
    SysRename(from, to, IoCheck::Unguarded);
    return SysIOResult();
}

TEST_F(DosCauseTest, EachRefusalNamesItsCause) {
    struct Case {
        const char* Name;
        std::function<std::uint16_t()> Call;
        std::uint16_t Code;
        SysCause Cause;
    };
    const Case cases[] = {
        {"a new file with a blank", [] { return Create("D:\\MY FILE.TXT"); }, DosPathNotFound, SysCause::Blank},
        {"a new file with a forbidden character", [] { return Create("D:\\A+B.TXT"); }, DosPathNotFound,
         SysCause::BadName},
        {"a new file named as a device", [] { return Create("D:\\NUL.TXT"); }, DosPathNotFound,
         SysCause::DeviceName},
        {"a rename to a device", [] { return Rename("D:\\A.TXT", "D:\\COM1"); }, DosPathNotFound,
         SysCause::DeviceName},
        {"a new file in a missing directory", [] { return Create("D:\\NONE\\A.TXT"); }, DosPathNotFound,
         SysCause::NoDirectory},
        {"a file that is not there", [] { return Open("D:\\GONE.TXT"); }, DosFileNotFound, SysCause::Gone},
        {"a rename onto another drive", [] { return Rename("D:\\A.TXT", "E:\\A.TXT"); }, DosNotSameDevice,
         SysCause::OtherDrive},
        // Only DOS's own code: no cause beyond it.
        {"a directory opened as a file", [] { return Open("D:\\SUB"); }, DosAccessDenied, SysCause::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Call(), c.Code);
        EXPECT_EQ(SysLastCause(), c.Cause);
        // A call that succeeds leaves the cause of the failure before it.
        EXPECT_EQ(Open("D:\\A.TXT"), 0);
        EXPECT_EQ(SysLastCause(), c.Cause);
    }
}

}  // namespace
