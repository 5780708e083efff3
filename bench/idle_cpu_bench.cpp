// CPU time that a waiting dosfm uses, beside a program blocked in read() on
// the same kind of terminal, both measured over the same seconds.
//
//   idle_cpu_bench [seconds]     (default 5)
//
// Each program runs in its own pseudo-terminal (dosfm waiting at its first
// question for a key); once its screen has settled the CPU time it has used (from /proc/<pid>/schedstat, nanoseconds on the
// CPU) is read before and after the idle period. The ratio is dosfm's figure
// over the reference's; both should be close to nothing.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_table.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"

namespace {

long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Figure {
    long long CpuNs;
    std::size_t Bytes;
};

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (seconds <= 0) seconds = 5;

    PtySession dosfm;
    PtyOptions catOptions;
    catOptions.Program = "cat";
    PtySession reference(catOptions);
    if (!dosfm.Started() || !reference.Started()) {
        std::fprintf(stderr, "could not start the programs in a pseudo-terminal\n");
        return 1;
    }
    if (!dosfm.WaitStable(300, 10000) || !dosfm.Running()) {
        std::fprintf(stderr, "dosfm did not settle:\n%s\n", dosfm.Describe().c_str());
        return 1;
    }
    reference.WaitStable(300, 10000);

    long long dosfmStart = CpuNanoseconds(dosfm.Pid());
    long long referenceStart = CpuNanoseconds(reference.Pid());
    std::size_t dosfmBytes = dosfm.BytesWritten();
    if (dosfmStart < 0 || referenceStart < 0) {
        std::fprintf(stderr, "cannot read /proc/<pid>/schedstat\n");
        return 1;
    }
    long long end = NowMs() + seconds * 1000LL;
    while (NowMs() < end) {
        dosfm.Pump(50);
        reference.Pump(50);
    }
    Figure idle{CpuNanoseconds(dosfm.Pid()) - dosfmStart, dosfm.BytesWritten() - dosfmBytes};
    Figure blocked{CpuNanoseconds(reference.Pid()) - referenceStart, 0};

    dosfm.Send(PtyKeys::Esc);
    dosfm.WaitExit(2000);

    std::printf("idle for %d s in a pseudo-terminal:\n", seconds);
    std::printf("  dosfm waiting for a key : %10.3f ms CPU, %zu bytes written\n", idle.CpuNs / 1e6, idle.Bytes);
    std::printf("  cat blocked in read()   : %10.3f ms CPU\n", blocked.CpuNs / 1e6);
    // A floor of one microsecond keeps the ratio finite when the reference used none.
    double floorNs = 1000.0;
    double ratio = (idle.CpuNs > floorNs ? idle.CpuNs : floorNs) / (blocked.CpuNs > floorNs ? blocked.CpuNs : floorNs);
    std::printf("  ratio dosfm / cat       : %10.2f\n", ratio);
    char goal[64];
    std::snprintf(goal, sizeof goal, "no CPU, 0 B sent (%zu B)", idle.Bytes);
    BenchRow("CPU of dosfm waiting for a key, " + std::to_string(seconds) + " s", BenchFigure(idle.CpuNs / 1e6, "ms", 3),
             "cat in read() " + BenchFigure(blocked.CpuNs / 1e6, "ms", 3), ratio, goal,
             BenchMet(idle.Bytes == 0 && idle.CpuNs < 1000000));
    return 0;
}
