#pragma once

#include <string>

// The temporary files of outputs being written, removed when SIGINT, SIGTERM, SIGHUP or
// SIGXFSZ (a file size limit) ends the run, so that an interrupted run leaves neither a
// cut-off output nor a stray temporary file behind. The signal then ends the process as it
// would have; a signal the process ignores stays ignored.

// Tracks path until released; returns its slot, or -1 when it cannot be tracked.
int track_temporary_file(const std::string& path);

// Stops tracking the temporary file of a slot track_temporary_file returned (-1 does nothing).
void release_temporary_file(int slot);
