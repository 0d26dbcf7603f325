#pragma once
// Counted arrays, their handles, and the fixed-size shared buffer that
// carries image bytes, bit words, histograms and detector outputs.

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "zxing/common/Counted.h"

namespace zxing {

template <typename T>
class Array : public Counted {
public:
    std::vector<T> values;

    Array() = default;
    explicit Array(int n) : values(static_cast<std::size_t>(checkedSize(n))) {}
    Array(const T* data, int n) : values(data, data + checkedSize(n)) {}
    explicit Array(std::vector<T> v) : values(std::move(v)) {}

    int size() const { return static_cast<int>(values.size()); }
    T& operator[](int i) { return values[static_cast<std::size_t>(i)]; }
    const T& operator[](int i) const { return values[static_cast<std::size_t>(i)]; }
    std::vector<T>& array() { return values; }
    const std::vector<T>& array() const { return values; }

private:
    static int checkedSize(int n) {
        if (n < 0) throw std::length_error("negative array size");
        return n;
    }
};

// Handle to an Array. Copying shares the array; the last handle frees it.
// Element access makes no range test: callers keep indices inside 0..size-1.
template <typename T>
class ArrayRef : public Counted {
public:
    Array<T>* array = nullptr;

    ArrayRef() = default;
    explicit ArrayRef(int n) {
        auto* a = new Array<T>(n);
        reset(a);
    }
    ArrayRef(const T* data, int n) { reset(new Array<T>(data, n)); }
    explicit ArrayRef(Array<T>* a) { reset(a); }
    ArrayRef(const ArrayRef& other) : Counted() { reset(other.array); }
    ~ArrayRef() override {
        if (array) array->dropReference();
    }

    ArrayRef& operator=(const ArrayRef& other) {
        reset(other.array);
        return *this;
    }
    ArrayRef& operator=(Array<T>* a) {
        reset(a);
        return *this;
    }

    void reset(Array<T>* a) {
        if (a) a->addReference();
        Array<T>* old = array;
        array = a;
        if (old) old->dropReference();
    }

    int size() const { return array ? array->size() : 0; }
    bool empty() const { return array == nullptr; }
    T& operator[](int i) const { return (*array)[i]; }
    Array<T>* operator->() const { return array; }
    Array<T>& operator*() const { return *array; }
    std::vector<T>& values() const { return array->values; }
    bool operator==(const ArrayRef& o) const { return array == o.array; }
    bool operator!=(const ArrayRef& o) const { return array != o.array; }
};

// Releases SmartArray storage with array delete.
template <typename T>
struct Deleter {
    void operator()(T* p) const { delete[] p; }
};

// Thrown by SmartArray for an index outside the buffer; defined with the
// exception family.
[[noreturn]] void throwSmartArrayIndex(int index, int size);

// Asks for transparent huge pages over the 2 MB pages lying wholly inside a
// large buffer that is about to be written: each first touch of a 4 KiB page
// faults, and for the picture-sized buffers of a large photo those faults
// cost more than the pixels' processing. A hint the system may ignore;
// buffers under 4 MB are left alone. Defined with the buffer pool.
void adviseHugePages(void* memory, std::size_t bytes);

// Fixed-size zeroed buffer with shared storage. A count of 0 or less fails
// with std::bad_alloc, so no empty or negative buffer exists.
template <typename T>
class SmartArray {
public:
    int32_t size_ = 0;
    std::shared_ptr<T> storage_;

    SmartArray() = default;
    explicit SmartArray(int n) : size_(n) {
        if (n <= 0) throw std::bad_alloc();
        if (static_cast<std::size_t>(n) > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        // If the control block cannot be allocated, shared_ptr itself frees
        // the buffer through the deleter before rethrowing.
        if constexpr (std::is_trivial_v<T>) {
            const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
            storage_ = std::shared_ptr<T>(new T[static_cast<std::size_t>(n)], Deleter<T>());
            adviseHugePages(storage_.get(), bytes);
            std::memset(static_cast<void*>(storage_.get()), 0, bytes);
        } else {
            storage_ = std::shared_ptr<T>(new T[static_cast<std::size_t>(n)](), Deleter<T>());
        }
    }

    T& operator[](int i) const {
        if (i < 0 || i >= size_) throwSmartArrayIndex(i, size_);
        return storage_.get()[i];
    }
    T* data() const { return storage_.get(); }
    int size() const { return size_; }
};

template <typename T>
using SharedArray = std::shared_ptr<SmartArray<T>>;

template <typename T>
SharedArray<T> makeSharedArray(int n) {
    return std::make_shared<SmartArray<T>>(n);
}

}  // namespace zxing
