/*
 * Holds JSON-like data and writes it as JSON text. A Value carries a type tag beside its storage,
 * and the checked accessors compare that tag before handing anything out. A Dict is a list of key
 * and value entries in insertion order, searched from the front, which suits small dictionaries.
 * Value::writeJson() and Dict::writeJson() call each other down the tree, appending to one shared
 * string, and toJson() starts them at depth 0.
 */
#include "platform/Dict.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/Text.h"

namespace platform {

// ---- Value ----------------------------------------------------------------

Value::Value(Array a) : type_(Type::Array), array_(std::make_unique<Array>(std::move(a))) {}

Value::Value(Dict d) : type_(Type::Dict), dict_(std::make_unique<Dict>(std::move(d))) {}

// Copies the whole tree: nested arrays and dictionaries are owned through unique pointers, so each
// copy needs its own and shares nothing with the source.
Value::Value(const Value& other)
    : type_(other.type_),
      string_(other.string_),
      int_(other.int_),
      float_(other.float_),
      single_(other.single_),
      array_(other.array_ ? std::make_unique<Array>(*other.array_) : nullptr),
      dict_(other.dict_ ? std::make_unique<Dict>(*other.dict_) : nullptr) {}

// The source keeps its type tag while its array or dictionary pointer becomes null, so after a
// move it should only be assigned to or destroyed.
Value::Value(Value&& other) noexcept = default;

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // The full copy is made before the old contents are released. A copy that throws leaves
        // this value unchanged, and assigning an element of this value's own array to it works.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept = default;

Value::~Value() = default;

namespace {
[[noreturn]] void wrongType(const char* wanted) {
    throw std::logic_error(std::string("platform::Value is not ") + wanted);
}
}  // namespace

const std::string& Value::asString() const {
    if (type_ != Type::String) wrongType("a string");
    return string_;
}

std::int64_t Value::asInt() const {
    if (type_ != Type::Int) wrongType("an integer");
    return int_;
}

// Integers are accepted too, but beyond 2^53 in magnitude the conversion to double may round.
double Value::asDouble() const {
    if (type_ == Type::Int) return static_cast<double>(int_);
    if (type_ != Type::Float) wrongType("a number");
    return float_;
}

const Array& Value::asArray() const {
    if (type_ != Type::Array) wrongType("an array");
    return *array_;
}

Array& Value::asArray() {
    if (type_ != Type::Array) wrongType("an array");
    return *array_;
}

const Dict& Value::asDict() const {
    if (type_ != Type::Dict) wrongType("a dictionary");
    return *dict_;
}

Dict& Value::asDict() {
    if (type_ != Type::Dict) wrongType("a dictionary");
    return *dict_;
}

const Array* Value::arrayIf() const { return type_ == Type::Array ? array_.get() : nullptr; }

const Dict* Value::dictIf() const { return type_ == Type::Dict ? dict_.get() : nullptr; }

bool Value::operator==(const Value& other) const {
    // Numbers compare by value, so integer 1 equals float 1.0. Two integers are compared as
    // integers because doubles would merge neighbours such as 9007199254740992 and
    // 9007199254740993. NaN equals nothing, itself included.
    if (isNumber() && other.isNumber()) {
        if (type_ == Type::Int && other.type_ == Type::Int) return int_ == other.int_;
        return asDouble() == other.asDouble();
    }
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::Null: return true;
        case Type::String: return string_ == other.string_;
        case Type::Array: return *array_ == *other.array_;
        case Type::Dict: return *dict_ == *other.dict_;
        default: return false;
    }
}

// ---- JSON -----------------------------------------------------------------

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            // Copy a whole well-formed sequence; an invalid byte is shown as
            // its ISO-8859-1 character, so the output stays valid UTF-8.
            std::size_t len = 1;
            // The lead byte gives the expected length. Stray continuation bytes and 0xC0, 0xC1 or
            // 0xF5 and above cannot start a sequence, so they keep length 1 and are handled as
            // invalid.
            if (c >= 0xC2 && c <= 0xDF) len = 2;
            else if (c >= 0xE0 && c <= 0xEF) len = 3;
            else if (c >= 0xF0 && c <= 0xF4) len = 4;
            // The length test comes first because substr() would silently shorten a sequence cut
            // off at the end. A final lone 0xE9 expects 3 bytes, fails here and is written as
            // U+00E9.
            if (len > 1 && pos + len <= text.size() && isValidUtf8(text.substr(pos, len))) {
                const std::string_view sequence = text.substr(pos, len);
                // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR end a line for
                // some line-based JSON readers: always escaped.
                if (sequence == "\xC2\x85") out += "\\u0085";
                else if (sequence == "\xE2\x80\xA8") out += "\\u2028";
                else if (sequence == "\xE2\x80\xA9") out += "\\u2029";
                else out.append(sequence);
                pos += len;
            } else if (c == 0x85) {
                out += "\\u0085";  // the invalid byte read as ISO-8859-1 NEL
                ++pos;
            } else {
                appendUtf8(out, c);
                // Only the bad byte is skipped, so a valid character right after it is still
                // recognised.
                ++pos;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++pos;
    }
    out.push_back('"');
}

