// The changes, each one commit: libzip's archive is opened for writing over
// the archive source (zip_source.h), the change is made to it, and
// zip_close writes the new archive and renames it into place. The tree is
// then read from the new archive, so what it shows is what was written.

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "platform/zip/zip_names.h"
#include "platform/zip/zip_source.h"
#include "platform/zip/zip_state.h"

namespace {

using Change = std::function<ZipStatus(zip_t*)>;

// zlib's level 4 rather than zip's default 6: on text about 7% larger and
// 40% quicker, which keeps a copy into an archive as quick as zip adding
// the same file (zip's own deflate is quicker than zlib's at a level).
constexpr zip_uint32_t kDeflateLevel = 4;

// Names stored by a change: those marked UTF-8 with the flag, the others as
// code page 437 bytes without it. libzip refuses the latter for bytes that
// also read as UTF-8 ("\xc3\xa9" is both "├⌐" and "é"), and can store them
// only flagged; so they are, which is what such bytes almost always are
// (Info-ZIP's zip on Unix stores UTF-8 names without the flag).
zip_int64_t WithName(zip_t* archive, bool utf8, const std::function<zip_int64_t(zip_flags_t)>& store) {
    if (utf8) return store(ZIP_FL_ENC_UTF_8);
    zip_int64_t result = store(ZIP_FL_ENC_CP437);
    if (result < 0 && zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_INVAL) {
        zip_error_clear(archive);
        result = store(ZIP_FL_ENC_GUESS);
    }
    return result;
}

ZipStatus LastError(zip_t* archive) {
    ZipStatus status = ZipStatusOf(zip_get_error(archive));
    return status == ZipStatus::Ok ? ZipStatus::WriteFailed : status;
}

// What libzip's progress and cancel callbacks share: the watch, and the
// share written when libzip last said.
struct Watching {
    const std::function<bool(double)>* Watch = nullptr;
    double Done = 0;
};

void Watch(zip_t* archive, Watching& watching) {
    if (!*watching.Watch) return;
    zip_register_progress_callback_with_state(
        archive, 0.001, [](zip_t*, double done, void* user) { static_cast<Watching*>(user)->Done = done; }, nullptr,
        &watching);
    zip_register_cancel_callback_with_state(
        archive,
        [](zip_t*, void* user) {
            auto& w = *static_cast<Watching*>(user);
            return (*w.Watch)(w.Done) ? 0 : 1;
        },
        nullptr, &watching);
}

ZipStatus Commit(ZipArchiveState& s, const Change& change) {
    ZipCommitPlan plan;
    plan.Path = s.Path;
    plan.ArchiveFd = s.Fd;
    plan.Expected = s.Stamp;
    plan.Held = s.Held;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = ZipArchiveSource(s.Fd, plan, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, 0, &error) : nullptr;
    if (archive == nullptr) {
        if (source != nullptr) zip_source_free(source);
        ZipStatus status = ZipStatusOf(&error);
        zip_error_fini(&error);
        return status == ZipStatus::Ok ? ZipStatus::Damaged : status;
    }
    zip_error_fini(&error);
    ZipStatus status = change(archive);
    if (status != ZipStatus::Ok) {
        zip_discard(archive);
        return status;
    }
    Watching watching;
    watching.Watch = &s.Watch;
    Watch(archive, watching);
    if (zip_close(archive) != 0) {
        status = plan.Status != ZipStatus::Ok ? plan.Status : LastError(archive);
        zip_discard(archive);
        s.KeepHold();
        // What another program left is what the next call is to see.
        if (status == ZipStatus::Changed) s.Refresh();
        return status;
    }
    std::string why;
    s.Read(plan.NewFd, why);
    return s.Health;
}

// The DOS date and time of now.
ZipNewFacts Now() {
    ZipNewFacts facts;
    ZipDosTimeOf(std::time(nullptr), facts.DosDate, facts.DosTime);
    facts.Attributes = 0x10;
    return facts;
}

ZipStatus SetFacts(zip_t* archive, zip_int64_t index, const ZipNewFacts& facts, bool file) {
    auto at = static_cast<zip_uint64_t>(index);
    bool set = zip_file_set_dostime(archive, at, facts.DosTime, facts.DosDate, 0) == 0 &&
               zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_DOS, facts.Attributes) == 0 &&
               (!file || zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, kDeflateLevel) == 0);
    return set ? ZipStatus::Ok : LastError(archive);
}

