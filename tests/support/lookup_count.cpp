/*
 * Defines statx, fstatat and faccessat in the test program, so that calls bound to these names are
 * noted and then passed on with their arguments and result unchanged. One gate and one counter
 * serve the whole process, so two LookUpCount objects alive together would disturb each other's
 * figures.
 */
#include "support/lookup_count.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> lookUps{0};

void Note() {
    if (counting.load()) ++lookUps;
}

template <typename Function>
Function Real(const char* name) {
    // RTLD_NEXT searches past this program's own definition; finding that one again would recurse
    // without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int statx(int dirFd, const char* path, int flags, unsigned int mask, struct statx* out) noexcept {
    static auto real = Real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    Note();
    return real(dirFd, path, flags, mask, out);
}

int fstatat(int dirFd, const char* path, struct stat* out, int flags) noexcept {
    static auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    Note();
    return real(dirFd, path, out, flags);
}

int faccessat(int dirFd, const char* path, int mode, int flags) noexcept {
    static auto real = Real<int (*)(int, const char*, int, int)>("faccessat");
    Note();
    return real(dirFd, path, mode, flags);
}

}  // extern "C"

LookUpCount::LookUpCount() {
    lookUps = 0;
    counting = true;
}

LookUpCount::~LookUpCount() {
    counting = false;
}

std::size_t LookUpCount::Count() const {
    return lookUps.load();
}
