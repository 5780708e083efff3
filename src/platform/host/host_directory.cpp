#include "platform/host/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/dos_codes.h"
#include "platform/host/host_aliases.h"
#include "platform/host/host_leftovers.h"
#include "platform/host/names_83.h"

namespace {

constexpr std::size_t ReadBufferBytes = 64 * 1024;

bool Dots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A host directory opened for one pass over its entries.
class OpenedDirectory {
public:
    explicit OpenedDirectory(const std::string& hostDir) {
        int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        if (!HostDirIdOf(fd, id_) || (dir_ = fdopendir(fd)) == nullptr) close(fd);
    }
    ~OpenedDirectory() {
        if (dir_ != nullptr) closedir(dir_);
    }
    OpenedDirectory(const OpenedDirectory&) = delete;
    OpenedDirectory& operator=(const OpenedDirectory&) = delete;

    bool Opened() const { return dir_ != nullptr; }
    const HostDirId& Id() const { return id_; }
    // Calls visit(name, type) for every entry but "." and ".."; false when
    // the directory cannot be read.
    template <typename Visit>
    bool Each(Visit visit) {
        if (dir_ == nullptr) return false;
        errno = 0;
        while (dirent* entry = readdir(dir_)) {
            if (!Dots(entry->d_name)) visit(entry->d_name, entry->d_type);
            errno = 0;
        }
        return errno == 0;
    }

private:
    DIR* dir_ = nullptr;
    HostDirId id_;
};

// The winner among host names that upper-case to the same valid 8.3 name is
// the first in byte order; aliases always hold a "~".
bool CanBeAlias(const std::string& dosName) {
    return dosName.find('~') != std::string::npos;
}

}  // namespace

std::string HostJoinHost(const std::string& hostDir, const std::string& name) {
    if (!hostDir.empty() && hostDir.back() == '/') return hostDir + name;
    return hostDir + "/" + name;
}

void HostEntry::SetAlias(unsigned number) {
    p_[5] = static_cast<unsigned char>(number);
    p_[6] = static_cast<unsigned char>(number >> 8);
    p_[7] = static_cast<unsigned char>(number >> 16);
}

HostNameKey HostEntry::HostName() const {
    if (Naming() == HostNaming::Alias) return HostAliasName(HostAliasStem(Host()), AliasNumber());
    HostNameKey own;
    HostOwnName(Host(), own);
    return own;
}

