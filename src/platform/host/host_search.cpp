// The search of a host directory. It reads the directory once, from the
// descriptor it opens, and names every entry; the matches are handed out in
// DOS-name order a block at a time. The first block is the smallest names
// found in one pass with a bounded heap, without sorting the directory, which
// is all that a listing of the first screenfuls asks for; only a search that
// goes on past it sorts the rest. An entry is looked up on the host only when
// it is handed out, or when the directory did not say whether it is a file or
// a directory; past the first block, runs of entries are looked up ahead
// (never more than have been handed out so far), side by side. Every name
// handed out is kept for its entry (host_kept_names.h).

#include "platform/host/host_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos_codes.h"
#include "common/types.h"
#include "platform/host/host_arena.h"
#include "platform/host/host_attributes.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_entry_facts.h"
#include "platform/host/host_kept_names.h"
#include "platform/host/host_leftovers.h"
#include "platform/host/names_83.h"

namespace {

// Names in the first block: the entries a listing shows.
constexpr std::size_t FirstBlock = MaxEntries;
// The longest run of entries looked up ahead of the hand-out.
constexpr std::size_t MaxLookAhead = 16384;

struct Pick {
    HostNameKey Name;
    std::uint32_t At;  // the entry's record in the directory
    bool operator<(const Pick& other) const { return Name < other.Name; }
};

// What the search knows of an entry, kept in its record's mark.
enum Listing : unsigned char { NotSeen = 0, Listed = 1, Skipped = 2 };

}  // namespace

// The state of one search, kept whole in its object.
struct HostSearch::Search {
    int DirFd = -1;
    HostFsHint Hint;
    bool HasHint = false;
    HostDirectory Dir;
    HostGivenNames* Given = nullptr;  // the names handed out in Dir, this search's among them
    FcbName Mask{};
    bool AnyName = false;  // the mask lets every name through
    std::uint8_t Attr = 0;
    const char* Dots[2] = {};  // "." and ".." when they are to be handed out first
    int DotCount = 0;
    int DotNext = 0;
    HostArray<Pick> Block;  // in name order
    std::size_t Next = 0;
    std::size_t HandedOut = 0;
    // Block[LookedFrom, LookedTo) is looked up ahead, into Looked.
    HostArray<HostEntryFacts> Looked;
    HostArray<const char*> LookHosts;
    std::size_t LookedFrom = 0;
    std::size_t LookedTo = 0;
    bool BlockIsLast = false;
    bool Started = false;  // a name has been handed out: Last holds it
    Pick Last{};
    std::int64_t Matches = 0;  // of the whole search, counted while the first block is found
};

namespace {


enum class Kind { Directory, File, System };

Kind KindOf(int dirFd, const HostEntry& e) {
    switch (e.Type()) {
        case DT_DIR:
            return Kind::Directory;
        case DT_REG:
            return Kind::File;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st;
            if (fstatat(dirFd, e.HostText(), &st, 0) != 0) return Kind::System;
            if (S_ISDIR(st.st_mode)) return Kind::Directory;
            return S_ISREG(st.st_mode) ? Kind::File : Kind::System;
        }
        default:
            return Kind::System;
    }
}

bool Wanted(Kind kind, bool hidden, std::uint8_t attr) {
    std::uint8_t entry = kind == Kind::Directory ? AttrDirectory : kind == Kind::System ? AttrSystem : 0;
    return HostSearchWants(hidden ? entry | AttrHidden : entry, attr);
}

// Whether the search hands out the entry of that name; the name may be null
// when the mask lets every name through.
bool IsListed(HostSearch::Search& s, HostEntry e, const HostNameKey* name) {
    if (e.Mark() == NotSeen) {
        bool listed = true;
        if (!s.AnyName) {
            char text[12];
            listed = HostMaskMatches(s.Mask, HostFcbForm(std::string_view(text, HostKeyText(*name, text))));
        }
        listed = listed && Wanted(KindOf(s.DirFd, e), e.Host()[0] == '.', s.Attr);
        e.SetMark(listed ? Listed : Skipped);
    }
    return e.Mark() == Listed;
}

