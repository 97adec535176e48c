#include "app/affinity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A counter that plays its readings in order (the last one repeats), a process mask and a
// record of the binding.
struct FakeMachine {
    std::vector<int64_t> readings;
    size_t next = 0;
    bool maskKnown = true;
    uint64_t mask = 0;
    uint64_t bound = 0;
    int reads = 0;
};

int64_t Read(void* m) {
    auto* machine = static_cast<FakeMachine*>(m);
    ++machine->reads;
    const int64_t value = machine->readings[std::min(machine->next, machine->readings.size() - 1)];
    ++machine->next;
    return value;
}

bool Mask(void* m, uint64_t& mask) {
    auto* machine = static_cast<FakeMachine*>(m);
    mask = machine->mask;
    return machine->maskKnown;
}

void Bind(void* m, uint64_t mask) {
    static_cast<FakeMachine*>(m)->bound = mask;
}

TEST(Affinity, BindsOnlyWhenTheCounterRunsBackAndTwoOfTheFirstFourAreFree) {
    const std::vector<int64_t> forward = {0, 3, 6, 9, 12};
    const std::vector<int64_t> backward = {0, 5, 4, 20};
    struct Case {
        const char* what;
        std::vector<int64_t> readings;
        bool maskKnown;
        uint64_t mask;
        int processor;
    };
    const Case cases[] = {
        {"counter never runs back", forward, true, 0b1111, -1},
        {"processors 0 to 3", backward, true, 0b1111, 0},
        {"processors 1 and 3", backward, true, 0b1010, 1},
        {"only processor 2", backward, true, 0b0100, -1},
        {"processors 4 and 5", backward, true, 0b110000, -1},
        {"processor 0 alone (mask below 2)", backward, true, 0b0001, -1},
        {"mask unknown", backward, false, 0b1111, -1},
        {"a step back after the tenth of a second is not seen", {0, 5, 10, 11, 2}, true, 0b1111, -1},
    };
    for (const Case& c : cases) {
        FakeMachine machine;
        machine.readings = c.readings;
        machine.maskKnown = c.maskKnown;
        machine.mask = c.mask;
        const AffinityCalls calls{&Read, &Mask, &Bind, &machine};
        EXPECT_EQ(BindThreadWhenCounterRunsBack(calls, 100), c.processor) << c.what;
        EXPECT_EQ(machine.bound, c.processor < 0 ? 0 : uint64_t(1) << c.processor) << c.what;
    }
}

TEST(Affinity, StopsAtTheFirstStepBack) {
    FakeMachine machine;
    machine.readings = {0, 1, 0, 1, 0};
    machine.mask = 0b11;
    BindThreadWhenCounterRunsBack({&Read, &Mask, &Bind, &machine}, 1000000);
    EXPECT_EQ(machine.reads, 3);
}

}  // namespace
