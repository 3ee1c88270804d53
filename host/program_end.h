#pragma once

namespace dawn {

// Flushes stdout and stderr and ends the process with `exit_code` at once,
// without static destructors (other threads may still be running).
[[noreturn]] void QuickExit(int exit_code);

}  // namespace dawn
