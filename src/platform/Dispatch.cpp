/*
 * Runs queued functions on detached worker threads, on the calling thread or on whichever thread
 * drains the main queue. The state of a queue sits behind one mutex and one condition variable,
 * and work runs with that mutex released, so it may queue more work itself. On a serial queue the
 * busy flag stands for ownership, which passes from a worker to a blocked sync caller and back
 * without being dropped in between. A per-thread stack of running queues lets sync refuse a call
 * that would wait for itself.
 */
#include "platform/Dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id gMainThread = std::this_thread::get_id();

// Lives on the stack of the blocked sync caller, so the pointer in the queue is good only until
// the caller wakes. A serial queue sets granted, and the caller then runs the work itself; the
// main queue sets done after the draining thread has run fn. Both flags are guarded by the queue's
// mutex.
struct SyncWaiter {
    const std::function<void()>* fn = nullptr;  // main queue: run by the draining thread
    bool granted = false;
    bool done = false;
    std::exception_ptr error;
};

// Holds either fn (async work) or waiter (a blocked sync caller), the other being null. Keeping
// both kinds in one deque is what preserves their order.
struct Item {
    std::function<void()> fn;
    SyncWaiter* waiter = nullptr;
};

// An exception leaving a detached thread would end the process, and async work has no caller to
// receive it, so it is reported on stderr and dropped.
void runLogged(const std::string& label, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "DispatchQueue %s: work threw: %s\n", label.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "DispatchQueue %s: work threw\n", label.c_str());
    }
}

}  // namespace

// Workers and delayed calls share ownership of this state, so it can outlive the DispatchQueue
// that made it.
struct DispatchQueue::State : std::enable_shared_from_this<DispatchQueue::State> {
    std::string label;
    Kind kind = Kind::Serial;
    int maxThreads = 1;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;
    bool busy = false;  // serial and main: someone is running work of the queue
    int workers = 0;    // concurrent: worker threads alive
};

namespace {

using State = DispatchQueue::State;

// The queues whose work the current thread is running, innermost last.
thread_local std::vector<const State*> tlsRunning;

// Pairs push and pop even when the work throws. A copy would pop twice, hence the deleted copy
// operations.
struct RunningMark {
    explicit RunningMark(const State* s) { tlsRunning.push_back(s); }
    ~RunningMark() { tlsRunning.pop_back(); }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

// The whole stack is searched, not just the top: work on A that syncs onto B and from there onto A
// again would still deadlock.
bool runningOn(const State* s) { return std::find(tlsRunning.begin(), tlsRunning.end(), s) != tlsRunning.end(); }

void serialWorker(std::shared_ptr<State> st);

// Serial queues: called with the lock held by whoever owns the queue when
// it has finished an item; passes ownership on or gives it up.
void handOff(const std::shared_ptr<State>& st) {
    if (st->items.empty()) {
        st->busy = false;
        st->changed.notify_all();
        return;
    }
    Item& front = st->items.front();
    if (front.waiter != nullptr) {
        // busy stays true, so nobody can slip in before the woken caller. All waiters share one
        // condition variable, so notify_all is needed to be sure of reaching the granted one.
        front.waiter->granted = true;
        st->items.pop_front();
        st->changed.notify_all();
        return;
    }
    // The new worker inherits busy as true and blocks on the mutex until the caller of handOff
    // releases it.
    std::thread(serialWorker, st).detach();
}

// Entered with busy already set on its behalf. Takes items until the deque is empty or a sync
// caller is at the front.
void serialWorker(std::shared_ptr<State> st) {
    std::unique_lock<std::mutex> lock(st->mutex);
    for (;;) {
        if (st->items.empty() || st->items.front().waiter != nullptr) {
            // A waiting sync caller takes over the queue; the thread ends.
            if (st->items.empty()) {
                st->busy = false;
                st->changed.notify_all();
            } else {
                st->items.front().waiter->granted = true;
                st->items.pop_front();
                st->changed.notify_all();
            }
            return;
        }
        std::function<void()> fn = std::move(st->items.front().fn);
        st->items.pop_front();
        lock.unlock();
        {
            RunningMark mark(st.get());
            runLogged(st->label, fn);
        }
        fn = nullptr;  // release captures outside the lock
        lock.lock();
    }
}

void concurrentWorker(std::shared_ptr<State> st) {
    std::unique_lock<std::mutex> lock(st->mutex);
    for (;;) {
        // The emptiness check and the decrement happen under one lock, so an item queued meanwhile
        // either is seen here or finds a free worker slot in enqueue.
        if (st->items.empty()) {
            --st->workers;
            st->changed.notify_all();
            return;
        }
        std::function<void()> fn = std::move(st->items.front().fn);
        st->items.pop_front();
        lock.unlock();
        {
            RunningMark mark(st.get());
            runLogged(st->label, fn);
        }
        fn = nullptr;
        lock.lock();
    }
}

void enqueue(const std::shared_ptr<State>& st, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(st->mutex);
    st->items.push_back(Item{std::move(fn), nullptr});
    switch (st->kind) {
        case DispatchQueue::Kind::Serial:
            if (!st->busy) {
                st->busy = true;
                std::thread(serialWorker, st).detach();
            }
            break;
        case DispatchQueue::Kind::Concurrent:
            // With all slots taken the item just waits: each live worker looks at the deque again
            // before it ends.
            if (st->workers < st->maxThreads) {
                ++st->workers;
                std::thread(concurrentWorker, st).detach();
            }
            break;
        case DispatchQueue::Kind::Main:
            st->changed.notify_all();
            break;
    }
}

[[noreturn]] void throwSelfSync(const std::string& label) {
    throw std::logic_error("DispatchQueue::sync on queue \"" + label +
                           "\" from work already running on it would wait for itself forever");
}

}  // namespace

DispatchQueue::DispatchQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}

