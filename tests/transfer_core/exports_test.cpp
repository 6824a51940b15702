// The shared library's dynamic symbol table and its dependencies.
#include "tavelo_core/core_interface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Inspects the built core library from outside by running nm and readelf on it and parsing their
// text. The run helper returns a command's standard output, or an empty string if the command
// cannot be started. One test compares the exported symbols with the call interface, the other
// checks the needed libraries against an allowed list.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

TEST(CoreLibrary, ExportsExactlyTheCallInterface)
{
    std::istringstream lines(run(std::string("nm -D --defined-only ") + TAVELO_CORE_LIBRARY_FILE));
    std::set<std::string> exported;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            exported.insert(name);
    }
    using namespace tavelo::core;
    const std::set<std::string> expected = {kExportDispatchSync, kExportDispatchAsync, kExportContentHash,
        kExportHasherRetain, kExportHasherRelease, kExportDeliverCallbackOutput, kExportRegisterPost,
        kExportBufferAlloc, kExportBufferGrow, kExportBufferFree, kExportResultFree};
    // Comparing whole sets catches a missing export as well as an extra one, and empty nm output
    // fails too.
    EXPECT_EQ(exported, expected);
}

TEST(CoreLibrary, LinksOnlySystemLibraries)
{
    std::istringstream lines(run(std::string("readelf -d ") + TAVELO_CORE_LIBRARY_FILE));
    const std::set<std::string> allowed
        = {"libstdc++", "libcrypto", "libusb-1.0", "libc", "libm", "libgcc_s", "ld-linux-x86-64",
            // the sanitizer runtimes of the checked build
            "libasan", "libubsan"};
    int needed = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find("Shared library: [");
        if (open == std::string::npos)
            continue;
        ++needed;
        // The 17 skips the search text itself, up to the bracket. From "[libusb-1.0.so.0]" this
        // takes "libusb-1.0.so.0", and cutting at ".so" leaves "libusb-1.0".
        const std::string name = line.substr(open + 17, line.find(']', open) - open - 17);
        EXPECT_TRUE(allowed.contains(name.substr(0, name.find(".so")))) << name;
    }
    // Without this check, empty readelf output would pass, since the loop would have compared
    // nothing.
    EXPECT_GT(needed, 0);
}

} // namespace
