/*
 * Parses command-line arguments against a table of OptionName entries and formats the --help text
 * from that same table. read_options walks the arguments once and hands plain words to on_word.
 * Anything is_option accepts goes to an OptionReader, which matches long or short names and
 * reports each match through on_option by its index in the table. The first non-empty string any
 * step returns stops the walk and is returned. usage_text lays out each option with its help
 * wrapped by append_wrapped, and read_number turns an option's text into a bounded int.
 */
#include "options.h"

#include "text.h"

#include <algorithm>

namespace wol {
namespace {

// Holds references to the caller's arguments, table and callback, so it must not outlive the
// read_options call that builds it; `next` is shared by reference so that taking the following
// argument as a value moves the caller's loop past it.
class OptionReader {
public:
  OptionReader(const std::vector<std::string_view> &args, const std::vector<OptionName> &names,
               const std::function<std::string(std::size_t, std::string_view)> &on_option)
      : args_(args), names_(names), on_option_(on_option) {}

  // --name, --name=value or --name value.
  std::string long_option(std::size_t &next) {
    const std::string_view arg = args_[next];
    // Only reached when arg[1] is '-', so substr(2) drops the "--": for "--count=3" body is
    // "count=3", equals is 5 and name is "count".
    const std::string_view body = arg.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const auto found = std::find_if(names_.begin(), names_.end(),
                                    [name](const OptionName &o) { return o.long_name == name; });
    if (found == names_.end()) {
      return "unknown option " + quoted(arg);
    }
    const auto index = static_cast<std::size_t>(found - names_.begin());
    // A valueless option takes "--quiet" but rejects "--quiet=x", and "--quiet=" too, since any
    // '=' is found.
    if (found->value.empty()) {
      return equals != std::string_view::npos ? "option " + quoted(arg) + " takes no value"
                                              : on_option_(index, {});
    }
    if (equals != std::string_view::npos) {
      // "--count=" hands on_option an empty value, and on_option decides whether that is an error.
      return on_option_(index, body.substr(equals + 1));
    }
    return value_of_next(index, arg, next);
  }

  // -x, flags together (-nq), and the last may take a value (-c3, -c 3).
  std::string short_options(std::size_t &next) {
    const std::string_view arg = args_[next];
    // Each character after '-' is an option until one takes a value, which then takes the rest of
    // the argument or the next one: "-nc3" sets n, then gives c the value "3".
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char name = arg[i];
      const auto found = std::find_if(names_.begin(), names_.end(), [name](const OptionName &o) {
        return o.short_name != '\0' && o.short_name == name;
      });
      if (found == names_.end()) {
        return "unknown option " + quoted(std::string{'-', name});
      }
      const auto index = static_cast<std::size_t>(found - names_.begin());
      if (!found->value.empty()) {
        return i + 1 < arg.size() ? on_option_(index, arg.substr(i + 1))
                                  : value_of_next(index, std::string{'-', name}, next);
      }
      std::string error = on_option_(index, {});
      if (!error.empty()) {
        return error;
      }
    }
    return {};
  }

private:
  // The option's value is the next argument.
  std::string value_of_next(std::size_t index, std::string_view written, std::size_t &next) {
    // The option was the last argument: a trailing "-c" gives "option '-c' needs a value".
    if (next + 1 == args_.size()) {
      return "option " + quoted(written) + " needs a value";
    }
    // The pre-increment consumes the value even when it starts with '-', so "-c -5" gives c the
    // value "-5" and read_options skips it.
    return on_option_(index, args_[++next]);
  }

  const std::vector<std::string_view> &args_;
  const std::vector<OptionName> &names_;
  const std::function<std::string(std::size_t, std::string_view)> &on_option_;
};

constexpr std::size_t kHelpColumn = 28;
constexpr std::size_t kColumns = 80;

// Appends `text` in lines of at most kColumns, each after the first
// indented to kHelpColumn; a word longer than a line stands alone.
void append_wrapped(std::string &out, std::string_view text, std::size_t column) {
  bool line_start = true;
  while (!text.empty()) {
    // find gives npos when no space is left, and min turns that into the text's size, so the last
    // word takes the rest.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    // The first word on a line is never moved. Example: at column 75 the word "wrapped" needs
    // 75+1+7=83 > 80, so it starts a new line at column 28.
    if (!line_start && column + 1 + word.size() > kColumns) {
      out += '\n';
      out.append(kHelpColumn, ' ');
      column = kHelpColumn;
      line_start = true;
    }
    if (!line_start) {
      out += ' ';
      ++column;
    }
    out.append(word);
    column += word.size();
    line_start = false;
    // min stops end+1 running past the last word. Runs of spaces give empty words, each of which
    // still adds one space.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  out += '\n';
}

} // namespace

std::string usage_text(std::string_view head, const std::vector<OptionName> &names,
                       std::string_view tail) {
  std::string out(head);
  for (const OptionName &option : names) {
    // "  -p," is five characters, like the five spaces used when there is no short name, so the
    // long names line up.
    std::string shown = option.short_name != '\0'
                            ? std::string{' ', ' ', '-', option.short_name, ','}
                            : std::string(5, ' ');
    shown += " --";
    shown.append(option.long_name);
    if (!option.value.empty()) {
      shown += ' ';
      shown.append(option.value);
    }
    // A name reaching column 28 or beyond still gets one space before its help, and wrapping then
    // counts from that later column.
    const std::size_t gap = shown.size() < kHelpColumn ? kHelpColumn - shown.size() : 1;
    out += shown;
    out.append(gap, ' ');
    append_wrapped(out, option.help, shown.size() + gap);
  }
  out.append(tail);
  return out;
}

std::string read_number(std::string_view name, std::string_view text, long long low, long long high,
                        int &out) {
  // out is written only when the text parses and lies within [low, high]; on any error it keeps
  // its old value.
  const std::optional<long long> value = decimal(text);
  if (!value) {
    return std::string(name) + " must be a number, not " + quoted(text);
  }
  if (*value < low || *value > high) {
    return std::string(name) + " must be from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not " + quoted(text);
  }
  out = static_cast<int>(*value);
  return {};
}

std::string read_options(const std::vector<std::string_view> &args,
                         const std::vector<OptionName> &names,
                         const std::function<std::string(std::size_t, std::string_view)> &on_option,
                         const std::function<void(std::string_view)> &on_word,
                         const std::function<bool(std::string_view)> &is_option) {
  OptionReader reader(args, names, on_option);
  bool options_ended = false;
  for (std::size_t next = 0; next < args.size(); ++next) {
    const std::string_view arg = args[next];
    std::string error;
    // Only the first "--" ends the options; any later "--" reaches on_word as a word.
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && arg == "/?") {
      // "/?" is turned away before is_option sees it, so it always gives the usual usage error and
      // is never taken as a word.
      error = "unknown option '/?'";
    } else if (options_ended || !is_option(arg)) {
      on_word(arg);
    } else {
      // Reads arg[1] unchecked, so is_option must accept only arguments of two or more characters,
      // as starts_like_an_option does.
      error = arg[1] == '-' ? reader.long_option(next) : reader.short_options(next);
    }
    if (!error.empty()) {
      return error;
    }
  }
  return {};
}

} // namespace wol
