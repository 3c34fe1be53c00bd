/*
 * Turns bytes from the network or files into text safe to show or log. shown escapes control
 * bytes, ill-formed UTF-8 and characters that hide or reorder text; quoted wraps that in single
 * quotes, and json_string builds a JSON string literal. utf8_sequence checks each multibyte
 * sequence by RFC 3629 before code_point decodes it. The rest parse decimals, hex digits and
 * whitespace-separated fields and write bytes as lowercase hex.
 */
#include "text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace wol {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at the start of `text`
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8_sequence(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // E0 needs A0..BF and F0 needs 90..BF to refuse overlong forms; ED stops at 9F to refuse
  // surrogates; F4 stops at 8F to refuse anything past U+10FFFF.
  unsigned char low = 0x80; // the second byte's range, which the lead narrows
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  // The length check keeps byte() from reading past the end of a cut-off sequence.
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// The code point of a well-formed UTF-8 sequence of two to four bytes.
std::uint32_t code_point(std::string_view sequence) {
  const auto byte = [&sequence](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  // The mask keeps the lead's payload bits: for three bytes 0xFF >> 4 is 0x0F, so E2 82 AC gives
  // 0x2, then 0x82, then 0x20AC.
  std::uint32_t point = byte(0) & (0xFFU >> (sequence.size() + 1));
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    point = (point << 6U) | (byte(i) & 0x3FU);
  }
  return point;
}

// Characters that hide text or change its order on a terminal or in a log
// viewer, or pass for a plain space: bidirectional controls, invisible
// ones, and spaces other than U+0020.
bool hides_or_reorders(std::uint32_t point) {
  return point == 0x00A0 || point == 0x00AD || point == 0x061C || point == 0x1680 ||
         (point >= 0x2000 && point <= 0x200F) || (point >= 0x2028 && point <= 0x202F) ||
         (point >= 0x205F && point <= 0x2064) || (point >= 0x2066 && point <= 0x2069) ||
         point == 0x3000 || point == 0xFEFF;
}

void append_escaped(std::string &out, std::string_view bytes) {
  for (const char c : bytes) {
    out += "\\x";
    append_hex(out, static_cast<unsigned char>(c));
  }
}

} // namespace

// Only digits pass, so no sign or space; a number too large for long long becomes its maximum
// rather than failing.
std::optional<long long> decimal(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    return std::numeric_limits<long long>::max();
  }
  return end == text.data() + text.size() ? std::optional<long long>(value) : std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

void append_hex(std::string &out, unsigned char byte) {
  out += kHexDigits[byte >> 4U];
  out += kHexDigits[byte & 0xFU];
}

std::string hex_text(const unsigned char *bytes, std::size_t size) {
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    append_hex(out, bytes[i]);
  }
  return out;
}

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    const std::size_t length = byte < 0x80 ? 1 : utf8_sequence(text);
    // Bytes below 0x20, DEL and any byte that starts no well-formed sequence are shown one at a
    // time as \xNN.
    if (byte < 0x20 || byte == 0x7F || length == 0) {
      append_escaped(out, text.substr(0, 1));
      text.remove_prefix(1);
      continue;
    }
    const std::uint32_t point = length == 1 ? byte : code_point(text.substr(0, length));
    if (point >= 0x80 && point <= 0x9F) { // C1 controls
      append_escaped(out, text.substr(0, length));
    } else if (hides_or_reorders(point)) {
      out += "\\u";
      // Four hex digits suffice, every character hides_or_reorders accepts being at most U+FEFF.
      for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHexDigits[(point >> static_cast<unsigned>(shift)) & 0xFU];
      }
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string quoted(std::string_view text) { return "'" + shown(text) + "'"; }

std::string json_string(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const char c = text[0];
    const auto byte = static_cast<unsigned char>(c);
    std::size_t length = 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\u00";
      append_hex(out, byte);
    } else if (byte < 0x80) {
      out += c;
    } else if ((length = utf8_sequence(text)) != 0) {
      out.append(text.substr(0, length));
    } else {
      // JSON is UTF-8: a byte that is not part of it is shown as the text
      // shows it, \xNN, escaped.
      length = 1;
      // In the JSON text this is \\x, which a JSON reader turns into a backslash and x, the same
      // \xNN that shown writes.
      out += "\\\\x";
      append_hex(out, byte);
    }
    text.remove_prefix(length);
  }
  return out + '"';
}

// Drops everything from the first # on, then splits on spaces and tabs; a run of them separates
// two fields, and a blank or comment-only line gives none.
std::vector<std::string> split_fields(std::string_view text) {
  text = text.substr(0, text.find('#'));
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) {
      return fields;
    }
    const std::size_t end = text.find_first_of(" \t", at);
    // When end is npos, end - at is huge and substr takes the rest of the text.
    fields.emplace_back(text.substr(at, end - at));
    if (end == std::string_view::npos) {
      return fields;
    }
    at = end;
  }
}

} // namespace wol
