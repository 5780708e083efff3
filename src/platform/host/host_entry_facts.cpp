#include "platform/host/host_entry_facts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dos_codes.h"

namespace {

// Threads beside the caller's own; more gains little, as the look-ups of one
// directory meet in the kernel's locks of that directory.
constexpr std::size_t MaxHelpers = 3;
// Fewer look-ups than this per thread do not repay starting it.
constexpr std::size_t LookUpsPerThread = 256;
// A helper's stack: look-ups nest only a few calls deep. Sanitizer builds
// need more, and the pages that are never touched cost nothing.
constexpr std::size_t StackBytes = 256 * 1024;
constexpr std::size_t GuardBytes = 4096;

struct Slice {
    int DirFd;
    const char* const* Hosts;
    std::size_t Count;
    const HostFsHint* Hint;
    HostEntryFacts* Looked;
};

void LookUpSlice(const Slice& s) {
    for (std::size_t i = 0; i < s.Count; ++i) s.Looked[i] = HostEntryFactsOf(s.DirFd, s.Hosts[i], s.Hint);
}

void* Helper(void* slice) {
    LookUpSlice(*static_cast<const Slice*>(slice));
    return nullptr;
}

std::size_t HelpersFor(std::size_t count) {
    static const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    std::size_t helpers = count / LookUpsPerThread;
    if (helpers > 0) --helpers;  // the caller takes a share too
    if (helpers > MaxHelpers) helpers = MaxHelpers;
    if (cpus > 0 && helpers > static_cast<std::size_t>(cpus - 1)) helpers = static_cast<std::size_t>(cpus - 1);
    return helpers;
}

// A helper thread on a stack of its own, with a guard page below it.
class HelperThread {
public:
    // False when it could not be started; the caller then does its slice.
    bool Start(Slice* slice) {
        void* at = mmap(nullptr, GuardBytes + StackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                        -1, 0);
        if (at == MAP_FAILED) return false;
        map_ = at;
        mprotect(map_, GuardBytes, PROT_NONE);
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return false;
        bool ok = pthread_attr_setstack(&attr, static_cast<char*>(map_) + GuardBytes, StackBytes) == 0 &&
                  pthread_create(&id_, &attr, Helper, slice) == 0;
        pthread_attr_destroy(&attr);
        started_ = ok;
        return ok;
    }

    ~HelperThread() {
        if (started_) pthread_join(id_, nullptr);
        if (map_ != nullptr) munmap(map_, GuardBytes + StackBytes);
    }

private:
    pthread_t id_{};
    void* map_ = nullptr;
    bool started_ = false;
};

}  // namespace

HostEntryFacts HostEntryFactsOf(int dirFd, const char* host, const HostFsHint* hint) {
    HostEntryFacts looked;
    struct stat st;
    std::uint8_t attr = HostAttributesOf(dirFd, host, st, hint);
    // An entry that cannot be followed is a system entry, when it is there.
    if ((attr & AttrSystem) != 0 && fstatat(dirFd, host, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        looked.Gone = true;
        return looked;
    }
    if (host[0] == '.' && (host[1] == '\0' || (host[1] == '.' && host[2] == '\0'))) attr = AttrDirectory;
    looked.Attr = attr;
    looked.Size = (attr & (AttrDirectory | AttrSystem)) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    looked.Modified = st.st_mtime;
    return looked;
}

void HostEntryFactsOfMany(int dirFd, const char* const* hosts, std::size_t count, const HostFsHint* hint,
                   HostEntryFacts* looked) {
    std::size_t helpers = HelpersFor(count);
    Slice slices[MaxHelpers + 1];
    std::size_t share = count / (helpers + 1);
    for (std::size_t k = 0, from = 0; k <= helpers; ++k, from += share) {
        std::size_t n = k == helpers ? count - from : share;
        slices[k] = Slice{dirFd, hosts + from, n, hint, looked + from};
    }
    HelperThread threads[MaxHelpers];
    bool started[MaxHelpers] = {};
    if (helpers > 0) {
        // Signals stay with the program's own thread.
        sigset_t all;
        sigset_t old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        for (std::size_t k = 0; k < helpers; ++k) started[k] = threads[k].Start(&slices[k]);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    LookUpSlice(slices[helpers]);
    for (std::size_t k = 0; k < helpers; ++k) {
        if (!started[k]) LookUpSlice(slices[k]);
    }
    // Leaving, threads joins the helpers and gives their stacks back.
}