ZipStatus AddDirectory(zip_t* archive, const std::string& stored, const ZipNewFacts& facts) {
    // zip_dir_add puts the "/" on.
    std::string name = stored.substr(0, stored.size() - (!stored.empty() && stored.back() == '/' ? 1 : 0));
    zip_int64_t index =
        WithName(archive, facts.Utf8Name, [&](zip_flags_t flags) { return zip_dir_add(archive, name.c_str(), flags); });
    if (index < 0) return LastError(archive);
    ZipNewFacts directory = facts;
    directory.Attributes |= 0x10;
    return SetFacts(archive, index, directory, false);
}

// Where a new entry goes: its parent, and its stored name.
struct Place {
    std::uint32_t Parent = kZipNoNode;
    std::string Stored;
};

ZipStatus NewPlace(ZipArchiveState& s, const ZipPath& path, Place& place) {
    if (ZipStatus usable = s.Usable(); usable != ZipStatus::Ok) return usable;
    if (s.ReadOnlyWhy != ZipReadOnlyWhy::Writable) return ZipStatus::ReadOnly;
    if (path.empty()) return ZipStatus::BadName;
    ZipPath dir(path.begin(), path.end() - 1);
    ZipStatus status = s.Tree.Walk(dir, place.Parent);
    if (status != ZipStatus::Ok || !s.Tree.Node(place.Parent).Directory) return ZipStatus::PathNotFound;
    if (!ZipNameAllowed(path.back())) return ZipStatus::BadName;
    if (s.Tree.Find(place.Parent, path.back()) != kZipNoNode) return ZipStatus::Exists;
    place.Stored = s.Tree.StoredPath(place.Parent) + path.back();
    return ZipStatus::Ok;
}

// The node of an existing entry to change.
ZipStatus ExistingNode(ZipArchiveState& s, const ZipPath& path, std::uint32_t& node) {
    if (ZipStatus usable = s.Usable(); usable != ZipStatus::Ok) return usable;
    if (s.ReadOnlyWhy != ZipReadOnlyWhy::Writable) return ZipStatus::ReadOnly;
    if (path.empty()) return ZipStatus::BadName;
    return s.Tree.Walk(path, node);
}

// When node is the last child of an implied directory, the entry that keeps
// that directory standing once node goes; kZipNoNode when none is needed.
std::uint32_t LeftBehind(const ZipTree& tree, std::uint32_t node) {
    std::uint32_t parent = tree.Node(node).Parent;
    if (parent == kZipRootNode || tree.Node(parent).Index >= 0 || tree.Node(parent).Children != 1) return kZipNoNode;
    return parent;
}

ZipStatus KeepStanding(zip_t* archive, const ZipArchiveState& s, std::uint32_t directory) {
    if (directory == kZipNoNode) return ZipStatus::Ok;
    ZipNewFacts facts = Now();
    facts.Utf8Name = s.Entries[s.Tree.Node(directory).NameEntry].Facts.Utf8;
    return AddDirectory(archive, s.Tree.StoredPath(directory), facts);
}

ZipStatus AddSource(ZipArchiveState& s, const ZipPath& path, const ZipNewFacts& facts,
                    const std::function<zip_source_t*(zip_error_t*)>& make) {
    Place place;
    if (ZipStatus status = NewPlace(s, path, place); status != ZipStatus::Ok) return status;
    return Commit(s, [&](zip_t* archive) {
        zip_source_t* source = make(zip_get_error(archive));
        if (source == nullptr) return LastError(archive);
        zip_int64_t index = WithName(archive, facts.Utf8Name, [&](zip_flags_t flags) {
            return zip_file_add(archive, place.Stored.c_str(), source, flags);
        });
        if (index < 0) {
            zip_source_free(source);
            return LastError(archive);
        }
        return SetFacts(archive, index, facts, true);
    });
}

}  // namespace

ZipStatus ZipArchive::AddFile(const ZipPath& path, int hostFd, const ZipNewFacts& facts) {
    return AddSource(*state_, path, facts, [hostFd](zip_error_t* error) { return ZipFileSource(hostFd, error); });
}

ZipStatus ZipArchive::AddStream(const ZipPath& path, ZipInput& input, const ZipNewFacts& facts) {
    return AddSource(*state_, path, facts, [&input](zip_error_t* error) { return ZipStreamSource(input, error); });
}

