// A stand-in native core for the launch test. Loading it blocks until the file named by TAVELO_FAKE_CORE_GATE
// exists (at most 60 s), which holds the application's start-up at the core's load while the test looks at
// the launch splash. It exports nothing else.
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace {

__attribute__((constructor)) void waitForGate()
{
    const char* gate = std::getenv("TAVELO_FAKE_CORE_GATE");
    if (!gate)
        return;
    const timespec step{0, 20 * 1000 * 1000};
    for (int i = 0; i < 3000 && access(gate, F_OK) != 0; ++i)
        nanosleep(&step, nullptr);
}

} // namespace
