#pragma once

namespace application {

/// Gives every block of 1 MiB or more its own mapping, returned to the system
/// when freed, as the program runs from its start (see the source for the
/// measurements). Called once, before any thread starts; also by the
/// benchmark programs, so their kernels allocate as the program's do. Leaves
/// malloc as it is when the operator tunes it through GLIBC_TUNABLES.
void keepLargeBuffersInTheirOwnMappings();

} // namespace application
