#pragma once

// An insertion-ordered dictionary of text keys and values that are text,
// numbers (integer or floating point, remembering which), arrays,
// dictionaries or null. The result dictionaries and the parsed-fields
// dictionaries are made of it, and it prints itself as JSON.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class Dict;
class Value;

using Array = std::vector<Value>;

class Value {
public:
    enum class Type { Null, String, Int, Float, Array, Dict };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
    Value(std::string_view s) : type_(Type::String), string_(s) {}
    Value(const char* s) : type_(Type::String), string_(s == nullptr ? "" : s) {}
    // Any integer type except bool and the character types.
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                                   !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>,
                               int> = 0>
    Value(T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (v > static_cast<T>(INT64_MAX)) {
                type_ = Type::Float;
                float_ = static_cast<double>(v);
                return;
            }
        }
        type_ = Type::Int;
        int_ = static_cast<std::int64_t>(v);
    }
    // A 32-bit float prints with the digits that round-trip a float.
    Value(float v) : type_(Type::Float), float_(v), single_(true) {}
    Value(double v) : type_(Type::Float), float_(v) {}
    Value(Array a);
    Value(Dict d);
    Value(bool) = delete;  // no boolean values; avoids pointers turning into bools

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isString() const { return type_ == Type::String; }
    bool isInt() const { return type_ == Type::Int; }
    bool isFloat() const { return type_ == Type::Float; }
    bool isNumber() const { return type_ == Type::Int || type_ == Type::Float; }
    bool isArray() const { return type_ == Type::Array; }
    bool isDict() const { return type_ == Type::Dict; }
    // For a Float made from a 32-bit float.
    bool isSinglePrecision() const { return type_ == Type::Float && single_; }

    // Typed access; each throws std::logic_error for a value of another type.
    const std::string& asString() const;
    std::int64_t asInt() const;      // Int only
    double asDouble() const;         // Int or Float
    const Array& asArray() const;
    Array& asArray();
    const Dict& asDict() const;
    Dict& asDict();

    // Pointers for optional access: null when the value has another type.
    const std::string* stringIf() const { return type_ == Type::String ? &string_ : nullptr; }
    const Array* arrayIf() const;
    const Dict* dictIf() const;

    std::string toJson(bool pretty = false) const;

    // Numbers compare by value, so Int 1 equals Float 1.0; dictionaries
    // compare without regard to key order.
    bool operator==(const Value& other) const;

private:
    friend class Dict;
    void writeJson(std::string& out, bool pretty, int depth) const;

    Type type_ = Type::Null;
    std::string string_;
    std::int64_t int_ = 0;
    double float_ = 0.0;
    bool single_ = false;
    std::unique_ptr<Array> array_;
    std::unique_ptr<Dict> dict_;
};

class Dict {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    Dict() = default;
    Dict(std::initializer_list<Entry> entries);

    // Adds the pair at the end, or replaces the value of an existing key in
    // its place.
    void set(std::string key, Value value);
    bool remove(std::string_view key);
    void clear() { entries_.clear(); }

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Throws std::out_of_range for a missing key.
    const Value& at(std::string_view key) const;

    // Typed getters: empty (or null) when the key is missing or holds
    // another type.
    std::optional<std::string> getString(std::string_view key) const;
    std::optional<std::int64_t> getInt(std::string_view key) const;
    std::optional<double> getNumber(std::string_view key) const;  // Int or Float
    const Array* getArray(std::string_view key) const;
    const Dict* getDict(std::string_view key) const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<std::string> keys() const;  // in insertion order
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // JSON with keys in insertion order. Non-ASCII text passes through as
    // UTF-8; control characters are escaped, and so are U+0085, U+2028 and
    // U+2029, which line-based readers take for line breaks; integers print
    // as integers and floats with the shortest digits that read back to the
    // same value.
    std::string toJson(bool pretty = false) const;

    // Same keys with equal values, in any order.
    bool operator==(const Dict& other) const;

private:
    friend class Value;
    void writeJson(std::string& out, bool pretty, int depth) const;

    std::vector<Entry> entries_;
};

using DictPtr = std::shared_ptr<Dict>;
using ArrayPtr = std::shared_ptr<Array>;

// The JSON string literal (with quotes) of a text.
std::string jsonQuote(std::string_view text);

}  // namespace platform
