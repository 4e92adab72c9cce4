#include <exception>

#include "chromlat/driver/run.h"
#include "chromlat/messages/fatal.h"

int main(int argc, char** argv) {
    try {
        return run_chromlat(argc, argv);
    } catch (...) {
        return report_uncaught(std::current_exception());
    }
}