DispatchQueue::~DispatchQueue() = default;

DispatchQueuePtr DispatchQueue::createSerial(std::string label) {
    auto st = std::make_shared<State>();
    st->label = std::move(label);
    st->kind = Kind::Serial;
    return DispatchQueuePtr(new DispatchQueue(std::move(st)));
}

DispatchQueuePtr DispatchQueue::createConcurrent(std::string label, int maxThreads) {
    auto st = std::make_shared<State>();
    st->label = std::move(label);
    st->kind = Kind::Concurrent;
    // A limit of zero or less would let no worker start and leave items queued forever, so it is
    // raised to 1.
    st->maxThreads = std::max(1, maxThreads);
    return DispatchQueuePtr(new DispatchQueue(std::move(st)));
}

const DispatchQueuePtr& DispatchQueue::main() {
    static const DispatchQueuePtr queue = [] {
        auto st = std::make_shared<State>();
        st->label = "main";
        st->kind = Kind::Main;
        return DispatchQueuePtr(new DispatchQueue(std::move(st)));
    }();
    return queue;
}

const DispatchQueuePtr& DispatchQueue::global() {
    static const DispatchQueuePtr queue = createConcurrent("global.default", 4);
    return queue;
}

const std::string& DispatchQueue::label() const { return state_->label; }

DispatchQueue::Kind DispatchQueue::kind() const { return state_->kind; }

void DispatchQueue::async(std::function<void()> fn) {
    if (!fn) return;
    enqueue(state_, std::move(fn));
}

void DispatchQueue::asyncAfter(Clock::Duration delay, std::function<void()> fn) {
    // mutable lets the stored fn be moved out instead of copied, which leaves it empty after the
    // one call.
    if (!fn) return;
    // The pending call keeps the queue alive, as queued work does.
    processClock()->callAfter(delay, [st = state_, fn = std::move(fn)]() mutable { enqueue(st, std::move(fn)); });
}

bool DispatchQueue::isCurrent() const {
    if (state_->kind == Kind::Main && isMainThread()) return true;
    return runningOn(state_.get());
}

