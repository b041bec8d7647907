// The one JSON codec of the program and the pairing service.
//
// Writing: compact text; a key-to-value map (json::Map) writes its members in
// ascending byte order of the keys, a record writes its fields in declaration
// order; "<", ">", "&", U+2028 and U+2029 are escaped; invalid UTF-8 becomes
// U+FFFD; an absent optional record is null.
//
// Reading into a record: member names match also in other letter case,
// unknown members are ignored, null leaves the target unchanged, a member of
// the wrong JSON type is an error.
//
// A record describes itself with a static member template `fields`:
//
//   struct point {
//     std::int64_t X = 0;
//     template <class Self, class Visit> static void fields(Self& self, Visit&& visit) {
//       visit("x", self.X);
//     }
//   };
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/error.hpp"

namespace json {

using Value = nlohmann::ordered_json;
// A key-to-value map; written with its members sorted by key.
using Map = std::map<std::string, Value>;

template <class T>
concept Record = requires(T& record) {
  T::fields(record, [](const char*, auto&) {});
};

// ---- writing ----------------------------------------------------------------

template <class T>
Value toValue(const T& value);

namespace detail {
template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};
template <class T>
struct isVector : std::false_type {};
template <class T>
struct isVector<std::vector<T>> : std::true_type {};
template <class T>
struct isMap : std::false_type {};
template <class T>
struct isMap<std::map<std::string, T>> : std::true_type {};
}  // namespace detail

template <class T>
Value toValue(const T& value) {
  if constexpr (Record<T>) {
    Value out = Value::object();
    T::fields(value, [&](const char* key, const auto& field) { out[key] = toValue(field); });
    return out;
  } else if constexpr (detail::isOptional<T>::value) {
    return value ? toValue(*value) : Value(nullptr);
  } else if constexpr (detail::isVector<T>::value) {
    Value out = Value::array();
    for (const auto& item : value) out.push_back(toValue(item));
    return out;
  } else if constexpr (detail::isMap<T>::value) {
    Value out = Value::object();  // std::map iterates in byte order of its keys
    for (const auto& [key, item] : value) out[key] = toValue(item);
    return out;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Value(value);
  } else if constexpr (std::is_integral_v<T>) {
    return Value(static_cast<std::int64_t>(value));
  } else {
    return Value(value);  // texts and ready-made values
  }
}

// Compact JSON text with the escaping rules above.
std::string write(const Value& value);
// The file form: two-space indentation, "key": value, no line feed at the end.
std::string writeIndented(const Value& value);

template <class T>
  requires(!std::is_same_v<T, Value>)
std::string write(const T& value) {
  return write(toValue(value));
}

// ---- reading ----------------------------------------------------------------

// The text must hold exactly one JSON value with only white space around it.
Error parse(std::string_view text, Value& out);
// Decodes the first JSON value of the text and ignores whatever follows it.
Error parseFirst(std::string_view text, Value& out);

// Finds a member of an object by name, exactly or else in other letter case.
const Value* findMember(const Value& object, std::string_view key);

template <class T>
Error decode(const Value& value, T& target);

namespace detail {
std::string typeError(const Value& value, const char* wanted);
}

template <class T>
Error decode(const Value& value, T& target) {
  if (value.is_null()) return std::nullopt;
  if constexpr (Record<T>) {
    if (!value.is_object()) return detail::typeError(value, "object");
    Error error;
    T::fields(target, [&](const char* key, auto& field) {
      if (error) return;
      if (const Value* member = findMember(value, key)) {
        error = decode(*member, field);
        if (error) *error = std::string(key) + ": " + *error;
      }
    });
    return error;
  } else if constexpr (detail::isOptional<T>::value) {
    typename T::value_type item = target.value_or(typename T::value_type{});
    if (Error error = decode(value, item)) return error;
    target = std::move(item);
    return std::nullopt;
  } else if constexpr (detail::isVector<T>::value) {
    if (!value.is_array()) return detail::typeError(value, "array");
    T items;
    for (const Value& element : value) {
      typename T::value_type item{};
      if (Error error = decode(element, item)) return error;
      items.push_back(std::move(item));
    }
    target = std::move(items);
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return detail::typeError(value, "boolean");
    target = value.get<bool>();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
      target = value.get<std::int64_t>();
      return std::nullopt;
    }
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
      target = static_cast<std::int64_t>(value.get<std::uint64_t>());
      return std::nullopt;
    }
    return detail::typeError(value, "64-bit integer");
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return detail::typeError(value, "string");
    target = value.get<std::string>();
    return std::nullopt;
  } else {
    static_assert(std::is_same_v<T, Value>, "json::decode: unsupported target type");
    target = value;
    return std::nullopt;
  }
}

// Parses text holding exactly one value and decodes it into target.
template <class T>
Error read(std::string_view text, T& target) {
  Value value;
  if (Error error = parse(text, value)) return error;
  return decode(value, target);
}

// Decodes the first value of the text into target; what follows is ignored.
template <class T>
Error readFirst(std::string_view text, T& target) {
  Value value;
  if (Error error = parseFirst(text, value)) return error;
  return decode(value, target);
}

}  // namespace json
