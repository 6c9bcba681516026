// Configuration files in INI form:
//
//   ; A comment starts with ';' or '#', and has its line to itself.
//   [section]
//   key = value
//   another key: the first ':' or '=' splits the line; all the rest is the value
//
// Names, keys and values are trimmed of whitespace and compared byte for byte. Sections are unique,
// and so are the keys of each. The containers are the standard library's, on its own allocator.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "morza/runtime/status.h"
#include "platform/include/export.h"

namespace bv::ini_config_parser {

using Section = std::unordered_map<std::string, std::string>;

class MORZA_API IniConfigParser {
 public:
  // Replaces what the parser holds. A file that cannot be opened reads as empty, and anything but a
  // regular file is refused unread. Fails at the first faulty line, which the log counts from 0,
  // and keeps what came before it.
  int32_t Parse(const std::string& path);

  // Replaces `out` with a copy of the section. Fails, with `out` untouched, if there is none.
  int32_t GetSection(const std::string& name, Section& out) const;

 private:
  std::unordered_map<std::string, Section> sections_;
};

namespace impl {

// A lower-case copy; empty if there is no memory for it.
MORZA_API std::string ToLower(const std::string& text);

}  // namespace impl
}  // namespace bv::ini_config_parser
