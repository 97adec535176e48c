/*
 * Checks a message channel kept in shared memory, first inside one process and then against a
 * spawned helper program. The table starts with a slot count and a message counter, followed by
 * 16-byte slots holding owner, ready mark, message number and size; the message bytes lie in a
 * separate block named from the base name and that number. A sender holds its slot until a
 * receiver takes the message or the time runs out. The tests follow this by reading and writing
 * table words directly, so the offsets in the helpers must change together with the table layout.
 */
#include "common/threads/file_mapping.h"

#include "common/threads/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Names unique to this process: the tests of several builds may run at once under one user.
std::string BaseName(const char* tag) {
    // The tag keeps the tests of one process apart, as the process ID does for separate runs: a
    // table left open under one tag cannot be met by another test.
    return "ChannelTest-" + std::to_string(getpid()) + "-" + tag;
}

QivWideString Wide(const std::string& s) {
    // Widens byte by byte, which gives the right text only for ASCII.
    return QivWideString(std::u16string_view(std::u16string(s.begin(), s.end())));
}

std::string Text(const QivMem& m) {
    return std::string(reinterpret_cast<const char*>(m.Data()), size_t(m.Size()));
}

uint32_t TableWord(const QivFileMemStream& s, size_t offset) {
    // An atomic load, because another thread or process may be writing the same word of the shared
    // view.
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(s.table.View()) + offset)).load();
}
// Slots start at byte 8, after the slot count at 0 and the message counter at 4. Slot 1, for
// example, has its owner at 24, ready mark at 28, number at 32 and size at 36.
uint32_t SlotOwner(const QivFileMemStream& s, int i) { return TableWord(s, 8 + 16 * size_t(i)); }
uint32_t SlotReady(const QivFileMemStream& s, int i) { return TableWord(s, 12 + 16 * size_t(i)); }
uint32_t SlotNumber(const QivFileMemStream& s, int i) { return TableWord(s, 16 + 16 * size_t(i)); }

void SetTableWord(QivFileMemStream& s, size_t offset, uint32_t value) {
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(s.table.View()) + offset)).store(value);
}

// Calls the predicate until it holds or the time is up. It is not called again after returning
// true, so a predicate that takes a message, such as Receive(&m), takes just one.
template <class Pred>
bool WaitFor(Pred pred, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        WaitTimerEvent(2);
    }
    return true;
}

