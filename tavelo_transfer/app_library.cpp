#include "tavelo_version.h"

// The App library's exported entry points. The host executable loads this library and calls into it.
extern "C" __attribute__((visibility("default"))) const char* tavelo_app_version()
{
    return tavelo::kVersion;
}
