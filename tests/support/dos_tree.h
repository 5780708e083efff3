#pragma once
// A temporary host directory tree for the DOS services, mapped as drives.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class DosTree {
public:
    DosTree();
    ~DosTree();
    DosTree(const DosTree&) = delete;
    DosTree& operator=(const DosTree&) = delete;

    // Host path of a path relative to the tree.
    std::string Path(const std::string& rel) const;
    void Dir(const std::string& rel) const;
    void File(const std::string& rel, const std::string& content = "", mode_t mode = 0644) const;
    bool Exists(const std::string& rel) const;
    std::string Read(const std::string& rel) const;
    // The names in a host directory of the tree, sorted.
    std::vector<std::string> List(const std::string& rel) const;

    // Maps each letter to a directory of the tree (made when missing) and
    // starts in cwd, a directory of the tree.
    void Map(const std::vector<std::pair<char, std::string>>& drives, const std::string& cwd) const;

private:
    std::string root_;
};

// D: is the tree's directory "d", the current drive, at its root; E: is "e".
class DosDrivesTest : public ::testing::Test {
protected:
    void SetUp() override;
    DosTree tree;
};

// All names found by a search, in order ("NAME" for each entry).
std::vector<std::string> DosFindAll(const std::string& mask, unsigned char attr);

// Name -> attribute byte of every entry a search finds.
std::map<std::string, int> DosFindAttributes(const std::string& mask, unsigned char attr);