// A run of the helper program, its standard output collected through a pipe.
class Peer {
public:
    // The arguments are held by value because argv needs pointers to writable characters that stay
    // valid until posix_spawn returns.
    explicit Peer(std::vector<std::string> args) {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of spawned programs. The copy that adddup2 makes
        // as descriptor 1 does not inherit the flag, so the helper keeps its standard output.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> argv;
        std::string program = QIV_CHANNEL_PEER;
        argv.push_back(program.data());
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // After a failed spawn the process ID is unspecified, so it is set back to -1, which Wait
        // and the destructor recognise.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write end: while it stays open, the read loop in Output
        // would never see the end of the data.
        close(fds[1]);
        out_ = fds[0];
    }
    ~Peer() {
        // Only a positive ID may be signalled here, since kill with -1 reaches every process the
        // user may signal. Waiting afterwards reaps the child, so no zombie stays behind.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0)
            close(out_);
    }
    pid_t Pid() const { return pid_; }
    // The exit code, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            // The ID is free for reuse once the child is reaped. Clearing it stops the destructor
            // from killing an unrelated process, and it also means Pid() has to be read before
            // Wait().
            pid_ = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }
    void Kill() { kill(pid_, SIGKILL); }
    std::string Output() {
        // Reads until the helper's end of the pipe is closed, so it blocks as long as the helper
        // is running.
        std::string text;
        char buf[256];
        ssize_t n;
        while ((n = read(out_, buf, sizeof buf)) > 0)
            text.append(buf, size_t(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// A slot counts as complete when its ready word equals its nonzero owner. A claimed slot that is
// still being filled has an owner but no matching ready word.
int CompleteSlots(const QivFileMemStream& s) {
    int n = 0;
    for (int i = 0; i < s.SlotCount(); ++i)
        n += SlotOwner(s, i) != 0 && SlotReady(s, i) == SlotOwner(s, i);
    return n;
}

// ---- one process ----------------------------------------------------------------------------

TEST(InstanceChannel, SendsAndReceivesBetweenThreadsOfOneProcess) {
    const std::string base = BaseName("threads");
    QivFileMemStream receiver, sender;
    ASSERT_EQ(receiver.Create(Wide(base), 4), 0);
    ASSERT_EQ(sender.Open(Wide(base)), 0);
    EXPECT_EQ(sender.SlotCount(), 4);
    EXPECT_FALSE(receiver.Receive(nullptr));

    // Starts at -1 so that a Send that never returned cannot be mistaken for either result.
    std::atomic<int> sent{-1};
    // Send blocks until the message is taken, so it needs a thread of its own while this one
    // receives.
    std::thread thread([&] { sent = sender.Send("hello", 5, 10000); });
    ASSERT_TRUE(WaitFor([&] { return receiver.Receive(nullptr); }));
    EXPECT_TRUE(receiver.Receive(nullptr)) << "asking takes nothing";
    QivMem message;
    // The old text is longer than the message, so leftover bytes would show up in the comparison.
    message.Assign("old content", 11);
    ASSERT_TRUE(receiver.Receive(&message));
    EXPECT_EQ(Text(message), "hello");
    thread.join();
    EXPECT_EQ(sent, 1) << "the sender learns that its message was taken";
    EXPECT_EQ(SlotOwner(receiver, 0), 0u);
    EXPECT_EQ(TableWord(receiver, 4), 1u) << "one message number used";
    EXPECT_FALSE(receiver.Receive(&message));
    QivFileMapping gone;
    EXPECT_EQ(gone.Open(Wide(base + "=0")), nullptr) << "the message block went with its last holder";
}

TEST(InstanceChannel, NothingIsSentWithoutDataOrWithoutATable) {
    const std::string base = BaseName("empty");
    QivFileMemStream s;
    EXPECT_FALSE(s.Send("x", 1, 0)) << "no table";
    EXPECT_FALSE(s.Receive(nullptr));
    EXPECT_EQ(s.Open(Wide(base)), 1) << "nothing to open";
    EXPECT_EQ(s.Create(Wide(base), -1), 1);
    // A table without slots can be created, unlike one with a negative count, but sending through
    // it fails.
    ASSERT_EQ(s.Create(Wide(base), 0), 0);
    EXPECT_FALSE(s.Send("x", 1, 0)) << "no slots";
    ASSERT_EQ(s.Create(Wide(base + "b"), 2), 0);
    EXPECT_FALSE(s.Send("x", 0, 0));
    EXPECT_FALSE(s.Send(nullptr, 5, 0));
    EXPECT_EQ(TableWord(s, 4), 0u) << "no message number was taken";
    EXPECT_EQ(SlotOwner(s, 0), 0u);
}

// With no receiver, Send has to wait out its full 100 ms and then clear both owner and ready mark,
// or the slot would still look like a pending message.
TEST(InstanceChannel, SenderWithdrawsAfterItsTimeOut) {
    const std::string base = BaseName("withdraw");
    QivFileMemStream s;
    ASSERT_EQ(s.Create(Wide(base), 4), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.Send("nobody listens", 14, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(SlotOwner(s, 0), 0u);
    EXPECT_EQ(SlotReady(s, 0), 0u);
    EXPECT_FALSE(s.Receive(nullptr));
}

TEST(InstanceChannel, SizesReadFromTheTableAreChecked) {
    const std::string base = BaseName("sizes");
    QivFileMemStream s;
    ASSERT_EQ(s.Create(Wide(base), 2), 0);
    // The count lies in shared memory, where another process can change it, so SlotCount limits it
    // to what the mapped table can hold: 1000000 is read as 2. The next value, 0x80000000, is
    // negative as a signed number and is read as 0.
    SetTableWord(s, 0, 1000000);
    EXPECT_EQ(s.SlotCount(), 2) << "a slot count past the end of the table";
    SetTableWord(s, 0, 0x80000000u);
    EXPECT_EQ(s.SlotCount(), 0);
    SetTableWord(s, 0, 2);

    // A complete slot whose size claims more than its message block holds is dropped.
    QivFileMapping message;
    ASSERT_NE(message.CreateNew(Wide(base + "=5"), 4), nullptr);
    const uint32_t self = uint32_t(getpid());
    // Forges a slot by hand: owner, number 5, size 2^30, and the ready word last, because that is
    // what makes the slot complete for a receiver. The block behind number 5 was made with only 4
    // bytes.
    SetTableWord(s, 8, self);
    SetTableWord(s, 16, 5);
    SetTableWord(s, 20, 1 << 30);
    SetTableWord(s, 12, self);
    QivMem buffer;
    buffer.Assign("keep", 4);
    // Asking with a null buffer looks only for a complete slot; the size is checked when the
    // message is really taken.
    EXPECT_TRUE(s.Receive(nullptr));
    EXPECT_FALSE(s.Receive(&buffer));
    EXPECT_EQ(Text(buffer), "keep");
    EXPECT_EQ(SlotOwner(s, 0), 0u) << "the slot is freed";

    // A size of 0 empties the buffer.
    SetTableWord(s, 8, self);
    SetTableWord(s, 20, 0);
    SetTableWord(s, 12, self);
    EXPECT_TRUE(s.Receive(&buffer));
    EXPECT_TRUE(buffer.IsEmpty());
}

TEST(InstanceChannel, SlotOfAnEndedSenderIsTakenOver) {
    const std::string base = BaseName("ended");
    QivFileMemStream s;
    ASSERT_EQ(s.Create(Wide(base), 1), 0);
    // The helper exits with code 2 on an unknown mode, which yields the ID of a process that has
    // surely ended. The ID is saved before Wait clears it.
    Peer ended({"bad-mode", "x", "y"});
    const pid_t dead = ended.Pid();
    ASSERT_EQ(ended.Wait(), 2);
    SetTableWord(s, 8, uint32_t(dead));  // claimed, never completed
    std::atomic<bool> sent{false};
    // The table's only slot is claimed by the dead process, so this send can succeed only by
    // taking that slot over.
    std::thread thread([&] { sent = s.Send("again", 5, 10000); });
    QivMem m;
    ASSERT_TRUE(WaitFor([&] { return s.Receive(&m); }));
    thread.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(Text(m), "again");
}

// ---- two processes --------------------------------------------------------------------------

TEST(InstanceChannelProcesses, MessagesPassBothWays) {
    const std::string base = BaseName("both");
    QivFileMemStream s;
    ASSERT_EQ(s.Create(Wide(base), 4), 0);

    Peer sender({"send", base, "20000", "C:\\Books\\first.fb2"});
    QivMem m;
    ASSERT_TRUE(WaitFor([&] { return s.Receive(&m); }));
    EXPECT_EQ(Text(m), "C:\\Books\\first.fb2");
    EXPECT_EQ(sender.Wait(), 0) << "the sender learned that it was taken";

    Peer receiver({"receive", base, "20000"});
    EXPECT_TRUE(s.Send("/home/reader/second.epub", 24, 20000));
    EXPECT_EQ(receiver.Wait(), 0);
    EXPECT_EQ(receiver.Output(), "/home/reader/second.epub");
}

// The helper reports the timeout as exit code 1. The number is still readable in the freed slot,
// which lets the test check that the message block of that number is gone too.
TEST(InstanceChannelProcesses, UntakenMessageIsWithdrawnAfterTheTimeOut) {
    const std::string base = BaseName("timeout");
    QivFileMemStream s;
    ASSERT_EQ(s.Create(Wide(base), 4), 0);
    Peer sender({"send", base, "200", "late"});
    EXPECT_EQ(sender.Wait(), 1);
    EXPECT_EQ(SlotOwner(s, 0), 0u);
    EXPECT_EQ(SlotReady(s, 0), 0u);
    EXPECT_FALSE(s.Receive(nullptr));
    QivFileMapping message;
    EXPECT_EQ(message.Open(Wide(base + "=" + std::to_string(SlotNumber(s, 0)))), nullptr);
}

TEST(InstanceChannelProcesses, FourOccupiedSlotsLeaveNoRoomAndAreTakenInSlotOrder) {
    const std::string base = BaseName("four");
    QivFileMemStream s;
    ASSERT_EQ(s.Create(Wide(base), 4), 0);
    std::vector<std::unique_ptr<Peer>> senders;
    for (int k = 0; k < 4; ++k)
        senders.push_back(std::make_unique<Peer>(std::vector<std::string>{"send", base, "30000", "m" + std::to_string(k)}));
    // Waits for complete slots rather than claimed ones, since Receive below must find four
    // finished messages without waiting.
    ASSERT_TRUE(WaitFor([&] { return CompleteSlots(s) == 4; }));

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.Send("fifth", 5, 30000)) << "no free slot: nothing is sent";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "and nothing waited for";

    std::set<uint32_t> numbers;
    // Owners are noted before receiving because taking a message sets the owner word to 0. The
    // helpers race for slots: if slot 0 went to senders[2], the first message received must be
    // "m2".
    std::vector<pid_t> slotOwners;
    for (int i = 0; i < 4; ++i) {
        numbers.insert(SlotNumber(s, i));
        slotOwners.push_back(pid_t(SlotOwner(s, i)));
    }
    EXPECT_EQ(numbers.size(), 4u) << "every message has its own number";
    for (int i = 0; i < 4; ++i) {
        QivMem m;
        ASSERT_TRUE(s.Receive(&m));
        // Slot i belongs to the sender with that process ID; its text names its index.
        int k = -1;
        for (int j = 0; j < 4; ++j)
            if (senders[size_t(j)]->Pid() == slotOwners[size_t(i)])
                k = j;
        EXPECT_EQ(Text(m), "m" + std::to_string(k)) << "slot " << i;
    }
    for (auto& p : senders)
        EXPECT_EQ(p->Wait(), 0);
    EXPECT_FALSE(s.Receive(nullptr));
}

TEST(InstanceChannelProcesses, CreatingTheTableKeepsAnotherProcesssPendingMessage) {
    const std::string base = BaseName("pending");
    Peer holder({"hold", base, "30000", "waiting"});
    QivFileMemStream s;
    // Open is retried until the helper has created the table, and the null Receive then confirms
    // the message is there without taking it.
    ASSERT_TRUE(WaitFor([&] { return s.Open(Wide(base)) == 0 && s.Receive(nullptr); }));
    s.Close();
    // The helper still holds the table, so Create must join it with the waiting message intact
    // instead of clearing it.
    ASSERT_EQ(s.Create(Wide(base), 4), 0);
    QivMem m;
    ASSERT_TRUE(s.Receive(&m));
    EXPECT_EQ(Text(m), "waiting");
    EXPECT_EQ(holder.Wait(), 0);
}

TEST(InstanceChannelProcesses, TableOfAKilledProcessIsNotTakenForALiveOne) {
    const std::string base = BaseName("killed");
    Peer holder({"hold", base, "30000", "from the dead"});
    QivFileMemStream s;
    ASSERT_TRUE(WaitFor([&] { return s.Open(Wide(base)) == 0 && s.Receive(nullptr); }));
    // Read before Close, which gives up the view the number is read from. Close comes before the
    // kill so that this process does not keep the table alive itself.
    const uint32_t number = SlotNumber(s, 0);
    s.Close();
    holder.Kill();
    EXPECT_EQ(holder.Wait(), -1);

    EXPECT_EQ(s.Open(Wide(base)), 1) << "no copy runs";
    QivFileMapping message;
    EXPECT_EQ(message.Open(Wide(base + "=" + std::to_string(number))), nullptr);
    ASSERT_EQ(s.Create(Wide(base), 4), 0);
    EXPECT_FALSE(s.Receive(nullptr)) << "a new start begins with an empty table";
    EXPECT_EQ(TableWord(s, 4), 0u);
}

}  // namespace
