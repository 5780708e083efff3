// Reading and writing the files of a FAT volume along their chains.
//
// A file keeps the cluster it is at, so that reading on from there costs one
// FAT lookup per cluster, and a chain is followed no further than its size
// asks, and a loop in it is told as soon as it closes. A new
// file is written at its end only; each cluster it needs is taken and linked
// to its chain in the FAT cache, and the FAT sectors changed are written
// before the data go there, so that another program reading the FAT sees
// those clusters taken; nothing points at the chain until the file is
// closed. A conflict with another program's FAT change ends the write
// short, and the close tells it. A write at a position
// inside an existing file goes over its clusters in place; one that reaches
// past the end goes on as an append.

#include "platform/fat/fat_files.h"

#include <algorithm>
#include <cerrno>

#include "common/kernel_copy_errors.h"
#include "platform/fat/fat_image.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/fat_volume.h"

int FatHandles::Take() {
    for (int i = 0; i < kFatMaxHandles; ++i) {
        if (!Files[i].Used) {
            Files[i] = FatOpenFile{};
            Files[i].Used = true;
            return i;
        }
    }
    return -1;
}

FatOpenFile* FatHandles::Get(int handle) {
    if (handle < 0 || handle >= kFatMaxHandles || !Files[handle].Used) return nullptr;
    return &Files[handle];
}

namespace {

// Pieces of a transfer that lie one after another on the disk and in memory,
// moved with one read or write: a file on a fresh disk is a run of clusters.
struct Run {
    std::uint64_t At = 0;     // on the disk
    std::size_t From = 0;     // in the caller's buffer
    std::size_t Length = 0;

    // True when the piece at the disk offset, for the buffer offset, goes on where the run ends.
    bool Continues(std::uint64_t at, std::size_t from) const {
        return Length > 0 && At + Length == at && From + Length == from;
    }
};

// Moves the file's cluster to the one that holds byte offset, on from where it is.
std::uint16_t Seek(FatStore& store, FatOpenFile& file, std::uint32_t offset) {
    std::uint32_t index = offset / store.Geometry.ClusterSize;
    if (file.Cluster == 0 || index < file.ClusterIndex) {
        file.Cluster = file.First;
        file.ClusterIndex = 0;
        file.Guard = FatLoopGuard{};
        file.Guard.Mark = file.First;
    }
    if (!store.Geometry.InRange(file.Cluster)) return kFatReadFault;
    while (file.ClusterIndex < index) {
        std::uint32_t next = 0;
        if (std::uint16_t error = store.Table.Next(file.Cluster, next)) return error;
        if (next == 0 || file.Guard.Loops(next)) return kFatReadFault;  // shorter than the size, or looping
        file.Cluster = next;
        ++file.ClusterIndex;
    }
    return kFatOk;
}

// Gives a file being appended to a cluster for its next byte when its chain
// is full; false when the disk has none left.
bool RoomForNextByte(FatStore& store, FatOpenFile& file) {
    if (file.Size % store.Geometry.ClusterSize != 0) return true;
    std::uint32_t cluster = 0;
    if (!store.Table.Allocate(file.Cluster, cluster)) return false;
    if (file.First == 0) file.First = cluster;
    if (file.Cluster != 0) ++file.ClusterIndex;
    file.Cluster = cluster;
    return true;
}

// What a failed kernel copy means, once what it moved is counted.
std::uint16_t KernelCopyError(int error, std::size_t done, std::uint16_t otherwise) {
    if (KernelCopyDiskFull(error)) return kFatDiskFull;
    if (KernelCopyNotForThese(error)) return done == 0 ? kFatNoKernelCopy : kFatOk;
    return otherwise;
}

// Gives back the clusters past those the file's size needs, after a copy in
// that moved less than its clusters were taken for.
bool TrimToSize(FatStore& store, FatOpenFile& file) {
    const std::uint32_t clusterSize = store.Geometry.ClusterSize;
    std::uint32_t needed = file.Size / clusterSize + (file.Size % clusterSize != 0 ? 1 : 0);
    if (needed == 0) {
        bool freed = file.First == 0 || store.Table.FreeChain(file.First);
        file.First = file.Cluster = file.ClusterIndex = 0;
        return freed;
    }
    // The last cluster kept lies at or before the one the file is at.
    std::uint32_t cluster = file.First;
    for (std::uint32_t i = 1; i < needed; ++i) {
        std::uint32_t next = 0;
        if (store.Table.Next(cluster, next) != 0 || next == 0) return false;
        cluster = next;
    }
    file.Cluster = cluster;
    file.ClusterIndex = needed - 1;
    return store.Table.CutAfter(cluster);
}

}  // namespace

