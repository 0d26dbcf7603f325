/*
 * Copies the tail of a byte string, and writes a string to a stream by its length, so embedded
 * zero bytes survive.
 */
#include "zxing/common/String.h"

namespace zxing {

Ref<String> String::substring(int i) const {
    if (i < 0) throw std::out_of_range("substring start before the text");
    return Ref<String>(new String(bytes.substr(static_cast<std::size_t>(i))));
}

std::ostream& operator<<(std::ostream& out, const String& s) {
    out.write(s.getText().data(), static_cast<std::streamsize>(s.getText().size()));
    return out;
}

}  // namespace zxing
