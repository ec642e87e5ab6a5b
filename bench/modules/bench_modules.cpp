// local_api round trips through the real entry: parse, dispatch, reply.
#include <benchmark/benchmark.h>

#include "engine/api/call_api.h"
#include "engine/api/create_apis.h"

namespace {

void BM_CallApiEngineVersion(benchmark::State& state) {
    static const bool created = (create_apis(), true);
    (void)created;
    const std::string query = R"({"mod":"win32","func":"engine_version"})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(call_api(query));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallApiEngineVersion);

// The envelope alone, answered before any module is looked up: the share the parse takes.
void BM_CallApiEnvelopeOnly(benchmark::State& state) {
    const std::string query = R"({"func":"engine_version"})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(call_api(query));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallApiEnvelopeOnly);

}  // namespace

BENCHMARK_MAIN();
