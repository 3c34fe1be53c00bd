// The command-line conventions that wol-wake, wol-listen and wol-relay
// share, so that their options read alike: short options may be grouped
// (-nq) and take their value attached or as the next argument (-c3, -c 3);
// long ones are matched whole and take it after '=' or as the next argument
// (--count=3, --count 3); "--" ends the options; "/?" is an unknown option.
// Each program keeps its own table and acts on each option as it comes.
#ifndef WOL_COMMON_OPTIONS_H
#define WOL_COMMON_OPTIONS_H

#include "text.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wol {

// The highest UDP port.
constexpr long long kMaxPort = 65535;

// An option of a program's table: its names, the name of its value, and the
// one line of help that --help, the manual page and the program's page in
// docs/ show for it (their tests compare them text for text).
template <typename Id> struct Option {
  std::string_view long_name;
  std::string_view value; // what its value is called ("PORT"); "": it takes none
  std::string_view help;
  char short_name; // '\0': only the long name
  Id id;
};

// Reads a decimal number from `low` to `high` into `out`; returns the usage
// error ("NAME must be a number, not 'x'"), or "" when it is one.
std::string read_number(std::string_view name, std::string_view text, long long low, long long high,
                        int &out);

// An argument that is an option: '-' and at least one more character.
inline bool starts_like_an_option(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-'; }

// An option's names and help, as the reader matches them and --help shows them.
struct OptionName {
  std::string_view long_name;
  std::string_view value;
  std::string_view help;
  char short_name;
};

// --help's text: `head` (the usage lines and what the program does), then
// each option on a line of its own ("  -p, --port PORT" and its help from
// column 28, wrapped at 80 columns), then `tail`.
std::string usage_text(std::string_view head, const std::vector<OptionName> &names,
                       std::string_view tail);

// Reads `args` against `names`: `on_option` gets each option's place in
// `names` and its value (empty for one that takes none) and returns a usage
// error or ""; `on_word` takes every other argument. Returns the first usage
// error, or "". `is_option` tells options from words (a program may take
// some arguments that start with '-' as words).
std::string read_options(const std::vector<std::string_view> &args,
                         const std::vector<OptionName> &names,
                         const std::function<std::string(std::size_t, std::string_view)> &on_option,
                         const std::function<void(std::string_view)> &on_word,
                         const std::function<bool(std::string_view)> &is_option);

template <typename Id, std::size_t N>
std::vector<OptionName> option_names(const Option<Id> (&table)[N]) {
  std::vector<OptionName> names;
  names.reserve(N);
  for (const Option<Id> &option : table) {
    names.push_back({option.long_name, option.value, option.help, option.short_name});
  }
  return names;
}

// The same for a program's own table.
template <typename Id, std::size_t N>
std::string
read_options(const std::vector<std::string_view> &args, const Option<Id> (&table)[N],
             const std::function<std::string(const Option<Id> &, std::string_view)> &on_option,
             const std::function<void(std::string_view)> &on_word,
             const std::function<bool(std::string_view)> &is_option = starts_like_an_option) {
  return read_options(
      args, option_names(table),
      [&](std::size_t index, std::string_view value) { return on_option(table[index], value); },
      on_word, is_option);
}

// Reads the command line of a program that takes options alone (wol-listen,
// wol-relay): each option through `on_option`; a word is the usage error
// "unexpected argument 'WORD'" and `hint`; then, when nothing failed,
// `finish` (options that conflict, defaults). The first usage error, or "".
template <typename Id, std::size_t N>
std::string read_options_alone(
    const std::vector<std::string_view> &args, const Option<Id> (&table)[N],
    const std::function<std::string(const Option<Id> &, std::string_view)> &on_option,
    std::string_view hint, const std::function<std::string()> &finish) {
  std::string word;
  std::string error = read_options<Id>(args, table, on_option, [&](std::string_view each) {
    if (word.empty()) {
      word = "unexpected argument " + quoted(each) + std::string(hint);
    }
  });
  if (error.empty()) {
    error = word;
  }
  return error.empty() ? finish() : error;
}

// --help's text for a program's own table.
template <typename Id, std::size_t N>
std::string usage_text(std::string_view head, const Option<Id> (&table)[N], std::string_view tail) {
  return usage_text(head, option_names(table), tail);
}

} // namespace wol

#endif
