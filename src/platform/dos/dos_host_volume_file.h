#pragma once
// Only the DOS view's own files use this.
//
// An open file of a host drive: its host descriptor, which the kernel
// copies from and into.

#include "platform/dos/dos_volume.h"

class HostFile final : public DosFile {
public:
    // literal: every byte written as given (an existing file, or one
    // written at positions), never a run of zeros left a hole.
    explicit HostFile(int fd, bool literal = false) : fd_(fd), literal_(literal) {}
    ~HostFile() override;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    std::uint16_t Read(void* buffer, std::size_t bytes, std::size_t& done) override;
    std::uint16_t Write(const void* buffer, std::size_t bytes, std::size_t& done) override;
    std::int64_t Size() override;
    std::uint16_t Seek(std::int64_t offset) override;
    std::uint16_t Truncate(std::int64_t size) override;
    std::uint16_t Close() override;
    std::uint16_t Discard() override;
    int HostDescriptor() const override { return fd_; }
    std::uint16_t CopyIn(DosFile& from, std::int64_t most, std::int64_t& done) override;

private:
    int fd_;
    bool literal_;
};
