// The task pool against boost::asio::thread_pool, and gbk_to_utf8 against a plain iconv loop,
// each pair measured in the same run; the ratios are printed at the end ("ratio: ...").
#include <iconv.h>

#include <benchmark/benchmark.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/task_pool.h"
#include "common/text.h"

namespace {

// Each timed iteration posts this many tasks and waits for all of them, so the items reported are
// iterations times 20000.
const int kTasksPerRound = 20000;
// Both pools get the same count, which is the "10 workers" in the ratio label in main.
const int kWorkers = 10;

// Lets the benchmark wait until the round's last task has finished.
class round_latch {
public:
    // Must run before the round's first post, or an early task could count down against the old
    // total.
    void reset(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        left_ = count;
    }
    void count_down() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the benchmark thread ever waits, so waking one waiter is enough.
        if (--left_ == 0) done_.notify_one();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers the case where the last task finished before wait was reached.
        done_.wait(lock, [this] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int left_ = 0;
};

void BM_TaskPool(benchmark::State& state) {
    // The pool is built outside the timed loop, so thread start-up is not measured.
    task_pool_type pool(kWorkers);
    round_latch latch;
    for (auto _ : state) {
        latch.reset(kTasksPerRound);
        for (int i = 0; i < kTasksPerRound; ++i) pool.add_task([&latch] { latch.count_down(); });
        latch.wait();
    }
    state.SetItemsProcessed(state.iterations() * kTasksPerRound);
}
// UseRealTime is needed because the work runs on other threads, and it adds "/real_time" to the
// name that main looks up.
BENCHMARK(BM_TaskPool)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AsioThreadPool(benchmark::State& state) {
    boost::asio::thread_pool pool(kWorkers);
    round_latch latch;
    for (auto _ : state) {
        latch.reset(kTasksPerRound);
        for (int i = 0; i < kTasksPerRound; ++i)
            boost::asio::post(pool, [&latch] { latch.count_down(); });
        latch.wait();
    }
    state.SetItemsProcessed(state.iterations() * kTasksPerRound);
    pool.join();
}
BENCHMARK(BM_AsioThreadPool)->UseRealTime()->Unit(benchmark::kMillisecond);

// Configuration-like text: paths and Chinese captions, about a quarter of it ASCII.
std::string sample_gbk() {
    std::string unit =
        "C:/app/\xD6\xD0\xCE\xC4\xCD\xF8\xD2\xB3/index.html \xCC\xE1\xCA\xBE"
        "\xCE\xB4\xB7\xA2\xCF\xD6\xC4\xAC\xC8\xCF\xB4\xF2\xD3\xA1\xBB\xFA ";
    std::string text;
    while (text.size() < (256u << 10)) text += unit;
    return text;
}

void BM_GbkToUtf8(benchmark::State& state) {
    const std::string text = sample_gbk();
    for (auto _ : state) benchmark::DoNotOptimize(gbk_to_utf8(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GbkToUtf8);

void BM_IconvLoop(benchmark::State& state) {
    const std::string text = sample_gbk();
    iconv_t cd = iconv_open("UTF-8", "CP936");
    // Three output bytes per input byte leaves room for any pass, so one buffer is reused.
    std::vector<char> out(text.size() * 3);
    for (auto _ : state) {
        // Null input resets the conversion state, so every pass starts from the initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv advances these pointers and counts, so they are set again on every pass.
        char* in = const_cast<char*>(text.data());
        size_t in_left = text.size();
        char* to = out.data();
        size_t out_left = out.size();
        iconv(cd, &in, &in_left, &to, &out_left);
        benchmark::DoNotOptimize(to);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IconvLoop);

// Keeps each benchmark's rate for the ratios.
class rate_reporter : public benchmark::ConsoleReporter {
public:
    // The base report runs first, so console output is unchanged. Rates are then kept by benchmark
    // name under either counter name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            for (const char* key : {"items_per_second", "bytes_per_second"}) {
                auto it = run.counters.find(key);
                if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

void print_ratio(const rate_reporter& r, const std::string& ours, const std::string& theirs,
                 const char* label, double goal) {
    auto a = r.rates.find(ours);
    auto b = r.rates.find(theirs);
    // A missing rate, for example when a filter left one benchmark out, or a zero rate for theirs,
    // prints no line instead of dividing.
    if (a == r.rates.end() || b == r.rates.end() || b->second <= 0) return;
    // For example, 1.2M against 2.0M tasks/s gives 0.60x, which meets a goal of 0.5.
    double ratio = a->second / b->second;
    std::printf("ratio: %s %.2fx (goal >= %.1fx: %s)\n", label, ratio, goal,
                ratio >= goal ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    // The library's own flags are taken from argv here.
    benchmark::Initialize(&argc, argv);
    rate_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "BM_TaskPool/real_time", "BM_AsioThreadPool/real_time",
                "task pool vs asio thread_pool (tasks/s, 10 workers)", 0.5);
    print_ratio(reporter, "BM_GbkToUtf8", "BM_IconvLoop", "gbk_to_utf8 vs iconv loop (MB/s)", 0.5);
    // Returns 0 whether or not the goals are met.
    return 0;
}
