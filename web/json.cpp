#include "web/json.hpp"

#include <sstream>

namespace json {
namespace {

// Escapes the characters that nlohmann leaves alone but that must never reach
// an HTML context or a JavaScript string literal unescaped. They can occur
// only inside strings, so replacing them anywhere in the text is safe.
std::string escapeForPages(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string dump(const Value& value, int indent) {
  return escapeForPages(value.dump(indent, ' ', false, Value::error_handler_t::replace));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string write(const Value& value) { return dump(value, -1); }

std::string writeIndented(const Value& value) { return dump(value, 2); }

Error parse(std::string_view text, Value& out) {
  try {
    out = Value::parse(text.begin(), text.end());
    return std::nullopt;
  } catch (const Value::exception& e) {
    return std::string(e.what());
  }
}

Error parseFirst(std::string_view text, Value& out) {
  try {
    std::istringstream in{std::string(text)};
    in >> out;  // reads one value and leaves the rest of the stream unread
    return std::nullopt;
  } catch (const Value::exception& e) {
    return std::string(e.what());
  }
}

const Value* findMember(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const Value* folded = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) return &it.value();
    if (!folded && equalsIgnoringCase(it.key(), key)) folded = &it.value();
  }
  return folded;
}

namespace detail {
std::string typeError(const Value& value, const char* wanted) {
  return std::string("cannot decode JSON ") + value.type_name() + " into " + wanted;
}
}  // namespace detail

}  // namespace json
