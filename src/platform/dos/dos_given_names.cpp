/*
 * Keeps, for the life of the process, one table of names per host directory, found by device and
 * inode. New names reach a table through DosNoteGiven, which DosNoteMade also uses once it has
 * turned a host path into an identity. Inside a table two maps mirror each other, host name to DOS
 * name and back, and Give must change both together.
 */
#include "platform/dos/dos_given_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>

namespace {

struct DirHash {
    // The multiplication keeps device and inode from being interchangeable: a bare exclusive or
    // would give (1, 2) and (2, 1) the same hash.
    std::size_t operator()(const DosDirId& id) const {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.Dev) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(id.Ino));
    }
};

std::unordered_map<DosDirId, DosGivenNames, DirHash> given;

}  // namespace

bool DosDirIdOf(int fd, DosDirId& id) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = DosDirId{st.st_dev, st.st_ino};
    return true;
}

bool DosDirIdAt(const std::string& hostDir, DosDirId& id) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0) return false;
    id = DosDirId{st.st_dev, st.st_ino};
    return true;
}

const DosGivenName* DosGivenNames::OfHost(std::string_view host) const {
    auto it = byHost_.find(host);
    return it == byHost_.end() ? nullptr : &it->second;
}

const std::string* DosGivenNames::HostOf(const DosNameKey& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

void DosGivenNames::Give(std::string_view host, const DosGivenName& name) {
    auto had = byHost_.find(host);
    if (had != byHost_.end()) {
        if (had->second.Name == name.Name && had->second.Alias == name.Alias) return;
        // Must come before the assignment below, while the entry still holds its old name;
        // otherwise that name would go on leading to this host entry.
        byName_.erase(had->second.Name);
        had->second = name;
    } else {
        byHost_.emplace(std::string(host), name);
    }
    auto taken = byName_.find(name.Name);
    if (taken != byName_.end()) {
        // The name belonged to another host entry, which loses its row here. Its key is read from
        // taken->second, so this comes before the overwrite.
        byHost_.erase(taken->second);
        taken->second = std::string(host);
    } else {
        byName_.emplace(name.Name, std::string(host));
    }
}

const DosGivenNames* DosGivenIn(const DosDirId& dir) {
    auto it = given.find(dir);
    return it == given.end() ? nullptr : &it->second;
}

void DosNoteGiven(const DosDirId& dir, std::string_view host, const DosGivenName& name) {
    // The first name noted for a directory creates its table.
    given[dir].Give(host, name);
}

void DosNoteMade(const std::string& hostDir, std::string_view host, std::string_view dosName) {
    DosDirId dir;
    if (DosDirIdAt(hostDir, dir)) DosNoteGiven(dir, host, DosGivenName{DosKeyOf(dosName), 0});
}

void DosForgetGivenNames() {
    given.clear();
}
