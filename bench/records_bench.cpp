// Decoding a discovery announcement into a DeviceInfo, against the bare JSON parse it starts from.
// The ratio of the two tells what our record layer adds on the hottest receive path of discovery.
#include "services/records/models.h"

#include <benchmark/benchmark.h>

namespace {

const std::string kAnnouncement
    = R"({"id":"0123456789abcdef","name":"Studio Laptop","deviceType":"laptop","os":"linux","status":"discovered",)"
      R"("ipAddress":"192.168.1.23","port":53317,"fingerprint":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
      R"("usbTethered":false,"textMessages":true})";

void ParseOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tavelo::lan::Json::parse(kAnnouncement));
}

void ParseAndDecode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tavelo::lan::DeviceInfo::fromJson(tavelo::lan::Json::parse(kAnnouncement)));
}

BENCHMARK(ParseOnly);
BENCHMARK(ParseAndDecode);

} // namespace

BENCHMARK_MAIN();