ZipStatus ZipArchive::ReplaceFile(const ZipPath& path, int hostFd, const ZipNewFacts& facts) {
    ZipArchiveState& s = *state_;
    std::uint32_t node = kZipNoNode;
    if (ZipStatus status = ExistingNode(s, path, node); status != ZipStatus::Ok) return status;
    if (s.Tree.Node(node).Directory) return ZipStatus::NotAFile;
    auto index = static_cast<zip_uint64_t>(s.Tree.Node(node).Index);
    return Commit(s, [&](zip_t* archive) {
        zip_source_t* source = ZipFileSource(hostFd, zip_get_error(archive));
        if (source == nullptr) return LastError(archive);
        if (zip_file_replace(archive, index, source, 0) != 0) {
            zip_source_free(source);
            return LastError(archive);
        }
        return SetFacts(archive, static_cast<zip_int64_t>(index), facts, true);
    });
}

ZipStatus ZipArchive::MakeDir(const ZipPath& path, const ZipNewFacts& facts) {
    ZipArchiveState& s = *state_;
    Place place;
    if (ZipStatus status = NewPlace(s, path, place); status != ZipStatus::Ok) return status;
    return Commit(s, [&](zip_t* archive) { return AddDirectory(archive, place.Stored, facts); });
}

ZipStatus ZipArchive::Delete(const ZipPath& path) {
    ZipArchiveState& s = *state_;
    std::uint32_t node = kZipNoNode;
    if (ZipStatus status = ExistingNode(s, path, node); status != ZipStatus::Ok) return status;
    if (s.Tree.Node(node).Directory) return ZipStatus::NotAFile;
    auto index = static_cast<zip_uint64_t>(s.Tree.Node(node).Index);
    std::uint32_t keep = LeftBehind(s.Tree, node);
    return Commit(s, [&](zip_t* archive) {
        if (zip_delete(archive, index) != 0) return LastError(archive);
        return KeepStanding(archive, s, keep);
    });
}

ZipStatus ZipArchive::RemoveDir(const ZipPath& path) {
    ZipArchiveState& s = *state_;
    std::uint32_t node = kZipNoNode;
    if (ZipStatus status = ExistingNode(s, path, node); status != ZipStatus::Ok) return status;
    const ZipNode& n = s.Tree.Node(node);
    if (!n.Directory) return ZipStatus::NotADirectory;
    if (n.Children > 0) return ZipStatus::NotEmpty;
    auto index = static_cast<zip_uint64_t>(n.Index);
    std::uint32_t keep = LeftBehind(s.Tree, node);
    return Commit(s, [&](zip_t* archive) {
        if (zip_delete(archive, index) != 0) return LastError(archive);
        return KeepStanding(archive, s, keep);
    });
}

ZipStatus ZipArchive::Rename(const ZipPath& from, const ZipPath& to) {
    ZipArchiveState& s = *state_;
    std::uint32_t node = kZipNoNode;
    if (ZipStatus status = ExistingNode(s, from, node); status != ZipStatus::Ok) return status;
    Place place;
    if (ZipStatus status = NewPlace(s, to, place); status != ZipStatus::Ok) return status;
    if (s.Tree.Within(place.Parent, node)) return ZipStatus::BadName;
    bool directory = s.Tree.Node(node).Directory;
    std::string oldPrefix = s.Tree.StoredPath(node);
    std::string newPrefix = place.Stored + (directory ? "/" : "");
    // Every entry at or below the node, with its new name.
    struct Renamed {
        zip_uint64_t Index;
        std::string Name;
        bool Utf8;
    };
    std::vector<Renamed> renamed;
    std::vector<std::uint32_t> pending = {node};
    while (!pending.empty()) {
        std::uint32_t at = pending.back();
        pending.pop_back();
        const ZipNode& n = s.Tree.Node(at);
        if (n.Index >= 0) {
            const ZipCentralEntry& entry = s.Entries[static_cast<std::size_t>(n.Index)];
            renamed.push_back({static_cast<zip_uint64_t>(n.Index), newPrefix + std::string(entry.RawName.substr(oldPrefix.size())),
                               entry.Facts.Utf8});
        }
        for (std::uint32_t child = n.FirstChild; child != kZipNoNode; child = s.Tree.Node(child).Next) {
            pending.push_back(child);
        }
    }
    std::uint32_t keep = s.Tree.Node(node).Parent == place.Parent ? kZipNoNode : LeftBehind(s.Tree, node);
    return Commit(s, [&](zip_t* archive) {
        for (const Renamed& entry : renamed) {
            if (WithName(archive, entry.Utf8, [&](zip_flags_t flags) {
                    return zip_file_rename(archive, entry.Index, entry.Name.c_str(), flags);
                }) != 0) {
                return LastError(archive);
            }
        }
        return KeepStanding(archive, s, keep);
    });
}