std::uint16_t FatFileCopyOut(FatStore& store, FatOpenFile& file, int toFd, std::size_t count, std::size_t& done) {
    done = 0;
    const std::uint32_t clusterSize = store.Geometry.ClusterSize;
    Run run;
    // The run copied; what it did not move is taken back from the position,
    // so a buffer can go on from there.
    std::uint16_t error = kFatOk;
    auto copyRun = [&]() {
        std::size_t moved = 0;
        while (moved < run.Length) {
            long n = store.Image.CopyOut(run.At + moved, toFd, run.Length - moved);
            if (n <= 0) {
                // 0: past the end of a short image, whose zeros the buffer reads.
                error = n == 0 ? (done - run.Length + moved == 0 ? kFatNoKernelCopy : kFatOk)
                               : KernelCopyError(errno, done - run.Length + moved, kFatReadFault);
                break;
            }
            moved += static_cast<std::size_t>(n);
        }
        done -= run.Length - moved;
        file.Position -= static_cast<std::uint32_t>(run.Length - moved);
        return moved == run.Length;
    };
    while (done < count && file.Position < file.Size) {
        if (std::uint16_t seek = Seek(store, file, file.Position)) {
            if (run.Length == 0 || copyRun()) return seek;
            return error;
        }
        std::uint32_t within = file.Position % clusterSize;
        std::size_t piece = std::min<std::size_t>({count - done, clusterSize - within, file.Size - file.Position});
        std::uint64_t at = store.Geometry.ClusterAt(file.Cluster) + within;
        if (!run.Continues(at, done)) {
            if (run.Length > 0 && !copyRun()) return error;
            run = Run{at, done, 0};
        }
        run.Length += piece;
        done += piece;
        file.Position += static_cast<std::uint32_t>(piece);
    }
    if (run.Length > 0) copyRun();
    return error;
}

std::uint16_t FatFileCopyIn(FatStore& store, FatOpenFile& file, int fromFd, std::size_t count, std::size_t& done) {
    done = 0;
    const std::uint32_t clusterSize = store.Geometry.ClusterSize;
    const std::uint32_t start = file.Size;
    Run run;
    std::uint16_t error = kFatOk;
    bool shortCopy = false;
    // The run copied into its clusters; false when it moved less.
    auto copyRun = [&]() {
        std::size_t moved = 0;
        if (!store.Table.Flush()) {
            if (!store.Table.Conflicted()) error = kFatAccessDenied;
            run.Length = 0;
        }
        while (moved < run.Length) {
            long n = store.Image.CopyIn(fromFd, run.At + moved, run.Length - moved);
            if (n <= 0) {  // 0: the source ended sooner than its size said
                if (n < 0) error = KernelCopyError(errno, run.From + moved, kFatAccessDenied);
                break;
            }
            moved += static_cast<std::size_t>(n);
        }
        if (moved < run.Length || run.Length == 0) {
            shortCopy = true;
            file.Size = start + static_cast<std::uint32_t>(run.From + moved);
        }
        return !shortCopy;
    };
    std::size_t planned = 0;
    while (planned < count && file.Size < 0xFFFFFFFFu) {
        if (!RoomForNextByte(store, file)) {  // a full disk ends the copy short
            if (planned == 0) error = kFatDiskFull;
            break;
        }
        std::uint32_t within = file.Size % clusterSize;
        std::size_t piece = std::min<std::size_t>({count - planned, clusterSize - within, 0xFFFFFFFFu - file.Size});
        std::uint64_t at = store.Geometry.ClusterAt(file.Cluster) + within;
        if (!run.Continues(at, planned)) {
            if (run.Length > 0 && !copyRun()) break;
            run = Run{at, planned, 0};
        }
        run.Length += piece;
        planned += piece;
        file.Size += static_cast<std::uint32_t>(piece);
    }
    if (!shortCopy && run.Length > 0) copyRun();
    if (shortCopy && !TrimToSize(store, file)) error = kFatAccessDenied;
    file.Position = file.Size;
    done = file.Size - start;
    return error;
}

std::uint16_t FatFileRead(FatStore& store, FatOpenFile& file, void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint32_t clusterSize = store.Geometry.ClusterSize;
    Run run;
    // The run read so far; on a fault what it was to bring is not counted as done.
    auto readRun = [&]() {
        if (run.Length == 0 || store.Image.Read(run.At, out + run.From, run.Length)) return true;
        done -= run.Length;
        file.Position -= static_cast<std::uint32_t>(run.Length);
        return false;
    };
    while (done < count && file.Position < file.Size) {
        if (std::uint16_t error = Seek(store, file, file.Position)) return readRun() ? error : kFatReadFault;
        std::uint32_t within = file.Position % clusterSize;
        std::size_t piece = std::min<std::size_t>({count - done, clusterSize - within, file.Size - file.Position});
        std::uint64_t at = store.Geometry.ClusterAt(file.Cluster) + within;
        if (!run.Continues(at, done)) {
            if (!readRun()) return kFatReadFault;
            run = Run{at, done, 0};
        }
        run.Length += piece;
        done += piece;
        file.Position += static_cast<std::uint32_t>(piece);
    }
    return readRun() ? kFatOk : kFatReadFault;
}

