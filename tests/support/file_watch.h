#pragma once
// What a program watching one host file (inotify) is told of it, from the
// moment the watch is set. Header-only, so that the end-to-end tests can use
// it beside the unit tests.
//
//   FileWatch watch(path);
//   ...                                   // what the test does to the file
//   EXPECT_EQ(watch.Heard() & (IN_MODIFY | IN_CLOSE_WRITE), 0u);

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>

class FileWatch {
public:
    explicit FileWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_ALL_EVENTS) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    ~FileWatch() {
        if (fd_ >= 0) close(fd_);
    }

    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool Watching() const { return fd_ >= 0; }

    // The events told since the last call, joined (IN_OPEN, IN_MODIFY ...).
    std::uint32_t Heard() const {
        std::uint32_t mask = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                mask |= event->mask;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return mask;
    }

private:
    int fd_;
};
