// libfuse loaded at the first serve (fuse_library.h), and each of its calls
// that the FUSE library makes defined here, forwarding to the loaded one.
// The definitions match the declarations of libfuse's headers, so the
// compiler checks every signature against libfuse's own.

#include "platform/fuse/fuse_library.h"


#include <cstddef>

#include "common/library_calls.h"

#include "platform/fuse/fuse_libfuse.h"

// fuse_new is a symbol of its own where libfuse was built with versioned
// symbols, else the macro for fuse_new_31.
#if defined(LIBFUSE_BUILT_WITH_VERSIONED_SYMBOLS)
#define FUSE_NEW fuse_new
#define FUSE_NEW_NAME "fuse_new"
#else
#define FUSE_NEW fuse_new_31
#define FUSE_NEW_NAME "fuse_new_31"
#endif

namespace {

// The calls, in the order of the definitions below.
constexpr const char* CallNames[] = {
    "fuse_destroy",
    "fuse_get_context",
    "fuse_get_session",
    "fuse_mount",
    FUSE_NEW_NAME,
    "fuse_opt_free_args",
    "fuse_session_exited",
    "fuse_session_fd",
    "fuse_session_process_buf",
    "fuse_session_receive_buf",
    "fuse_set_log_func",
    "fuse_unmount",
};
constexpr std::size_t CallCount = sizeof CallNames / sizeof CallNames[0];
void* Calls[CallCount] = {};

}  // namespace

bool FuseLibraryLoaded(std::string& why) {
    static LibraryCalls library{DOSFM_LIBFUSE_SONAME, "libfuse", CallNames, Calls, CallCount, false, {}};
    return LibraryCallsLoaded(library, why);
}

// The parameters keep short names of their own: only the types must match
// the library's declarations.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

void fuse_destroy(struct fuse *a) {
    reinterpret_cast<void (*)(struct fuse *a)>(Calls[0])(a);
}
struct fuse_context *fuse_get_context(void) {
    return reinterpret_cast<struct fuse_context * (*)(void)>(Calls[1])();
}
struct fuse_session *fuse_get_session(struct fuse *a) {
    return reinterpret_cast<struct fuse_session * (*)(struct fuse *a)>(Calls[2])(a);
}
int fuse_mount(struct fuse *a, const char *b) {
    return reinterpret_cast<int (*)(struct fuse *a, const char *b)>(Calls[3])(a, b);
}
struct fuse *FUSE_NEW(struct fuse_args *a, const struct fuse_operations *b, size_t c, void *d) {
    return reinterpret_cast<struct fuse * (*)(struct fuse_args *a, const struct fuse_operations *b, size_t c, void *d)>(Calls[4])(a, b, c, d);
}
void fuse_opt_free_args(struct fuse_args *a) {
    reinterpret_cast<void (*)(struct fuse_args *a)>(Calls[5])(a);
}
int fuse_session_exited(struct fuse_session *a) {
    return reinterpret_cast<int (*)(struct fuse_session *a)>(Calls[6])(a);
}
int fuse_session_fd(struct fuse_session *a) {
    return reinterpret_cast<int (*)(struct fuse_session *a)>(Calls[7])(a);
}
void fuse_session_process_buf(struct fuse_session *a, const struct fuse_buf *b) {
    reinterpret_cast<void (*)(struct fuse_session *a, const struct fuse_buf *b)>(Calls[8])(a, b);
}
int fuse_session_receive_buf(struct fuse_session *a, struct fuse_buf *b) {
    return reinterpret_cast<int (*)(struct fuse_session *a, struct fuse_buf *b)>(Calls[9])(a, b);
}
void fuse_set_log_func(fuse_log_func_t a) {
    reinterpret_cast<void (*)(fuse_log_func_t a)>(Calls[10])(a);
}
void fuse_unmount(struct fuse *a) {
    reinterpret_cast<void (*)(struct fuse *a)>(Calls[11])(a);
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