// Work for a concurrent or serial queue runs on the calling thread; work for the main queue runs
// on the draining thread while the caller sleeps.
void DispatchQueue::syncCall(const std::function<void()>& fn) {
    const std::shared_ptr<State>& st = state_;
    if (isCurrent()) throwSelfSync(st->label);

    // Nothing is queued here, so the call neither waits for earlier items nor counts towards
    // maxThreads.
    if (st->kind == Kind::Concurrent) {
        RunningMark mark(st.get());
        fn();
        return;
    }

    if (st->kind == Kind::Main) {
        // The draining thread runs the work; wait for it.
        SyncWaiter waiter;
        waiter.fn = &fn;
        std::unique_lock<std::mutex> lock(st->mutex);
        st->items.push_back(Item{nullptr, &waiter});
        st->changed.notify_all();
        st->changed.wait(lock, [&] { return waiter.done; });
        if (waiter.error) std::rethrow_exception(waiter.error);
        return;
    }

    // Serial: take the queue when it is free, else wait for our turn.
    SyncWaiter waiter;
    {
        std::unique_lock<std::mutex> lock(st->mutex);
        if (!st->busy) {
            st->busy = true;
        } else {
            st->items.push_back(Item{nullptr, &waiter});
            st->changed.wait(lock, [&] { return waiter.granted; });
        }
    }
    // The exception is held back until the queue has been handed on; thrown straight away, it
    // would leave busy set and stall everything behind it.
    std::exception_ptr error;
    {
        RunningMark mark(st.get());
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        handOff(st);
    }
    if (error) std::rethrow_exception(error);
}

std::size_t DispatchQueue::drain() {
    const std::shared_ptr<State>& st = state_;
    if (st->kind != Kind::Main) throw std::logic_error("DispatchQueue::drain is for the main queue only");
    std::size_t ran = 0;
    std::unique_lock<std::mutex> lock(st->mutex);
    // Reached when work calls drain again, or when another thread is already draining.
    if (st->busy) return 0;
    st->busy = true;
    // Items added by the running work are run in this same call: one item that queues another
    // gives a result of 2.
    while (!st->items.empty()) {
        Item item = std::move(st->items.front());
        st->items.pop_front();
        lock.unlock();
        {
            RunningMark mark(st.get());
            if (item.waiter != nullptr) {
                try {
                    (*item.waiter->fn)();
                } catch (...) {
                    item.waiter->error = std::current_exception();
                }
            } else {
                runLogged(st->label, item.fn);
            }
        }
        // Destroying captures can run arbitrary code, so it happens before the lock is taken
        // again.
        item.fn = nullptr;
        ++ran;
        lock.lock();
        // done is set under the lock and last, because the caller may return and its waiter vanish
        // as soon as the lock is released.
        if (item.waiter != nullptr) {
            item.waiter->done = true;
            st->changed.notify_all();
        }
    }
    st->busy = false;
    return ran;
}

void DispatchQueue::waitUntilIdle() {
    const std::shared_ptr<State>& st = state_;
    if (st->kind == Kind::Main) throw std::logic_error("DispatchQueue::waitUntilIdle: drain the main queue instead");
    if (runningOn(st.get())) throwSelfSync(st->label);
    std::unique_lock<std::mutex> lock(st->mutex);
    if (st->kind == Kind::Serial) {
        // An item leaves the deque before it runs, so an empty deque alone would not mean that the
        // last one has finished.
        st->changed.wait(lock, [&] { return st->items.empty() && !st->busy; });
    } else {
        st->changed.wait(lock, [&] { return st->items.empty() && st->workers == 0; });
    }
}

// Blocked sync callers count as well; an item already running does not.
std::size_t DispatchQueue::pendingCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->items.size();
}

bool isMainThread() { return std::this_thread::get_id() == gMainThread; }

const DispatchQueuePtr& decodeQueue() {
    static const DispatchQueuePtr queue = DispatchQueue::createSerial(kDecodeQueueLabel);
    return queue;
}

}  // namespace platform
