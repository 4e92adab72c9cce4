#pragma once

#include "chromlat/driver/kept_runs.h"

// The whole command-line run; returns the process exit status. With kept, each structure is
// also kept there once its files are written, for a caller that runs it in its own process.
int run_chromlat(int argc, char** argv, Kept_runs* kept = nullptr);
