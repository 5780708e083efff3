// The key decoder (keys and the terminal's answers) fed terminal bytes split into reads at random points, with
// random gaps between the reads, as the key wait would feed it.
//
// Input: one flag byte (bit 0: a UTF-8 locale), then reads, each a header byte
// (low nibble: length - 1, high nibble: the gap before it, from a table) and
// its bytes.
//
// Checked: the counts and wait limits stay in their ranges, nothing stays
// pending once the wait has run out, Ctrl-C is only ever a break, every
// extended key has a scan code, a reported cursor style is one there is; and reads that follow each other within the
// Esc wait decode exactly as the same bytes read all at once.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/terminal/term_keys.h"

namespace {

constexpr int GapMs[16] = {0, 1, 2, 5, 10, 20, 24, 25, 26, 30, 50, 100, 200, 1000, 5000, 100000};

struct Read {
    int GapMs;
    std::vector<std::uint8_t> Bytes;
};

struct Decoded {
    TermEventKind Kind;
    std::uint8_t Ch;
    std::uint8_t Scan;
    int Style;
    bool operator==(const Decoded&) const = default;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

class Run {
public:
    explicit Run(bool utf8) : decoder_(utf8) {}

    // Feeds one read after its gap; the key wait calls Expire when the gap
    // outlasts what the decoder allows it to wait.
    void Take(const Read& read) {
        long long start = now_;
        int limit = decoder_.WaitLimitMs(now_);
        Check(limit >= -1 && limit <= TermPasteWaitMs);  // the Esc wait, or a paste's
        Check(decoder_.Pending() == (limit != -1));
        if (limit >= 0 && read.GapMs >= limit) {
            now_ += limit;
            Collect(decoder_.Expire(now_));
        }
        now_ = start + read.GapMs;
        for (std::uint8_t byte : read.Bytes) Collect(decoder_.Feed(byte, now_));
    }

    // The wait after the last read runs out.
    void End() {
        int limit = decoder_.WaitLimitMs(now_);
        if (limit > 0) Collect(decoder_.Expire(now_ + limit - 1));  // not yet: nothing changes
        Check(decoder_.Pending() == (limit != -1));
        if (limit >= 0) {
            now_ += limit;
            Collect(decoder_.Expire(now_));
        }
        Check(!decoder_.Pending());
        Check(decoder_.WaitLimitMs(now_) == -1);
    }

    const std::vector<Decoded>& Keys() const { return keys_; }

private:
    void Collect(const TermEvents& events) {
        Check(events.Count >= 0 && events.Count <= TermEventsPerByte);
        for (int i = 0; i < events.Count; ++i) {
            const TermEvent& in = events.Event[i];
            bool key = in.Kind == TermEventKind::Key;
            if (key) {
                Check(in.Key.Ch != 0x03);
                Check(in.Key.Ch != 0 || in.Key.Scan != 0);
            }
            if (in.Kind == TermEventKind::CursorStyle) Check(in.Style >= -1 && in.Style <= 6);
            keys_.push_back({in.Kind, key ? in.Key.Ch : std::uint8_t{0}, key ? in.Key.Scan : std::uint8_t{0},
                             in.Kind == TermEventKind::CursorStyle ? in.Style : -1});
        }
    }

    TermKeyDecoder decoder_;
    long long now_ = 1000;
    std::vector<Decoded> keys_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    bool utf8 = (data[0] & 1) != 0;
    std::vector<Read> reads;
    for (std::size_t at = 1; at < size;) {
        std::uint8_t header = data[at++];
        Read read{GapMs[header >> 4], {}};
        for (int n = (header & 0x0F) + 1; n > 0 && at < size; --n) read.Bytes.push_back(data[at++]);
        reads.push_back(read);
    }

    Run asRead(utf8);
    for (const Read& read : reads) asRead.Take(read);
    asRead.End();

    // Within the Esc wait, where a read ends does not matter.
    Run quick(utf8);
    Run together(utf8);
    Read all{0, {}};
    for (const Read& read : reads) {
        quick.Take(Read{read.GapMs % TermEscWaitMs, read.Bytes});
        all.Bytes.insert(all.Bytes.end(), read.Bytes.begin(), read.Bytes.end());
    }
    together.Take(all);
    quick.End();
    together.End();
    Check(quick.Keys() == together.Keys());
    return 0;
}