// The next block of matches after the last name handed out: the smallest
// FirstBlock of them at the start, every one that is left after that. False
// when no memory is left.
bool FillBlock(HostSearch::Search& s) {
    s.Block.Clear();
    s.Next = 0;
    s.LookedFrom = 0;
    s.LookedTo = 0;
    bool bounded = !s.Started;
    if (bounded) s.Matches = 0;
    // With every name let through, the first block's entries are counted
    // without their names, and once the block is full an entry whose name
    // starts after the largest name in it is passed over by that byte alone:
    // most of a large directory never has its name made here.
    bool byLead = bounded && s.AnyName;
    unsigned char largestLead = 0xFF;
    bool ok = true;
    HostEachEntry(s.Dir, [&](HostEntry e, std::size_t at) {
        if (!ok || (e.Naming() != HostNaming::Own && e.Naming() != HostNaming::Alias)) return;
        if (byLead) {
            if (!IsListed(s, e, nullptr)) return;
            ++s.Matches;
            if (e.HostNameLead() > largestLead) return;
        }
        HostNameKey name = e.HostName();
        Pick p{name, static_cast<std::uint32_t>(at)};
        if (s.Started && !(s.Last < p)) return;
        if (!byLead) {
            if (!IsListed(s, e, &name)) return;
            if (bounded) ++s.Matches;
        }
        if (bounded && s.Block.size() == FirstBlock && !(p < s.Block[0])) return;
        if (!bounded) {
            ok = s.Block.Push(p);
        } else if (s.Block.size() < FirstBlock) {
            ok = s.Block.Push(p);
            std::push_heap(s.Block.begin(), s.Block.end());
        } else {
            std::pop_heap(s.Block.begin(), s.Block.end());
            s.Block[FirstBlock - 1] = p;
            std::push_heap(s.Block.begin(), s.Block.end());
        }
        if (s.Block.size() == FirstBlock) largestLead = static_cast<unsigned char>(s.Block[0].Name.W[0] >> 24);
    });
    if (bounded) {
        std::sort_heap(s.Block.begin(), s.Block.end());
        s.BlockIsLast = s.Block.size() < FirstBlock;
        // Room for the names the block will hand out anew, in one step.
        std::size_t names = 0;
        std::size_t bytes = 0;
        for (const Pick& p : s.Block) {
            HostEntry e(s.Dir, p.At);
            if (e.Kept()) continue;
            ++names;
            bytes += e.HostLength();
        }
        s.Given->Reserve(names, bytes);
    } else {
        std::sort(s.Block.begin(), s.Block.end());
        s.BlockIsLast = true;
        // The rest of a large directory: its records' size bounds the bytes
        // of its host names without a visit to each.
        s.Given->Reserve(s.Block.size(), s.Dir.Records.Size());
    }
    return ok;
}

void Fill(HostMatch& rec, const HostEntryFacts& looked, std::string_view dosName) {
    rec.Attr = looked.Attr;
    rec.Size = looked.Size;
    // The local time is worked out here, not by the helper threads: the C
    // library serialises it behind one lock.
    rec.Time = HostPackedTime(looked.Modified);
    CsAssign(rec.Name, dosName);
}

const HostFsHint* HintOf(const HostSearch::Search& s) {
    return s.HasHint ? &s.Hint : nullptr;
}

