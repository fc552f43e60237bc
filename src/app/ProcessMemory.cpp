#include "app/ProcessMemory.h"

#include <QString>
#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace application {

// glibc serves a block of 128 KiB or more from its own mapping, returned to
// the system when freed, but raises that threshold to the size of every such
// block freed (up to 32 MiB): after the first scan is freed, the point, cell
// and normal arrays of later ones (1 to 30 MiB each) come from the heap
// arenas of the threads that made them, and what small objects remain between
// them keeps the pages held. Measured with benchmarks/ortivex_workspace_memory
// (300k head, Head Analysis opened, worked and closed four times): 426, 473,
// 507, 521 MB after the closes with the moving threshold (welcome page 369),
// 391, 399, 408, 405 MB with a fixed 1 MiB one (welcome page 355). Capping the
// arenas at 4 as well measured the same (388 to 406 MB over five closes), so
// their number is left to glibc. A fixed threshold also stops the trim
// threshold moving; both stay as glibc sets them when the operator tunes
// malloc through GLIBC_TUNABLES.
void keepLargeBuffersInTheirOwnMappings()
{
#ifdef __GLIBC__
    if (qEnvironmentVariable("GLIBC_TUNABLES").contains(QLatin1String("glibc.malloc.")))
        return;
    constexpr int kMmapThresholdBytes = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
#endif
}

} // namespace application