void appendFloat(std::string& out, double v, bool single) {
    if (!std::isfinite(v)) {
        out += "null";  // JSON has no NaN or infinity
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[64];
    // Both forms give the fewest digits that read back to the same number. A float 0.1 held as a
    // double would print as 0.10000000149011612, so single values are narrowed first and print as
    // 0.1. A result such as 3 becomes 3.0 below, while 1e+30 stays as it is.
    std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                                    : std::to_chars(buf, buf + sizeof buf, v);
    std::string_view digits(buf, static_cast<std::size_t>(r.ptr - buf));
    out.append(digits);
    // Keep it recognisable as a float.
    if (digits.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void newline(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace

std::string jsonQuote(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

// The depth is that of the container itself: elements go one level deeper and the closing bracket
// returns to it. Pretty output of {"a":[1]} indents the key by 2 spaces, the 1 by 4 and the
// array's closing bracket by 2.
void Value::writeJson(std::string& out, bool pretty, int depth) const {
    switch (type_) {
        case Type::Null: out += "null"; break;
        case Type::String: appendEscaped(out, string_); break;
        case Type::Int: out += std::to_string(int_); break;
        case Type::Float: appendFloat(out, float_, single_); break;
        case Type::Dict: dict_->writeJson(out, pretty, depth); break;
        case Type::Array: {
            out.push_back('[');
            bool first = true;
            for (const Value& v : *array_) {
                if (!first) out.push_back(',');
                first = false;
                newline(out, pretty, depth + 1);
                v.writeJson(out, pretty, depth + 1);
            }
            // An empty array gets no line break and stays [] in pretty output too.
            if (!array_->empty()) newline(out, pretty, depth);
            out.push_back(']');
            break;
        }
    }
}

std::string Value::toJson(bool pretty) const {
    std::string out;
    writeJson(out, pretty, 0);
    return out;
}

// ---- Dict -----------------------------------------------------------------

Dict::Dict(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) set(e.first, e.second);
}

void Dict::set(std::string key, Value value) {
    // Replacing in place keeps keys unique and the key's first position. Building from a=1, b=2,
    // a=3 gives a=3, b=2.
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool Dict::remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

// The pointer leads into entries_, so adding or removing entries can invalidate it.
const Value* Dict::find(std::string_view key) const {
    for (const Entry& e : entries_) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

Value* Dict::find(std::string_view key) {
    for (Entry& e : entries_) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

const Value& Dict::at(std::string_view key) const {
    const Value* v = find(key);
    if (v == nullptr) throw std::out_of_range("platform::Dict has no key \"" + std::string(key) + "\"");
    return *v;
}

std::optional<std::string> Dict::getString(std::string_view key) const {
    const Value* v = find(key);
    if (v == nullptr || !v->isString()) return std::nullopt;
    return v->asString();
}

// No conversion takes place: a float 3.0 yields nothing here, whereas getNumber() accepts both
// kinds. A missing key and a wrong type look the same to the caller.
std::optional<std::int64_t> Dict::getInt(std::string_view key) const {
    const Value* v = find(key);
    if (v == nullptr || !v->isInt()) return std::nullopt;
    return v->asInt();
}

std::optional<double> Dict::getNumber(std::string_view key) const {
    const Value* v = find(key);
    if (v == nullptr || !v->isNumber()) return std::nullopt;
    return v->asDouble();
}

const Array* Dict::getArray(std::string_view key) const {
    const Value* v = find(key);
    return v == nullptr ? nullptr : v->arrayIf();
}

const Dict* Dict::getDict(std::string_view key) const {
    const Value* v = find(key);
    return v == nullptr ? nullptr : v->dictIf();
}

std::vector<std::string> Dict::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.first);
    return out;
}

void Dict::writeJson(std::string& out, bool pretty, int depth) const {
    out.push_back('{');
    bool first = true;
    for (const Entry& e : entries_) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, pretty, depth + 1);
        appendEscaped(out, e.first);
        out += pretty ? ": " : ":";
        e.second.writeJson(out, pretty, depth + 1);
    }
    if (!entries_.empty()) newline(out, pretty, depth);
    out.push_back('}');
}

std::string Dict::toJson(bool pretty) const {
    std::string out;
    writeJson(out, pretty, 0);
    return out;
}

// Entry order does not matter. With equal sizes and unique keys, finding each entry of one side in
// the other is enough, so no reverse pass is needed.
bool Dict::operator==(const Dict& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (const Entry& e : entries_) {
        const Value* v = other.find(e.first);
        if (v == nullptr || !(*v == e.second)) return false;
    }
    return true;
}

}  // namespace platform
