#include <signal.h>

#include <exception>

#include "chromlat/driver/run.h"
#include "chromlat/messages/fatal.h"

int main(int argc, char** argv) {
    // A reader of the console that leaves (chromlat ... | head) must not end the run: writes to the
    // closed pipe fail instead, the console goes quiet, and the run still writes its files.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return run_chromlat(argc, argv);
    } catch (...) {
        return report_uncaught(std::current_exception());
    }
}
