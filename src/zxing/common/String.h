#pragma once
// Counted byte string. It imposes no character encoding.

#include <ostream>
#include <string>

#include "zxing/common/Counted.h"

namespace zxing {

class String : public Counted {
public:
    explicit String(const std::string& text) : bytes(text) {}
    explicit String(int capacity) { bytes.reserve(capacity > 0 ? static_cast<std::size_t>(capacity) : 0); }

    const std::string& getText() const { return bytes; }
    // No range test: callers keep i within 0..size-1.
    signed char charAt(int i) const { return static_cast<signed char>(bytes[static_cast<std::size_t>(i)]); }
    int size() const { return static_cast<int>(bytes.size()); }
    int length() const { return size(); }
    // Bytes i to the end; i beyond the end throws std::out_of_range.
    Ref<String> substring(int i) const;
    void append(const std::string& text) { bytes.append(text); }
    void append(char c) { bytes.push_back(c); }

private:
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const String& s);

}  // namespace zxing
