#pragma once

// The program's exit statuses, one table for every path (printed by --help).
inline constexpr int kExitDone = 0;
// No archive was written; the collected data stays in the folder named.
inline constexpr int kExitNoArchive = 1;
// The command line is wrong, or the window has no display to show on.
inline constexpr int kExitUsage = 2;
// The run was stopped (a signal, the time limit): the archive holds what was
// collected before the stop.
inline constexpr int kExitStopped = 3;
// The archive was written (or, with --send, exists) but was not sent.
inline constexpr int kExitNotSent = 4;
// A check before the run refused it (free space, a support key, the upload
// address, no to going on without Full Disk Access): nothing was collected.
inline constexpr int kExitNothingCollected = 5;
