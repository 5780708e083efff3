// Files through the DOS view: open an existing file, create a new one, move
// records in blocks, close. The file is its volume's object; these only
// check the shared rules, count records and end the call.

#include <memory>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/dos_status.h"
#include "platform/dos/dos_volume.h"

namespace {

// A record size of 0 counts as 1, so the divisions in ReadBlock and WriteBlock have a divisor even
// for a record whose size was never set.
std::size_t RecordBytes(const SysFile& file) {
    return file.RecSize == 0 ? 1 : file.RecSize;
}

// The file a volume opened is kept by it, and the record's until closed.
void Opened(SysFile& file, DosVolume& volume, std::unique_ptr<DosFile> opened, std::uint16_t recSize) {
    file.Open = volume.Keep(std::move(opened));
    file.RecSize = recSize == 0 ? 1 : recSize;
}

// The owner is reached through file.Open, so the pointer is cleared only after the volume has been
// told. From then on the null pointer makes a read, write or close of this record end in
// DosBadHandle.
void Forget(SysFile& file) {
    file.Open->Owner().Forget(file.Open);
    file.Open = nullptr;
}

std::uint16_t OpenRead(SysFile& file, std::string_view name, std::uint16_t recSize) {
    DosPath path = DosExpand(name);
    if (std::uint16_t error = DosCheck(path, DosNeed::Opens); error != 0) return error;
    DosVolume& volume = DosVolumeOf(path.Drive);
    std::unique_ptr<DosFile> opened;
    std::uint16_t error = volume.OpenRead(path, opened);
    // The record is filled in only on success: a failed open leaves Open and RecSize as they were.
    if (error == 0) Opened(file, volume, std::move(opened), recSize);
    return error;
}

std::uint16_t Create(SysFile& file, std::string_view name, std::uint16_t recSize) {
    DosPath path = DosExpand(name);
    if (std::uint16_t error = DosCheck(path, DosNeed::New, name); error != 0) return error;
    DosVolume& volume = DosVolumeOf(path.Drive);
    std::unique_ptr<DosFile> made;
    std::uint16_t error = volume.Create(path, made);
    if (error == 0) Opened(file, volume, std::move(made), recSize);
    return error;
}

// Blocks are counted in whole records. With a RecSize of 128 and a count of 10, 1280 bytes are
// asked for; if 300 arrive, done is 300 / 128 = 2, and the 44 bytes of the broken third record are
// not counted.
std::uint16_t ReadBlock(SysFile& file, void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    if (file.Open == nullptr) return DosBadHandle;
    std::size_t got = 0;
    std::uint16_t error = file.Open->Read(buffer, count * RecordBytes(file), got);
    done = static_cast<std::uint16_t>(got / RecordBytes(file));
    return error;
}

std::uint16_t WriteBlock(SysFile& file, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    if (file.Open == nullptr) return DosBadHandle;
    std::size_t put = 0;
    std::uint16_t error = file.Open->Write(buffer, count * RecordBytes(file), put);
    // Worked out even when Write reports an error, so the caller learns how many whole records
    // went out before it. A short write is not made into an error here: done below count is the
    // only sign of it.
    done = static_cast<std::uint16_t>(put / RecordBytes(file));
    return error;
}

// The record is let go whether or not the volume's close succeeds, so a failed close cannot be
// tried again: a second call gives DosBadHandle.
std::uint16_t Close(SysFile& file) {
    if (file.Open == nullptr) return DosBadHandle;
    std::uint16_t error = file.Open->Close();
    Forget(file);
    return error;
}

}  // namespace

void SysOpenRead(SysFile& file, std::string_view name, std::uint16_t recSize, IoCheck check,
                 const std::source_location& where) {
    DosFinish(OpenRead(file, name, recSize), check, where);
}

void SysCreate(SysFile& file, std::string_view name, std::uint16_t recSize, IoCheck check,
               const std::source_location& where) {
    DosFinish(Create(file, name, recSize), check, where);
}

void SysReadBlock(SysFile& file, void* buffer, std::uint16_t count, std::uint16_t& done,
                  const std::source_location& where) {
    // ReadBlock has set done before DosFinish is entered, and the caller has no say in the check:
    // it is Stop here and for writing.
    DosFinish(ReadBlock(file, buffer, count, done), IoCheck::Stop, where);
}

void SysWriteBlock(SysFile& file, const void* buffer, std::uint16_t count, std::uint16_t& done,
                   const std::source_location& where) {
    DosFinish(WriteBlock(file, buffer, count, done), IoCheck::Stop, where);
}

void SysClose(SysFile& file, IoCheck check, const std::source_location& where) {
    std::uint16_t error = Close(file);
    // These three errors end the call as Unguarded whatever check the caller passed; any other
    // result, success included, goes by the caller's own check.
    bool unnamed = error == DosFileExists || error == DosDiskFull || error == DosCannotMake;
    DosFinish(error, unnamed ? IoCheck::Unguarded : check, where);
}

// DosInvalidFunction and DosDiskFull come back to the caller without passing through DosFinish, so
// it can act on them itself. Every other result is finished here and 0 returned. A host file
// already read to its end gives 0 with done 0, and a hole passed whole can make done larger than
// most.
std::uint16_t SysCopyData(SysFile& from, SysFile& to, std::int64_t most, std::int64_t& done,
                          const std::source_location& where) {
    done = 0;
    std::uint16_t error = from.Open == nullptr || to.Open == nullptr ? DosBadHandle
                                                                      : to.Open->CopyIn(*from.Open, most, done);
    if (error == DosInvalidFunction || error == DosDiskFull) return error;
    DosFinish(error, IoCheck::Stop, where);
    return 0;
}

void SysDiscard(SysFile& file, const std::source_location& where) {
    // Stands when the record is not open; otherwise the result of Discard replaces it, and the
    // record is forgotten even if that failed.
    std::uint16_t error = DosBadHandle;
    if (file.Open != nullptr) {
        error = file.Open->Discard();
        Forget(file);
    }
    DosFinish(error, IoCheck::Stop, where);
}

std::int64_t SysFileSize(const SysFile& file) {
    return file.Open != nullptr ? file.Open->Size() : 0;
}