// Looks up the run of entries from Block[at] on, as many as have been handed
// out so far; false when no memory is left for it.
bool LookAhead(HostSearch::Search& s, std::size_t at) {
    std::size_t run = std::min({s.HandedOut, MaxLookAhead, s.Block.size() - at});
    s.Looked.Clear();
    s.LookHosts.Clear();
    for (std::size_t i = at; i < at + run; ++i) {
        if (!s.Looked.Push(HostEntryFacts{}) || !s.LookHosts.Push(HostEntry(s.Dir, s.Block[i].At).HostText())) return false;
    }
    HostEntryFactsOfMany(s.DirFd, s.LookHosts.begin(), run, HintOf(s), s.Looked.begin());
    s.LookedFrom = at;
    s.LookedTo = at + run;
    return true;
}

// What the entry of Block[at] looks like on the host.
HostEntryFacts LookedAt(HostSearch::Search& s, std::size_t at) {
    bool ahead = s.HandedOut >= FirstBlock;
    if (ahead && (at < s.LookedFrom || at >= s.LookedTo)) ahead = LookAhead(s, at);
    if (ahead) return s.Looked[at - s.LookedFrom];
    return HostEntryFactsOf(s.DirFd, HostEntry(s.Dir, s.Block[at].At).HostText(), HintOf(s));
}

// Fills the record from the next match; false when none is left. An entry
// gone since the directory was read is passed over.
bool HandOut(HostSearch::Search& s, HostMatch& rec) {
    while (s.DotNext < s.DotCount) {
        const char* dot = s.Dots[s.DotNext++];
        HostEntryFacts looked = HostEntryFactsOf(s.DirFd, dot, HintOf(s));
        if (!looked.Gone) {
            Fill(rec, looked, dot);
            return true;
        }
    }
    for (;;) {
        if (s.Next == s.Block.size()) {
            if (s.Started && s.BlockIsLast) return false;
            if (!FillBlock(s) || s.Block.empty()) return false;
        }
        std::size_t at = s.Next++;
        const Pick& p = s.Block[at];
        s.Last = p;
        s.Started = true;
        HostEntryFacts looked = LookedAt(s, at);
        if (looked.Gone) continue;
        const HostNameKey& name = p.Name;
        char text[12];
        Fill(rec, looked, std::string_view(text, HostKeyText(name, text)));
        HostEntry e(s.Dir, p.At);
        if (!e.Kept()) s.Given->Give(e.Host(), HostGivenName{name, e.Naming() == HostNaming::Alias ? e.AliasNumber() : 0});
        ++s.HandedOut;
        return true;
    }
}

}  // namespace

HostSearch::HostSearch() : s_(std::make_unique<Search>()) {}

HostSearch::~HostSearch() {
    if (s_->DirFd >= 0) close(s_->DirFd);
}

std::uint16_t HostSearch::Start(const std::string& hostDir, std::string_view mask, std::uint8_t attr, bool dots) {
    HostSearch::Search& s = *s_;
    s.DirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.DirFd < 0) return HostUnreadableError();
    if (!HostReadDirectory(s.DirFd, s.Dir)) return errno == ENOMEM ? DosOutOfMemory : HostUnreadableError();
    if (s.Dir.HiddenPartsSeen) HostRemoveAbandoned(s.DirFd, s.Dir);
    s.Given = &HostGivenFor(s.Dir.Id);

    s.HasHint = HostFsHintOf(s.DirFd, s.Hint);
    s.Attr = attr;
    s.Mask = HostFcbForm(mask);
    s.AnyName = std::all_of(s.Mask.begin(), s.Mask.end(), [](char c) { return c == '?'; });
    if (dots && (attr & AttrDirectory) != 0) {
        for (const char* dot : {".", ".."}) {
            if (HostMaskMatches(s.Mask, HostFcbForm(dot))) s.Dots[s.DotCount++] = dot;
        }
    }
    return 0;
}

bool HostSearch::Next(HostMatch& match) {
    return HandOut(*s_, match);
}

std::int64_t HostSearch::MatchCount() {
    HostSearch::Search& s = *s_;
    // Counted while the first block is found, which the dots come before.
    if (!s.Started && s.Block.empty() && !FillBlock(s)) return 0;
    return s.Matches + s.DotCount;
}
