/*
 * Builds real files under a fresh directory in /tmp and hands chosen subdirectories to the DOS
 * layer as drives. Every relative path goes through Path, and the destructor removes the whole
 * tree. The search helpers at the end work on whatever drives are mapped at the time, and take
 * SysLastError as the sign that a search is over.
 */
#include "support/dos_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"

DosTree::DosTree() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a literal.
    char pattern[] = "/tmp/dosfm-dos-XXXXXX";
    const char* made = mkdtemp(pattern);
    root_ = made != nullptr ? made : "";
    EXPECT_FALSE(root_.empty());
}

DosTree::~DosTree() {
    // Steps out first, since the process may still have its current directory inside the tree.
    if (chdir("/") != 0) {
        // the tree is removed all the same
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string DosTree::Path(const std::string& rel) const {
    return rel.empty() ? root_ : root_ + "/" + rel;
}

void DosTree::Dir(const std::string& rel) const {
    std::filesystem::create_directories(Path(rel));
}

void DosTree::File(const std::string& rel, const std::string& content, mode_t mode) const {
    std::filesystem::path p(Path(rel));
    std::filesystem::create_directories(p.parent_path());
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // The umask limits the mode a new file gets, so it is set explicitly, once the stream has
    // closed.
    chmod(p.c_str(), mode);
}

bool DosTree::Exists(const std::string& rel) const {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return lstat(Path(rel).c_str(), &st) == 0;
}

std::string DosTree::Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> DosTree::List(const std::string& rel) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path(rel))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void DosTree::Map(const std::vector<std::pair<char, std::string>>& drives, const std::string& cwd) const {
    std::vector<DosDriveMapping> mappings;
    for (const auto& [letter, rel] : drives) {
        // Each drive's directory is made before DosInitFrom sees its path; cwd is not made here
        // unless it is also a drive.
        Dir(rel);
        mappings.push_back(DosDriveMapping{letter, Path(rel)});
    }
    DosInitFrom(mappings, Path(cwd));
}

void DosDrivesTest::SetUp() {
    tree.Map({{'D', "d"}, {'E', "e"}}, "d");
}

std::vector<std::string> DosFindAll(const std::string& mask, unsigned char attr) {
    std::vector<std::string> names;
    SysSearchRec rec;
    SysFindFirst(mask, attr, rec);
    // Both the first and the next search set SysLastError, so it must be tested before rec is
    // read; no match gives an empty list.
    while (SysLastError == 0) {
        names.emplace_back(CsView(rec.Name));
        SysFindNext(rec);
    }
    return names;
}

std::map<std::string, int> DosFindAttributes(const std::string& mask, unsigned char attr) {
    std::map<std::string, int> found;
    SysSearchRec rec;
    // Names that occur twice share one entry, which keeps the last attribute.
    for (SysFindFirst(mask, attr, rec); SysLastError == 0; SysFindNext(rec)) found[std::string(CsView(rec.Name))] = rec.Attr;
    return found;
}
