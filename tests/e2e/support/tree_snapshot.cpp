/*
 * Records a directory tree by recursive descent into a map keyed by relative path, and words the
 * differences between two such maps. Symbolic links below the root are recorded by their target
 * and not followed, so a link cycle cannot trap the walk.
 */
#include "e2e/support/tree_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::string ReadAll(const std::string& path) {
    std::string bytes;
    // O_NOFOLLOW makes the open fail if a link has replaced the file since the lstat, and
    // O_NONBLOCK keeps it from hanging on a FIFO put there.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "<unreadable>";
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return bytes;
}

// rel is empty only for the root, which gets no entry itself; keys carry no leading slash, as in
// "a" and then "a/b".
void Walk(const std::string& root, const std::string& rel, TreeSnapshot& out) {
    std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return;
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = rel.empty() ? name : rel + "/" + name;
        std::string host = root + "/" + path;
        struct stat st {};
        // An entry that vanished since readdir is left out.
        if (lstat(host.c_str(), &st) != 0) continue;
        TreeEntry item;
        // Keeps setuid, setgid and sticky along with the rwx bits; the file type is dropped, as
        // Kind holds it.
        item.Mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            item.Kind = 'f';
            item.Content = ReadAll(host);
        } else if (S_ISDIR(st.st_mode)) {
            item.Kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            item.Kind = 'l';
            char target[4096];
            // readlink adds no terminating NUL, so the returned length bounds the target.
            ssize_t n = readlink(host.c_str(), target, sizeof target);
            if (n > 0) item.Content.assign(target, static_cast<std::size_t>(n));
        } else {
            item.Kind = 'o';
        }
        out[path] = item;
        if (item.Kind == 'd') Walk(root, path, out);
    }
    closedir(stream);
}

// Gives, say, "f 0644 12 bytes". Content changed at equal size reads the same on both sides of the
// arrow.
std::string Describe(const TreeEntry& entry) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(entry.Mode));
    return std::string(1, entry.Kind) + " " + mode + " " + std::to_string(entry.Content.size()) + " bytes";
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root) {
    TreeSnapshot out;
    Walk(root, "", out);
    return out;
}

std::string PrintableName(const std::string& name) {
    std::string text;
    // Unsigned, so that bytes from 0x80 up stay positive and print as two hex digits. The
    // backslash is escaped too, as \x5C, which keeps a real one distinct from an escape.
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

std::string TreeDifference(const TreeSnapshot& before, const TreeSnapshot& after) {
    std::string text;
    for (const auto& [path, entry] : before) {
        auto found = after.find(path);
        if (found == after.end()) {
            text += "- " + PrintableName(path) + " (" + Describe(entry) + ")\n";
        } else if (!(found->second == entry)) {
            text += "~ " + PrintableName(path) + " (" + Describe(entry) + " -> " + Describe(found->second) + ")\n";
        }
    }
    // Changed paths were told by the first pass, so only created ones are left; they follow the
    // other lines, in path order.
    for (const auto& [path, entry] : after) {
        if (before.find(path) == before.end()) text += "+ " + PrintableName(path) + " (" + Describe(entry) + ")\n";
    }
    return text;
}
