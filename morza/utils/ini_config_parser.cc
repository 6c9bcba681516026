#include "morza/utils/ini_config_parser.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <string_view>

#include "morza/runtime/log.h"
#include "morza/utils/file_chunk.h"

namespace bv::ini_config_parser {
namespace {

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kWhitespace = " \f\n\r\t\v";
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhitespace) + 1 - first);
}

template <class Map>
bool IsNameValid(const std::string& name, const Map& taken) {
  BV_REQUIRE(!name.empty(), false, "%s: Empty name is not allowed\n", __func__);
  BV_REQUIRE(!taken.contains(name), false, "%s: Duplicate names are not allowed (%s)\n", __func__,
             name.c_str());
  return true;
}

// Enters a trimmed line, a header of which moves `current`. Returns what is wrong with it, or null.
const char* EnterLine(std::string_view line, std::unordered_map<std::string, Section>& sections,
                      Section*& current) {
  if (line.empty() || line.front() == '#' || line.front() == ';') return nullptr;
  if (line.front() == '[' && line.back() == ']') {
    const std::string name(Trim(line.substr(1, line.size() - 2)));
    if (!IsNameValid(name, sections)) return "Invalid section name";
    current = &sections[name];
    return nullptr;
  }

  if (!current) return "No section provided";
  const size_t delimiter = line.find_first_of(":=");
  if (delimiter == std::string_view::npos) return "Unable to find key-value delimiter";
  const std::string key(Trim(line.substr(0, delimiter)));
  if (!IsNameValid(key, *current)) return "Invalid key name";
  current->emplace(key, Trim(line.substr(delimiter + 1)));
  return nullptr;
}

// Reads up to the next newline, which it drops. False once nothing is left, or on an error.
bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty() && !std::ferror(file);
}

int32_t OutOfMemory(const char* caller) {
  BV_LOG_ERROR("%s: Out of memory\n", caller);
  return BV_FAILED;
}

}  // namespace

int32_t IniConfigParser::Parse(const std::string& path) try {
  sections_.clear();
  FileKind kind;
  const FilePtr file = OpenRegularFile(path.c_str(), kind);
  BV_REQUIRE(kind != FileKind::kOther, BV_FAILED,
             "%s: Failed to read %s, since it is not a regular file\n", __func__, path.c_str());
  if (!file) return BV_OK;
  Section* current = nullptr;
  std::string line;
  for (uint32_t number = 0; ReadLine(file.get(), line); ++number) {
    const char* fault = EnterLine(Trim(line), sections_, current);
    BV_REQUIRE(!fault, BV_FAILED, "%s: Error in %s:%d : %s\n", __func__, path.c_str(), number,
               fault);
  }
  BV_REQUIRE(!std::ferror(file.get()), BV_FAILED, "%s: Failed to read %s\n", __func__,
             path.c_str());
  return BV_OK;
} catch (const std::bad_alloc&) {
  return OutOfMemory(__func__);
}

int32_t IniConfigParser::GetSection(const std::string& name, Section& out) const try {
  const auto found = sections_.find(name);
  BV_REQUIRE(found != sections_.end(), BV_FAILED, "%s: Cannot find section %s\n", __func__,
             name.c_str());
  out = Section(found->second);  // A copy that fails leaves `out` whole.
  return BV_OK;
} catch (const std::bad_alloc&) {
  return OutOfMemory(__func__);
}

std::string impl::ToLower(const std::string& text) try {
  std::string lower = text;
  for (char& c : lower) c = std::tolower(static_cast<unsigned char>(c));
  return lower;
} catch (const std::bad_alloc&) {
  OutOfMemory(__func__);
  return {};
}

}  // namespace bv::ini_config_parser
