#pragma once

// The whole command-line run; returns the process exit status.
int run_chromlat(int argc, char** argv);
