#pragma once
// The little JSON the desk and its page exchange: a value tree, a parser for what the
// page sends and a writer for what it is sent. Texts are UTF-8.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace evidor::desk::json {

class Value {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  Value() = default;
  Type type() const { return type_; }
  bool IsNull() const { return type_ == Type::Null; }

  // Lenient readers: a missing or mistyped value reads as the fallback.
  bool Bool(bool fallback = false) const;
  double Number(double fallback = 0) const;
  long long Int(long long fallback = 0) const;
  std::string String(const std::string& fallback = "") const;
  const std::vector<Value>& Items() const;  // empty unless an array
  // A member of an object (a null value when absent).
  const Value& operator[](const std::string& key) const;

  // Parses a whole text; raises evidor::Error on malformed input.
  static Value Parse(std::string_view text);

 private:
  friend class Parser;
  Type type_ = Type::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<Value> items_;
  std::map<std::string, Value> members_;
};

// A JSON string literal with its quotes; invalid UTF-8 bytes become U+FFFD.
std::string Quote(std::string_view text);

}  // namespace evidor::desk::json
