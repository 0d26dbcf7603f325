/*
 * Gives each exception its own heap copy of its message, so the text outlives the buffer it came
 * from. Construction and assignment go through copy, release through deleteMessage.
 */
#include "zxing/common/Exception.h"

#include <cstring>
#include <string>

#include "zxing/common/Array.h"

namespace zxing {

Exception::Exception(const char* message) : messageText(copy(message)) {}

Exception::Exception(const Exception& other) : std::exception(other), messageText(copy(other.messageText)) {}

Exception& Exception::operator=(const Exception& other) {
    if (this != &other) {
        // Copies before deleting: if the allocation throws, this object still has its old message.
        char* fresh = copy(other.messageText);
        deleteMessage();
        messageText = fresh;
    }
    return *this;
}

Exception::~Exception() noexcept {
    if (messageText) deleteMessage();
}

const char* Exception::what() const noexcept { return messageText ? messageText : ""; }

char* Exception::copy(const char* text) {
    if (!text) return nullptr;
    std::size_t n = std::strlen(text);
    char* out = new char[n + 1];
    // The extra byte takes the terminating zero along.
    std::memcpy(out, text, n + 1);
    return out;
}

void Exception::deleteMessage() {
    delete[] messageText;
    messageText = nullptr;
}

const FormatException& FormatException::getFormatInstance() {
    static const FormatException instance;
    return instance;
}

void throwSmartArrayIndex(int index, int size) {
    std::string msg = "Index " + std::to_string(index) + " outside buffer of " + std::to_string(size);
    // msg is destroyed as the stack unwinds; the exception keeps its own copy.
    throw IllegalArgumentException(msg.c_str());
}

}  // namespace zxing
