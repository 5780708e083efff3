// A whole run of dosfm in a real terminal that uses every command changes
// the files it was told to change and nothing else: not a sibling tree full
// of the same names, not its home, not its temporary directory. As root the
// run also gets fresh file systems on /tmp, /var/tmp and /dev/shm in a mount
// namespace of its own, and each of them is compared whole afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/private_mount.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/user_steps.h"

namespace {

const char* const ScratchPlaces[] = {"/tmp", "/var/tmp", "/dev/shm"};

// A fresh file system on a place that holds the build would hide dosfm itself.
bool HidesTheBinary(const std::string& place) {
    if (!std::string(DOSFM_BINARY).starts_with(place + "/")) return false;
    std::printf("dosfm is built below %s: only the test's own tree is watched\n", place.c_str());
    return true;
}

class ConfinementE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // As root, every place a program keeps scratch files is a fresh one,
        // seen by this test alone; the test's tree is made inside the new /tmp.
        for (const char* place : ScratchPlaces) {
            if (HidesTheBinary(place) || !MountPrivateTmpfs(place, 16 << 20, 01777).empty()) break;
            mounted.push_back(place);
        }
        if (mounted.size() != std::size(ScratchPlaces)) {
            for (const std::string& place : mounted) UnmountPrivate(place);
            mounted.clear();
        }
        tree.emplace("confine");
        ASSERT_TRUE(tree->Made());
        for (const char* dir : {"drive/sub", "sibling/newdir", "home", "tmp"}) tree->Dir(dir);
        tree->File("drive/a.txt", "alpha\n");
        tree->File("drive/b.txt", "beta\n");
        tree->File("drive/sub/inner.txt", "inner\n");
        tree->File("drive/run.sh", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > ran.txt\n");
        chmod(Host("drive/run.sh").c_str(), 0755);
        // The names the run creates, in a tree it must never reach.
        for (const char* name : {"a.txt", "b.txt", "copy.txt", "moved.txt", "c2.txt", "ran.txt", "newdir/c2.txt"}) {
            tree->File("sibling/" + std::string(name), "sibling\n");
        }
    }

    void TearDown() override {
        tree.reset();
        for (const std::string& place : mounted) UnmountPrivate(place);
    }

    std::string Host(const std::string& rel) const { return tree->Path() + "/" + rel; }

    // Where the drive's entries are in the snapshot of a watched place; empty
    // when that place does not hold the drive.
    std::string DriveIn(const std::string& place) const {
        if (mounted.empty()) return "drive/";
        if (place != "/tmp") return "";
        return tree->Path().substr(place.size() + 1) + "/drive/";
    }

