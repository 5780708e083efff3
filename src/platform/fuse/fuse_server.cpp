// The serving thread and its stop: the tree mounted, served one request at a
// time until the stop descriptor is written, then unmounted. The rules are
// in fuse_serve.h.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fuse/fuse_libfuse.h"
#include "platform/fuse/fuse_mount.h"
#include "platform/fuse/fuse_ops.h"
#include "platform/fuse/fuse_serve.h"

struct FuseServer::State {
    FuseServed Served;
    std::string MountPoint;
    fuse* Fuse = nullptr;
    int StopFd = -1;
    int Slot = -1;
    pthread_t Thread{};
    bool Serving = false;
};

namespace {

// Requests answered after the stop, at most: those already queued (the
// releases of the files a client that ended held), never a client that
// goes on asking for ever.
constexpr int MaxAfterStop = 4096;

void* Serve(void* data) {
    auto* state = static_cast<FuseServer::State*>(data);
    fuse_session* session = fuse_get_session(state->Fuse);
    fuse_buf buffer{};
    pollfd waits[2] = {{fuse_session_fd(session), POLLIN, 0}, {state->StopFd, POLLIN, 0}};
    bool stopping = false;
    int afterStop = 0;
    while (fuse_session_exited(session) == 0 && afterStop < MaxAfterStop) {
        if (poll(waits, 2, stopping ? 0 : -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[1].revents != 0) stopping = true;
        // The connection is gone (unmounted from outside, or aborted).
        if ((waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
        if ((waits[0].revents & POLLIN) == 0) {
            if (stopping) break;
            continue;
        }
        if (stopping) ++afterStop;
        // A request whose client went away meanwhile leaves nothing to read.
        int got = fuse_session_receive_buf(session, &buffer);
        if (got == -EINTR || got == -EAGAIN) continue;
        if (got <= 0) break;
        fuse_session_process_buf(session, &buffer);
    }
    std::free(buffer.mem);
    return nullptr;
}

// The serving thread, started with every signal blocked that another
// thread can take, which it keeps. A fault of its own still reaches the
// process's handler, which takes the mount away before the process ends.
bool StartThread(FuseServer::State& state) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = pthread_create(&state.Thread, nullptr, Serve, &state) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

void Unmount(FuseServer::State& state) {
    if (state.Fuse != nullptr) {
        fuse_unmount(state.Fuse);
        fuse_destroy(state.Fuse);
        state.Fuse = nullptr;
    }
    rmdir(state.MountPoint.c_str());
    FuseForgetMount(state.Slot);
    state.Slot = -1;
    if (state.StopFd >= 0) close(state.StopFd);
    state.StopFd = -1;
}

}  // namespace

FuseServer::FuseServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

FuseServer::~FuseServer() {
    Stop();
}

void FuseServer::Stop() {
    if (state_->Serving) {
        std::uint64_t one = 1;
        while (write(state_->StopFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        pthread_join(state_->Thread, nullptr);
        state_->Serving = false;
        FuseCloseForgotten(state_->Served);
    }
    Unmount(*state_);
}

const std::string& FuseServer::MountPoint() const {
    return state_->MountPoint;
}

std::unique_ptr<FuseServer> FuseServe(FuseTree& tree, const std::string& mountPoint, std::string& why) {
    if (!FuseUsable(why)) return nullptr;
    if (mkdir(mountPoint.c_str(), 0700) != 0) {
        why = "the mount point cannot be made: " + std::string(std::strerror(errno));
        return nullptr;
    }
    auto state = std::make_unique<FuseServer::State>();
    state->Served.Tree = &tree;
    state->MountPoint = mountPoint;
    // Noted before the mount is made: a signal that ends the process while
    // it is made still takes it away.
    state->Slot = FuseNoteMount(mountPoint);
    state->StopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->Slot < 0 || state->StopFd < 0) {
        why = state->Slot < 0 ? "too many trees are served at once" : "no event descriptor for the serving thread";
        Unmount(*state);
        return nullptr;
    }
    state->Fuse = FuseMountTree(state->Served, mountPoint, why);
    if (state->Fuse == nullptr) {
        Unmount(*state);
        return nullptr;
    }
    if (!StartThread(*state)) {
        why = "no thread to serve the mount";
        Unmount(*state);
        return nullptr;
    }
    state->Serving = true;
    return std::make_unique<FuseServer>(std::move(state));
}
