#pragma once
// File operations over a real directory tree on a headless PC: D: is the
// tree's "d", the current drive at its root; E: is "e", another drive.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "commands/commands.h"
#include "support/dos_tree.h"
#include "support/headless_fixture.h"

class FileOpsOnDrive : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        tree.Map({{'D', "d"}, {'E', "e"}}, "d");
    }

    static FileOpName Name(const std::string& text) { return CsMake<79>(text); }

    // Every entry below the tree with its kind, mode and content, to show
    // that an operation changed nothing.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree.Path(""))) {
            std::string rel = e.path().string().substr(tree.Path("").size());
            struct stat st;
            lstat(e.path().c_str(), &st);
            std::string what = std::to_string(st.st_mode);
            if (S_ISREG(st.st_mode)) {
                what += ':';
                what += tree.Read(rel.substr(1));
            }
            entries[rel] = what;
        }
        return entries;
    }

    DosTree tree;
};
