// A ZIP archive over mutated bytes: opening it either refuses it with a
// reason or gives an archive whose tree holds only allowed names, every
// directory of which lists and every file of which reads to its end (or to
// damage) without ever yielding more than it claims; and a change committed
// to it (a new directory) either fails or leaves an archive that reads
// again with the new directory in it. Nothing may crash, hang or leak.
//
// The archive is a file in a directory of the fuzzer's own (a commit makes
// its temporary file beside it), in /dev/shm where there is one.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_names.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Walk(ZipArchive& archive, const ZipPath& dir, int& budget) {
    std::vector<ZipEntry> entries;
    if (archive.List(dir, entries) != ZipStatus::Ok) return;
    for (const ZipEntry& entry : entries) {
        if (--budget < 0) return;
        Check(ZipNameAllowed(entry.Name));
        ZipPath path = dir;
        path.push_back(entry.Name);
        if (entry.Directory) {
            Walk(archive, path, budget);
            continue;
        }
        ZipReader reader;
        if (archive.OpenFile(path, reader) != ZipStatus::Ok) continue;
        char buffer[8192];
        std::size_t done = 0;
        std::uint64_t total = 0;
        // Reads past 1 MiB stop: a claimed size may be 4 GiB of zeros.
        while (total < (1u << 20) && reader.Read(total, buffer, sizeof buffer, done) == ZipStatus::Ok && done > 0) {
            total += done;
            Check(total <= reader.Size());
        }
    }
}

std::string workDirectory;

void RemoveWorkDirectory() { std::filesystem::remove_all(workDirectory); }

// Made at the first input, removed when the fuzzer ends.
const std::string& WorkDirectory() {
    if (workDirectory.empty()) {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/dosfm-zip-fuzz-XXXXXX");
        Check(mkdtemp(pattern.data()) != nullptr);
        workDirectory = pattern;
        std::atexit(RemoveWorkDirectory);
    }
    return workDirectory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = WorkDirectory() + "/archive.zip";
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
    std::string why;
    std::unique_ptr<ZipArchive> archive = ZipArchive::Open(path, ZipAccess::Write, why);
    if (!archive) {
        Check(!why.empty());
        return 0;
    }
    int budget = 4000;
    Walk(*archive, {}, budget);
    for (std::size_t i = 0; i < archive->EntryCount(); ++i) {
        const ZipCentralEntry& entry = archive->Entry(i);
        Check(!entry.InTree || !entry.RawName.empty());
    }
    ZipNewFacts facts;
    if (archive->MakeDir({"FUZZDIR"}, facts) == ZipStatus::Ok) {
        ZipEntry made;
        Check(archive->Stat({"FUZZDIR"}, made) == ZipStatus::Ok && made.Directory);
        budget = 4000;
        Walk(*archive, {}, budget);
    }
    return 0;
}