unsigned char HostEntry::HostNameLead() const {
    if (Naming() == HostNaming::Alias) return HostAliasLead(Host(), AliasNumber());
    // An own name starts with a name character, never a dot.
    auto c = static_cast<unsigned char>(HostText()[0]);
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool HostAddEntry(HostDirectory& dir, std::string_view host, unsigned char type) {
    std::size_t at = 0;
    std::size_t bytes = HostEntry::RecordBytes(host.size());
    // Entries are found by 32-bit offsets.
    if (host.empty() || host.size() > HostEntry::MaxHostLength || dir.Records.Size() + bytes > UINT32_MAX) return false;
    if (!dir.Records.Grow(bytes, at)) return false;
    unsigned char* p = dir.Records.Data() + at;
    p[0] = static_cast<unsigned char>(host.size());
    p[1] = static_cast<unsigned char>(host.size() >> 8);
    p[2] = type;
    std::memset(p + 3, 0, HostEntry::HeadBytes - 3);
    std::memcpy(p + HostEntry::HeadBytes, host.data(), host.size());
    p[HostEntry::HeadBytes + host.size()] = 0;
    ++dir.Count;
    return true;
}

namespace {

// Adds every entry of the directory open on dirFd; false with errno set when
// it cannot be read or no memory is left.
bool ReadEntries(int dirFd, HostDirectory& dir) {
    // The buffer of the directory reads, taken from the system and given
    // back before the entries are named, so that it adds nothing to the peak.
    HostArena buffer;
    std::size_t start = 0;
    if (!buffer.Grow(ReadBufferBytes, start)) {
        errno = ENOMEM;
        return false;
    }
    for (;;) {
        ssize_t n = getdents64(dirFd, buffer.Data(), ReadBufferBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.Data() + at);
            at += entry->d_reclen;
            if (Dots(entry->d_name)) continue;
            if (HostMayBeHiddenPart(entry->d_name)) dir.HiddenPartsSeen = true;
            if (!HostAddEntry(dir, entry->d_name, entry->d_type)) {
                errno = ENOMEM;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool HostReadDirectory(int dirFd, HostDirectory& dir) {
    dir.Records.Clear();
    dir.Count = 0;
    dir.HiddenPartsSeen = false;
    if (!HostDirIdOf(dirFd, dir.Id) || !ReadEntries(dirFd, dir)) return false;
    if (!HostNameEntries(dir, HostGivenIn(dir.Id))) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

namespace {

// Reads the directory of the host path; false with errno set when it cannot.
bool ReadDirectoryAt(const std::string& hostDir, HostDirectory& dir) {
    int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = HostReadDirectory(fd, dir);
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

}  // namespace

namespace {

// The name of a named entry, as it is handed out.
HostGivenName GivenOf(HostEntry e) {
    return HostGivenName{e.HostName(), e.Naming() == HostNaming::Alias ? e.AliasNumber() : 0};
}

bool Named(HostEntry e) {
    return e.Naming() == HostNaming::Own || e.Naming() == HostNaming::Alias;
}

// The host entry that a name without "~" names: the one it was handed out
// for, else the first in byte order whose own name it is among those never
// handed a name.
HostFindOutcome LookupOwnName(OpenedDirectory& dir, const std::string& dosName, std::string& hostName) {
    HostNameKey wanted = HostKeyOf(dosName);
    const HostGivenNames* given = HostGivenIn(dir.Id());
    std::string_view givenTo;
    bool handedOut = given != nullptr && given->HostOf(wanted, givenTo);
    bool found = false;
    bool ok = dir.Each([&](const char* name, unsigned char) {
        if (handedOut) {
            if (!found && givenTo == name) {
                hostName = name;
                found = true;
            }
            return;
        }
        if (HostUpper(name) != dosName || (found && name >= hostName)) return;
        if (given != nullptr && given->OfHost(name) != nullptr) return;
        hostName = name;
        found = true;
    });
    if (!ok) return HostFindOutcome::Unreadable;
    if (!found) return HostFindOutcome::Absent;
    if (!handedOut) HostNoteGiven(dir.Id(), hostName, HostGivenName{wanted, 0});
    return HostFindOutcome::Found;
}

}  // namespace

std::uint16_t HostUnreadableError() {
    return errno == EMFILE || errno == ENFILE ? DosTooManyOpenFiles : DosPathNotFound;
}

HostFindOutcome HostFindHost(const std::string& hostDir, const std::string& dosName, std::string& hostName) {
    hostName.clear();
    if (!HostValid83(dosName)) {
        OpenedDirectory dir(hostDir);
        return dir.Each([](const char*, unsigned char) {}) ? HostFindOutcome::Absent : HostFindOutcome::Unreadable;
    }
    if (!CanBeAlias(dosName)) {
        OpenedDirectory dir(hostDir);
        if (!dir.Opened()) return HostFindOutcome::Unreadable;
        return LookupOwnName(dir, dosName, hostName);
    }
    HostDirectory dir;
    if (!ReadDirectoryAt(hostDir, dir)) return HostFindOutcome::Unreadable;
    HostNameKey wanted = HostKeyOf(dosName);
    bool found = false;
    HostEachEntry(dir, [&](HostEntry e, std::size_t) {
        if (found || !Named(e) || e.HostName() != wanted) return;
        hostName = e.Host();
        HostNoteGiven(dir.Id, hostName, GivenOf(e));
        found = true;
    });
    return found ? HostFindOutcome::Found : HostFindOutcome::Absent;
}

bool HostNameOfHost(const std::string& hostDir, const std::string& hostName, std::string& dosName) {
    HostDirId id;
    if (!HostDirIdAt(hostDir, id)) return false;
    const HostGivenNames* given = HostGivenIn(id);
    char text[12];
    if (const HostGivenName* had = given != nullptr ? given->OfHost(hostName) : nullptr) {
        struct stat st;
        if (lstat(HostJoinHost(hostDir, hostName).c_str(), &st) != 0) return false;
        dosName.assign(text, HostKeyText(had->Name, text));
        return true;
    }
    std::string upper = HostUpper(hostName);
    std::string_view other;
    if (upper == hostName && HostValid83(upper) && (given == nullptr || !given->HostOf(HostKeyOf(upper), other))) {
        // An upper-case valid name comes first in byte order among its case
        // variants, so it keeps itself unless it was handed to another.
        dosName = upper;
        HostNoteGiven(id, hostName, HostGivenName{HostKeyOf(upper), 0});
        return true;
    }
    HostDirectory dir;
    if (!ReadDirectoryAt(hostDir, dir)) return false;
    bool found = false;
    HostEachEntry(dir, [&](HostEntry e, std::size_t) {
        if (found || e.Host() != hostName || !Named(e)) return;
        dosName.assign(text, HostKeyText(e.HostName(), text));
        HostNoteGiven(dir.Id, hostName, GivenOf(e));
        found = true;
    });
    return found;
}
