#pragma once
// Timing our code beside a peer's in one run: processor time, so that other work on the machine
// does not count, and the counters that give both times and their ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>

inline double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// "engine ms", "<peer> ms" and "<peer>/engine" per iteration, from the summed seconds.
inline void SetBesidePeerCounters(benchmark::State& state, const std::string& peer, double engine, double other) {
    const double n = double(state.iterations());
    state.counters["engine ms"] = engine * 1000 / n;
    state.counters[peer + " ms"] = other * 1000 / n;
    state.counters[peer + "/engine"] = other / engine;
}

// Runs a peer that times its own work and prints the seconds; 0 when it does not run or print.
inline double PeerReportedSeconds(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    double seconds = 0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
    pclose(pipe);
    return seconds;
}
