#include "driver/run.h"

int run_chromlat(int, char**) { return 0; }  // placeholder
