#pragma once
// Reference-counted base of every shared decode object, and the handle that
// counts references to it. Counts are plain integers: a graph of counted
// objects belongs to one decode (one thread) at a time.

#include <cstdint>

namespace zxing {

class Counted {
public:
    // Written into the count just before the object deletes itself, so a
    // dangling use shows up in a debugger.
    static constexpr int32_t kDeadMarker = static_cast<int32_t>(0xDEADF001u);

    Counted() : refCount(0) {}
    Counted(const Counted&) : refCount(0) {}
    Counted& operator=(const Counted&) { return *this; }
    virtual ~Counted() = default;

    void addReference() { ++refCount; }
    void dropReference() {
        if (--refCount == 0) {
            refCount = kDeadMarker;
            delete this;
        }
    }
    int32_t count() const { return refCount; }

private:
    int32_t refCount;
};

template <typename T>
class Ref {
public:
    T* target = nullptr;

    Ref() = default;
    explicit Ref(T* o) { reset(o); }
    Ref(const Ref& other) { reset(other.target); }
    template <typename Y>
    Ref(const Ref<Y>& other) { reset(other.target); }
    ~Ref() {
        if (target) target->dropReference();
    }

    // Takes the new reference before dropping the old one, so assigning a
    // handle to itself (or to another handle of the same object) is safe.
    void reset(T* o) {
        if (o) o->addReference();
        T* old = target;
        target = o;
        if (old) old->dropReference();
    }
    Ref& operator=(const Ref& other) {
        reset(other.target);
        return *this;
    }
    template <typename Y>
    Ref& operator=(const Ref<Y>& other) {
        reset(other.target);
        return *this;
    }
    Ref& operator=(T* o) {
        reset(o);
        return *this;
    }

    T& operator*() const { return *target; }
    T* operator->() const { return target; }
    operator T*() const { return target; }
    T* get() const { return target; }

    bool empty() const { return target == nullptr; }
    bool operator==(const T* o) const { return target == o; }
    bool operator==(const Ref& o) const { return target == o.target; }
    template <typename Y>
    bool operator==(const Ref<Y>& o) const { return target == o.target; }
    bool operator!=(const T* o) const { return target != o; }
    template <typename Y>
    bool operator!=(const Ref<Y>& o) const { return target != o.target; }
};

}  // namespace zxing
