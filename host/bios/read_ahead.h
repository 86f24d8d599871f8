// A tty read ahead of the program on a thread of its own, as a UART's
// receive interrupt fills its driver's buffer while the program does other
// work: the kernel's read, and the wake-up of the writer it brings, run
// beside the program instead of between its drains.
//
//   start   begin reading fd (kept open by the caller until stop); false
//           when no thread could be made (the caller then reads itself)
//   stop    end the thread; what it read and nobody took is dropped
//   pause   read no more (a quit has begun); returns once the thread has
//           stopped reading; what it read is still taken
//   take    up to n bytes, in the order read: how many, 0 when none wait,
//           -1 when none wait and the device ended (err: the read's errno,
//           0 for an end of file), as read(2) told the thread
//   fd      readable while bytes or the end wait: for the program's waits
//   held    bytes read and not yet taken
//   reads   how many reads the thread made since the last call
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace host::bios {

class ReadAhead {
public:
    ReadAhead() = default;
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    bool start(int fd);
    void stop();
    void pause();
    bool running() const { return thread_.joinable(); }
    ssize_t take(uint8_t* out, std::size_t n, int& err);
    int fd() const { return ready_fd_; }
    std::size_t held() const;
    uint64_t reads() { return reads_.exchange(0); }

private:
    void run(int fd);
    std::size_t wait_for_room();
    void show();
    void hide_if_empty(std::size_t head);

    std::thread thread_;
    std::vector<uint8_t> ring_;
    // The byte counts since the start: the thread alone moves tail_, the
    // program alone head_, so the bytes between them pass without a lock.
    std::atomic<std::size_t> head_{0};  // taken
    std::atomic<std::size_t> tail_{0};  // read
    std::atomic<bool> ended_{false};    // set once end_err_ is
    int end_err_ = 0;
    std::atomic<bool> shown_{false};         // ready_fd_ made readable
    std::atomic<bool> stopping_{false};      // set under lock_
    std::atomic<bool> paused_{false};        // set under lock_
    std::atomic<bool> thread_waits_{false};  // for room, or paused: a take must wake it
    // The slow paths: a full buffer, a pause, a stop.
    std::mutex lock_;
    std::condition_variable changed_;  // room, a pause or a stop for the thread; idle for pause
    bool idle_ = false;                // under lock_: the thread waits and reads nothing
    int ready_fd_ = -1;                // eventfd: readable while bytes or the end wait
    int wake_fd_ = -1;                 // eventfd: ends the thread's poll for a pause or a stop
    std::atomic<uint64_t> reads_{0};
};

}  // namespace host::bios