std::uint16_t FatFileWrite(FatStore& store, FatOpenFile& file, const void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::uint32_t clusterSize = store.Geometry.ClusterSize;
    Run run;
    bool conflict = false;
    auto writeRun = [&]() {
        if (run.Length == 0) return true;
        if (!store.Table.Flush()) {
            conflict = store.Table.Conflicted();
            return false;
        }
        return store.Image.Write(run.At, in + run.From, run.Length);
    };
    // What a conflict leaves: the file as it was before the run.
    auto shortByConflict = [&]() {
        done = run.From;
        file.Size -= static_cast<std::uint32_t>(run.Length);
        file.Position = file.Size;
        return kFatOk;
    };
    while (done < count && file.Size < 0xFFFFFFFFu) {
        if (!RoomForNextByte(store, file)) break;  // a full disk ends the write short
        std::uint32_t within = file.Size % clusterSize;
        std::size_t piece = std::min<std::size_t>({count - done, clusterSize - within, 0xFFFFFFFFu - file.Size});
        std::uint64_t at = store.Geometry.ClusterAt(file.Cluster) + within;
        if (!run.Continues(at, done)) {
            if (!writeRun()) return conflict ? shortByConflict() : kFatAccessDenied;
            run = Run{at, done, 0};
        }
        run.Length += piece;
        done += piece;
        file.Size += static_cast<std::uint32_t>(piece);
        file.Position = file.Size;
    }
    if (writeRun()) return kFatOk;
    return conflict ? shortByConflict() : kFatAccessDenied;
}

namespace {

// The file's cluster moved to its last one, where an append goes on; none
// for an empty file.
std::uint16_t ToEnd(FatStore& store, FatOpenFile& file) {
    if (file.Size == 0) {
        file.Cluster = 0;
        file.ClusterIndex = 0;
        return file.First == 0 ? kFatOk : kFatReadFault;
    }
    return Seek(store, file, file.Size - 1);
}

// Zeros appended until the file reaches size; false when the disk filled first.
std::uint16_t GrowWithZeros(FatStore& store, FatOpenFile& file, std::uint32_t size) {
    static const std::uint8_t zeros[4096] = {};
    if (std::uint16_t error = ToEnd(store, file)) return error;
    while (file.Size < size) {
        std::size_t piece = std::min<std::size_t>(sizeof zeros, size - file.Size);
        std::size_t done = 0;
        if (std::uint16_t error = FatFileWrite(store, file, zeros, piece, done)) return error;
        if (done < piece) return kFatDiskFull;
    }
    return kFatOk;
}

}  // namespace

std::uint16_t FatFileWriteAt(FatStore& store, FatOpenFile& file, const void* buffer, std::size_t count,
                             std::size_t& done) {
    done = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::uint32_t clusterSize = store.Geometry.ClusterSize;
    std::uint32_t position = file.Position;
    if (position > file.Size) {
        std::uint16_t error = GrowWithZeros(store, file, position);
        if (error == kFatDiskFull) return kFatOk;
        if (error != kFatOk) return error;
    }
    file.Position = position;
    Run run;
    auto writeRun = [&]() { return run.Length == 0 || store.Image.Write(run.At, in + run.From, run.Length); };
    while (done < count && file.Position < file.Size) {
        if (std::uint16_t error = Seek(store, file, file.Position)) return writeRun() ? error : kFatAccessDenied;
        std::uint32_t within = file.Position % clusterSize;
        std::size_t piece = std::min<std::size_t>({count - done, clusterSize - within, file.Size - file.Position});
        std::uint64_t at = store.Geometry.ClusterAt(file.Cluster) + within;
        if (!run.Continues(at, done)) {
            if (!writeRun()) return kFatAccessDenied;
            run = Run{at, done, 0};
        }
        run.Length += piece;
        done += piece;
        file.Position += static_cast<std::uint32_t>(piece);
    }
    if (!writeRun()) return kFatAccessDenied;
    if (done == count) return kFatOk;
    if (std::uint16_t error = ToEnd(store, file)) return error;
    std::size_t appended = 0;
    std::uint16_t error = FatFileWrite(store, file, in + done, count - done, appended);
    done += appended;
    return error;
}

std::uint16_t FatFileTruncate(FatStore& store, FatOpenFile& file, std::uint32_t size) {
    std::uint32_t position = file.Position;
    std::uint16_t error = kFatOk;
    if (size > file.Size) {
        error = GrowWithZeros(store, file, size);
    } else if (size < file.Size) {
        file.Size = size;
        if (!TrimToSize(store, file)) error = kFatAccessDenied;
        if (file.Size == 0) file.First = 0;
    }
    file.Position = position;
    return error;
}
