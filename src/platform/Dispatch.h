#pragma once

// Dispatch queues. A serial queue runs its work one item at a time in the
// order given; `sync` runs the work on the calling thread once everything
// queued before it is done, and `async` runs it on a worker thread of the
// queue (started when work arrives, gone when the queue is empty). The main
// queue has no worker: its work runs when the main thread drains it (tests
// drain it by hand). The global queue is concurrent.
//
// `sync` on the queue the caller is already running on would wait for
// itself forever; it throws std::logic_error instead.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/Clock.h"

namespace platform {

class DispatchQueue;
using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

class DispatchQueue {
public:
    enum class Kind { Serial, Concurrent, Main };

    static DispatchQueuePtr createSerial(std::string label);
    static DispatchQueuePtr createConcurrent(std::string label, int maxThreads = 4);
    static const DispatchQueuePtr& main();
    // The global queue of default priority (concurrent).
    static const DispatchQueuePtr& global();

    ~DispatchQueue();

    const std::string& label() const;
    Kind kind() const;

    void async(std::function<void()> fn);
    // Queues fn when `delay` has passed on the process clock.
    void asyncAfter(Clock::Duration delay, std::function<void()> fn);

    // Runs fn and returns its result; exceptions from fn reach the caller.
    template <typename F>
    auto sync(F&& fn) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            syncCall([&fn] { fn(); });
        } else {
            std::optional<R> result;
            syncCall([&fn, &result] { result.emplace(fn()); });
            return std::move(*result);
        }
    }
    void syncCall(const std::function<void()>& fn);

    // True when the calling thread is running work of this queue (for the
    // main queue: or is the main thread).
    bool isCurrent() const;

    // Main queue: runs queued work on the calling thread until none is left
    // and returns how many items ran. Calls from inside main-queue work run
    // nothing (the queue stays serial). Other queues: std::logic_error.
    std::size_t drain();
    // Serial and concurrent queues: waits until every item queued so far has
    // run. The main queue: std::logic_error (drain it instead).
    void waitUntilIdle();
    // Items queued and not yet started.
    std::size_t pendingCount() const;

    struct State;

private:
    explicit DispatchQueue(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// True on the thread that started the process.
bool isMainThread();

// The one process-wide serial queue on which every decode runs.
inline constexpr const char* kDecodeQueueLabel = "ZovImageProcesser";
const DispatchQueuePtr& decodeQueue();

}  // namespace platform
