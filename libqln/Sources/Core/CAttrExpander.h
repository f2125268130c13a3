#pragma once

#include <string>
#include <string_view>

namespace qln {

class CObject;

// Expands the expressions in braces of an attribute value, as the attribute
// setter does before it stores the value.
//
// The last "{" and the first "}" after it delimit the innermost expression;
// it is replaced by its value and the search repeats, so inner expressions
// expand first ("{*/{cmods-path} hover-brightness}"). Without such a pair the
// text stands as it is, so an unclosed brace keeps the value unchanged.
//
// An expression is "first?fallback" or just "first":
//  - "*path attr": attribute `attr` of the object the path leads to from the
//    object being set ("{*/^ title}", "{*/ui.style is-shadow-hidden}").
//  - "@name": attribute `name` of the object being set or, failing that, of
//    the nearest ancestor that has it (this climbs out of a template instance
//    into the object that requested it).
//  - "name": attribute `name` of the object being set or, failing that, of
//    the template instance that encloses it ("{full-name}", "{palette-path}").
// When the first part yields the empty text (missing object or attribute, or
// an empty value), the fallback text after "?" is used literally.
class CAttrExpander {
 public:
  static constexpr char kOpen = '{';
  static constexpr char kClose = '}';
  static constexpr char kFallback = '?';
  static constexpr char kObjectRef = '*';
  static constexpr char kInherited = '@';
  static constexpr char kRefSeparator = ' ';
  // Expansions per value before the rest is kept as it stands; only a value
  // whose expansions keep producing new braces gets this far.
  static constexpr int kMaxExpansions = 1024;

  // `object` is the object whose attribute is being set.
  static std::string expand(CObject& object, std::string_view value);

 private:
  static std::string evaluate(CObject& object, std::string_view expression);
  static std::string lookUp(CObject& object, std::string_view first);
};

}  // namespace qln
