#include <iostream>
#include <new>

#include "driver/run.h"

// Readers name their file when the memory runs out; anything later ends here, as a failed
// run rather than an abort.
int main(int argc, char** argv) {
    try {
        return run_chromlat(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cout << "The memory of this machine ran out; the run stopped before it was complete"
                  << std::endl;
        return 1;
    }
}
