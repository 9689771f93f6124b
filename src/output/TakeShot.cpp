// The shot command in one go: the capture's job written on the calling thread.
#include "output/TakeShot.h"

#include "output/ShotCapture.h"
#include "output/ShotWrite.h"

bool TakeShot(CaptureContext& ctx, bool printStats, bool raw, bool hdr) {
    ShotFlags flags;
    flags.stats = printStats;
    flags.raw = raw;
    flags.hdr = hdr;
    ShotJob job;
    return CaptureShot(ctx, flags, &job) && WriteShot(job);
}
