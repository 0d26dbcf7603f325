#pragma once
// The exception family of the decode engine. Readers throw when they find
// nothing; every pipeline stage catches per attempt and moves on.

#include <exception>

namespace zxing {

class Exception : public std::exception {
public:
    Exception() noexcept = default;
    explicit Exception(const char* message);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    ~Exception() noexcept override;

    const char* what() const noexcept override;

    // An owned, zero-terminated copy of text, or null for null.
    static char* copy(const char* text);

protected:
    void deleteMessage();

private:
    char* messageText = nullptr;
};

class ReaderException : public Exception {
public:
    ReaderException() noexcept = default;
    explicit ReaderException(const char* msg) : Exception(msg) {}
};

class NotFoundException : public ReaderException {
public:
    NotFoundException() noexcept = default;
    explicit NotFoundException(const char* msg) : ReaderException(msg) {}
};

class FormatException : public ReaderException {
public:
    FormatException() noexcept = default;
    explicit FormatException(const char* msg) : ReaderException(msg) {}
    // One shared instance without message (kept for callers that want it;
    // readers throw fresh exceptions).
    static const FormatException& getFormatInstance();
};

class ChecksumException : public ReaderException {
public:
    ChecksumException() noexcept = default;
    explicit ChecksumException(const char* msg) : ReaderException(msg) {}
};

class IllegalStateException : public ReaderException {
public:
    explicit IllegalStateException(const char* msg) : ReaderException(msg) {}
};

class IllegalArgumentException : public Exception {
public:
    IllegalArgumentException() noexcept = default;
    explicit IllegalArgumentException(const char* msg) : Exception(msg) {}
};

class ReedSolomonException : public Exception {
public:
    explicit ReedSolomonException(const char* msg) : Exception(msg) {}
};

}  // namespace zxing
