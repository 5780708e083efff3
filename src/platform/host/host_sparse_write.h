#pragma once
// The write of a new file that keeps holes: a copy through a buffer (between
// two file systems, or from a disk image) reads a sparse source's holes as
// zeros, and writing them out would make the target take the whole of its
// size on disk. Every part of a block of the file (4 KiB at a multiple of
// 4 KiB) that the write gives only zeros is passed over instead, so whole
// blocks of zeros stay holes, as cp leaves them, also where the writes do
// not start at a block's start.

#include <cstddef>

// Writes bytes at the descriptor's position (a file written from its start
// onwards) and moves the position past them; done is how many were written
// or passed over, the file's size reaching at least that far. A full disk,
// quota or file-size limit ends the write short: done is then fewer, the
// file's size its end, and 0 is returned. Else 0, or the host's errno.
int HostWriteKeepingHoles(int fd, const void* buffer, std::size_t bytes, std::size_t& done);
