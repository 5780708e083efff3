#pragma once
// One test run on each kind of host file system that the host library meets:
// a plain directory (every call there), bindfs (links, but neither unnamed
// files nor RENAME_NOREPLACE) and fusefat (none of the three). A kind that
// cannot be mounted here skips, saying why.

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/host/fuse_mount.h"

enum class HostFs { Plain, Bindfs, Fusefat };

inline std::string HostFsName(const ::testing::TestParamInfo<HostFs>& info) {
    switch (info.param) {
        case HostFs::Plain:
            return "Plain";
        case HostFs::Bindfs:
            return "Bindfs";
        case HostFs::Fusefat:
            return "Fusefat";
    }
    return "";
}

// A tree as path -> bytes, a directory as "<dir>".
using HostTree = std::map<std::string, std::string>;
inline const std::string DirMark = "<dir>";

class HostFsTest : public ::testing::TestWithParam<HostFs> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dosfm-hostfs-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root_ = made;
        std::string backing = root_ + "/b";
        ASSERT_EQ(mkdir(backing.c_str(), 0755), 0);
        dir_ = backing;
        if (GetParam() == HostFs::Plain) return;
        auto kind = GetParam() == HostFs::Bindfs ? FuseMount::Kind::Bindfs : FuseMount::Kind::Fusefat;
        mount_ = std::make_unique<FuseMount>(kind, backing, root_ + "/m");
        if (!mount_->Why().empty()) GTEST_SKIP() << "no " << FuseMount::Name(kind) << " here: " << mount_->Why();
        dir_ = mount_->Path();
    }
    void TearDown() override {
        mount_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The directory on the file system under test.
    const std::string& Dir() const { return dir_; }
    std::string At(const std::string& rel) const { return dir_ + "/" + rel; }

    // Makes the tree: a path whose bytes are DirMark is a directory.
    void Make(const HostTree& tree) const {
        for (const auto& [rel, bytes] : tree) {
            if (bytes == DirMark) {
                std::filesystem::create_directories(At(rel));
            } else {
                std::ofstream(At(rel), std::ios::binary) << bytes;
            }
        }
    }

    // The tree as it is, hidden entries included.
    HostTree Tree() const {
        HostTree tree;
        Walk("", tree);
        return tree;
    }

private:
    void Walk(const std::string& rel, HostTree& tree) const {
        DIR* d = opendir(rel.empty() ? dir_.c_str() : At(rel).c_str());
        if (d == nullptr) return;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string path = rel.empty() ? name : rel + "/" + name;
            struct stat st {};
            if (lstat(At(path).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                tree[path] = DirMark;
                Walk(path, tree);
            } else {
                std::ifstream in(At(path), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                tree[path] = bytes.str();
            }
        }
        closedir(d);
    }

    std::string root_;
    std::string dir_;
    std::unique_ptr<FuseMount> mount_;
};

#define INSTANTIATE_ON_HOST_FILE_SYSTEMS(suite) \
    INSTANTIATE_TEST_SUITE_P(Kinds, suite, ::testing::Values(HostFs::Plain, HostFs::Bindfs, HostFs::Fusefat), HostFsName)
