// Property-list values for the preference file, the build settings, the
// input-source registry and notification payloads. Files are read as XML
// (libplist) or binary (our own reader) and always written as XML (libplist). Dictionaries are ordered maps,
// so a written file does not change from one save to the next.
//
// Untrusted input: parse() caps the size and refuses nesting deeper than
// kMaxDepth before any parser sees the bytes, so a hostile file cannot
// exhaust the stack; a binary file whose shared objects would expand past a
// million nodes or 64 MiB is refused too; any value type outside the eight
// below refuses the whole file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/Bytes.h"

namespace kq::plat::plist {

inline constexpr size_t kDefaultMaxBytes = 16u << 20;
inline constexpr int kMaxDepth = 64;  // containers inside containers, the root being 1

struct Date {
  double secs = 0;  // since 1970-01-01 UTC; XML keeps whole seconds
  bool operator==(const Date &) const = default;
};

// Before the aliases: g++ takes the enumerators for shadows of them otherwise.
enum class Type { Integer, Real, Boolean, String, Date, Data, Array, Dict };

class Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  Value() : v_(int64_t{0}) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Value(T i) : v_(static_cast<int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(bool b) : v_(b) {}
  Value(const char *s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dict d) : v_(std::move(d)) {}

  Type type() const { return static_cast<Type>(v_.index()); }

  // Each gives the value when it has that type, else null.
  const int64_t *integer() const { return std::get_if<int64_t>(&v_); }
  const double *real() const { return std::get_if<double>(&v_); }
  const bool *boolean() const { return std::get_if<bool>(&v_); }
  const std::string *string() const { return std::get_if<std::string>(&v_); }
  const Date *date() const { return std::get_if<Date>(&v_); }
  const Bytes *data() const { return std::get_if<Bytes>(&v_); }
  const Array *array() const { return std::get_if<Array>(&v_); }
  const Dict *dict() const { return std::get_if<Dict>(&v_); }
  Array *array() { return std::get_if<Array>(&v_); }
  Dict *dict() { return std::get_if<Dict>(&v_); }

  bool operator==(const Value &) const = default;

 private:
  std::variant<int64_t, double, bool, std::string, Date, Bytes, Array, Dict> v_;
};

// XML or binary; none for anything malformed, truncated, over maxBytes,
// nested deeper than kMaxDepth, or holding a type we do not model.
std::optional<Value> parse(ByteView bytes, size_t maxBytes = kDefaultMaxBytes);
// A file through readFile and parse.
std::optional<Value> load(const std::string &path, size_t maxBytes = kDefaultMaxBytes);
// XML text of the value. Dates outside what the writer can hold (1933-2069,
// 32-bit seconds around its 2001 epoch) are clamped to that range.
std::string toXml(const Value &value);

// Depth of the deepest container in the bytes, counted without parsing
// (XML tags or binary object references); none when the bytes are not a
// well-formed enough property list to tell, or when a binary list's shared
// objects would expand past its bounds.
std::optional<int> nestingDepth(ByteView bytes, int limit);

}  // namespace kq::plat::plist