    PtyOptions Options() const {
        PtyOptions options;
        std::string home = Host("home");
        options.Env = {{"DOSFM_DRIVE_D", Host("drive")}, {"HOME", home},
                       {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_CACHE_HOME", home + "/.cache"},
                       {"XDG_DATA_HOME", home + "/.local/share"}, {"XDG_STATE_HOME", home + "/.local/state"},
                       {"TMPDIR", Host("tmp")}};
        options.WorkDir = Host("drive");
        return options;
    }

    // Every scratch place as a whole when it is the test's own, else the tree.
    std::vector<std::pair<std::string, TreeSnapshot>> Watched() const {
        std::vector<std::pair<std::string, TreeSnapshot>> all;
        if (mounted.empty()) {
            all.emplace_back(tree->Path(), SnapshotTree(tree->Path()));
        } else {
            for (const std::string& place : mounted) all.emplace_back(place, SnapshotTree(place));
        }
        return all;
    }

    std::vector<std::string> mounted;
    std::optional<DriveDir> tree;
};

// A command's question, its answer, and the listing read again.
void Answer(PtySession& pty, const char* key, const std::string& question, const std::string& answer) {
    pty.Send(key);
    ASSERT_TRUE(WaitForQuestion(pty, question)) << pty.Describe();
    pty.Send(answer + "\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
}

void HeldUntilAKey(PtySession& pty, const char* key) {
    pty.Send(key);
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
}

TEST_F(ConfinementE2E, AWholeRunChangesOnlyWhatItWasToldTo) {
    if (mounted.empty()) std::printf("not root: only the test's own tree is watched, not the scratch places\n");
    auto before = Watched();
    {
        PtySession pty(Options());
        ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
        // Into a directory and out by "..", a new path asked with 1, back to the root.
        ASSERT_TRUE(SelectEntry(pty, "SUB")) << pty.Describe();
        pty.Send("\r");
        ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
        ASSERT_TRUE(SelectEntry(pty, "INNER.TXT")) << pty.Describe();
        pty.Send("1");
        ASSERT_TRUE(ListPath(pty, "D:\\SUB\\", ".")) << pty.Describe();
        pty.Send("\r");  // on "."
        ASSERT_TRUE(SelectEntry(pty, "..")) << pty.Describe();
        pty.Send("\r");
        ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
        // Type, copy, rename, delete.
        HeldUntilAKey(pty, "\r");
        Answer(pty, "3", "Copy file D:\\A.TXT to: ", "copy.txt");
        ASSERT_TRUE(SelectEntry(pty, "B.TXT")) << pty.Describe();
        Answer(pty, "2", "Rename D:\\B.TXT to: ", "moved.txt");
        ASSERT_TRUE(SelectEntry(pty, "COPY.TXT")) << pty.Describe();
        Answer(pty, PtyKeys::Delete.data(), "Are you sure you want to delete D:\\COPY.TXT? (Y/N)", "y");
        // Make, change into, copy there, information, run a program there.
        Answer(pty, "7", "Enter directory to create: ", "newdir");
        Answer(pty, "6", "Enter new default directory: ", "D:\\NEWDIR");
        Answer(pty, "3", "Copy file D:\\A.TXT to: ", "c2.txt");
        HeldUntilAKey(pty, "5");
        ASSERT_TRUE(SelectEntry(pty, "RUN.SH")) << pty.Describe();
        // No shell sees the parameter line: nothing in it is run.
        Answer(pty, "4", "Enter command line: ", "one \"two words\" $(touch pwned) ;touch pwned2 `id`");
        // Remove directories with 8 and with Del.
        Answer(pty, "6", "Enter new default directory: ", "D:\\");
        Answer(pty, "7", "Enter directory to create: ", "gone");
        Answer(pty, "7", "Enter directory to create: ", "gone2");
        for (const char* key : {"8", "\x1b[3~"}) {
            ASSERT_TRUE(SelectEntry(pty, key[0] == '8' ? "GONE" : "GONE2")) << pty.Describe();
            pty.Send(key);
            ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
        }
        EXPECT_FALSE(pty.Contains("GONE")) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }

    // What the run was told to do, in the drive; nothing anywhere else.
    auto after = Watched();
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto& [place, was] = before[i];
        const TreeSnapshot& now = after[i].second;
        TreeSnapshot expected = was;
        std::string drive = DriveIn(place);
        if (!drive.empty()) {
            // New entries keep the modes the run gave them; their kind and bytes are checked.
            auto created = [&](const std::string& rel, char kind, const std::string& content) {
                TreeEntry entry{kind, 0, content};
                if (now.count(drive + rel) != 0) entry.Mode = now.at(drive + rel).Mode;
                expected[drive + rel] = entry;
            };
            expected[drive + "moved.txt"] = was.at(drive + "b.txt");
            expected.erase(drive + "b.txt");
            created("newdir", 'd', "");
            created("newdir/c2.txt", 'f', "alpha\n");
            created("newdir/ran.txt", 'f', "[one]\n[two words]\n[$(touch]\n[pwned)]\n[;touch]\n[pwned2]\n[`id`]\n");
        }
        EXPECT_EQ(TreeDifference(expected, now), "") << "in " << place;
    }
}

}  // namespace
