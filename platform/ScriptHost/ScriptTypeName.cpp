/*
 * Maps each value type to the article-led word an error message uses for it, as in "the value must
 * be a colour, not a string". Integer and real values share one word.
 */
#include "platform/ScriptHost/ScriptTypeName.h"

namespace platform {

std::string scriptTypeName(const Value& value) {
  switch (value.type()) {
    case Value::Type::null:
      return "null";
    case Value::Type::boolean:
      return "a boolean";
    case Value::Type::integer:
    case Value::Type::real:
      return "a number";
    case Value::Type::string:
      return "a string";
    case Value::Type::array:
      return "an array";
    case Value::Type::dictionary:
    // Error values read as objects, since the value mapper hands them to the script as rendered
    // dictionaries.
    case Value::Type::error:
      return "an object";
    case Value::Type::data:
      return "data";
    case Value::Type::date:
      return "a date";
  }
  // Reached only for a type the switch above does not name.
  return "a value";
}

}  // namespace platform
