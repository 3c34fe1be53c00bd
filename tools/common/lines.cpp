/*
 * Turns a file's bytes into numbered lines. read_lines pulls chunks through read_some and feeds
 * them to a LineReader. The reader keeps the first bytes in start_ until detect can pick the
 * encoding, joins UTF-16 bytes and surrogate pairs into code points, writes them as UTF-8, and
 * hands every byte to byte(), which cuts lines at '\n'. Finished lines and per-line refusals
 * collect in the caller's vector, which read_lines empties into the callback after each chunk;
 * finish comes once, after the last feed, to end a half-read code unit and an unended last line.
 */
#include "lines.h"

#include "program.h"
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace wol {
namespace {

// U+FFFD takes the place of a lone surrogate, or of a code unit that the file stops in the middle
// of.
constexpr unsigned kReplacement = 0xFFFD;
// Size of one read when not reading by line: 64 KiB.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Reads the next bytes of `file` into `chunk`; 0 at its end. `by_line`:
// no further than the next line end.
std::size_t read_some(std::FILE *file, bool by_line, std::string &chunk) {
  if (!by_line) {
    return std::fread(chunk.data(), 1, chunk.size(), file);
  }
  std::size_t got = 0;
  int c = 0;
  // One getc at a time, so a line that has ended is returned without waiting for more input; a 64
  // KiB stretch with no '\n' comes back in parts.
  while (got < chunk.size() && (c = std::getc(file)) != EOF) {
    chunk[got++] = static_cast<char>(c);
    if (c == '\n') {
      break;
    }
  }
  return got;
}

} // namespace

void LineReader::feed(std::string_view bytes, std::vector<Line> &lines) {
  // Until the encoding is known, bytes pile up in start_, and detect judges them once there are
  // three.
  if (encoding_ == Encoding::unknown) {
    start_.append(bytes);
    detect(lines, false);
    return;
  }
  decode(bytes, lines);
}

void LineReader::finish(std::vector<Line> &lines) {
  if (encoding_ == Encoding::unknown) {
    detect(lines, true);
  }
  if (encoding_ == Encoding::refused) {
    return;
  }
  if (odd_byte_ >= 0 || high_surrogate_ != 0) { // UTF-16 that stops half-way
    odd_byte_ = -1;
    high_surrogate_ = 0;
    code_point(kReplacement, lines);
  }
  // begun_ is set by any byte after the last '\n'. So a last line without a line end still comes
  // out, and a file ending in '\n' gets no extra empty line.
  if (begun_) {
    byte('\n', lines);
  }
}

// The encoding, from the first bytes: a byte order mark, or a NUL byte
// beside an ASCII one, as UTF-16 without a mark has them.
void LineReader::detect(std::vector<Line> &lines, bool at_end) {
  const std::string_view s = start_;
  // Three bytes are needed to see a UTF-8 mark. At the end, fewer are judged as they stand: a
  // one-byte file "x" is read as UTF-8.
  if (s.size() < 3 && !at_end) {
    return;
  }
  std::size_t skip = 0;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding_ = Encoding::utf8;
    skip = 3;
  } else if (s.substr(0, 2) == "\xFF\xFE") {
    encoding_ = Encoding::utf16le;
    skip = 2;
  } else if (s.substr(0, 2) == "\xFE\xFF") {
    encoding_ = Encoding::utf16be;
    skip = 2;
  } else if (s.size() >= 2 && (s[0] == '\0') != (s[1] == '\0')) {
    encoding_ = Encoding::refused;
    error_ = "UTF-16 without a byte order mark; save it as UTF-8, or as UTF-16 with one";
    // From here on, feed and finish produce no lines, since decode and finish ignore a refused
    // encoding.
    return;
  } else {
    encoding_ = Encoding::utf8;
  }
  // A copy, because `s` views start_, which is cleared before decoding.
  const std::string rest = start_.substr(skip);
  start_.clear();
  decode(rest, lines);
}

void LineReader::decode(std::string_view bytes, std::vector<Line> &lines) {
  switch (encoding_) {
  case Encoding::utf8:
    for (const char c : bytes) {
      byte(c, lines);
    }
    break;
  case Encoding::utf16le:
  case Encoding::utf16be:
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      // odd_byte_ is -1 when no byte is waiting, so a code unit split across two chunks is still
      // joined.
      if (odd_byte_ < 0) {
        odd_byte_ = b;
        continue;
      }
      const auto first = static_cast<unsigned>(odd_byte_);
      odd_byte_ = -1;
      // For example, LE bytes 0x41 0x00 give (0x00 << 8) | 0x41 = 0x0041, and BE bytes 0x00 0x41
      // give the same.
      code_unit(encoding_ == Encoding::utf16le ? (b << 8U) | first : (first << 8U) | b, lines);
    }
    break;
  case Encoding::unknown:
  case Encoding::refused:
    break;
  }
}

void LineReader::code_unit(unsigned unit, std::vector<Line> &lines) {
  const bool high = unit >= 0xD800 && unit <= 0xDBFF;
  const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
  if (high_surrogate_ != 0) {
    const unsigned pending = high_surrogate_;
    high_surrogate_ = 0;
    if (low) {
      // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code_point(0x10000 + ((pending - 0xD800) << 10U) + (unit - 0xDC00), lines);
      return;
    }
    // The current unit is then judged on its own below.
    code_point(kReplacement, lines); // a high surrogate alone
  }
  if (high) {
    high_surrogate_ = unit;
  } else {
    code_point(low ? kReplacement : unit, lines);
  }
}

// Appends `point` in UTF-8.
void LineReader::code_point(unsigned point, std::vector<Line> &lines) {
  const auto put = [&](unsigned value) { byte(static_cast<char>(value), lines); };
  // For example, U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  if (point < 0x80) {
    put(point);
  } else if (point < 0x800) {
    put(0xC0 | (point >> 6U));
    put(0x80 | (point & 0x3FU));
  } else if (point < 0x10000) {
    put(0xE0 | (point >> 12U));
    put(0x80 | ((point >> 6U) & 0x3FU));
    put(0x80 | (point & 0x3FU));
  } else {
    // The largest point a surrogate pair can give is 0x10FFFF, so four bytes always suffice.
    put(0xF0 | (point >> 18U));
    put(0x80 | ((point >> 12U) & 0x3FU));
    put(0x80 | ((point >> 6U) & 0x3FU));
    put(0x80 | (point & 0x3FU));
  }
}

void LineReader::byte(char c, std::vector<Line> &lines) {
  if (c == '\n') {
    if (!refused_) {
      if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
      }
      // number_ counts refused lines too, so line numbers stay in step with the file.
      lines.push_back({number_ + 1, line_, {}});
    }
    ++number_;
    line_.clear();
    refused_ = false;
    begun_ = false;
    return;
  }
  begun_ = true;
  if (refused_) {
    return;
  }
  if (c == '\0') {
    refuse_line("NUL byte in line", lines);
    return;
  }
  // With kMaxLine at 1023, a 1024th byte is refused unless it is '\r', and a 1025th always is.
  line_ += c;
  // One byte past the limit may be the '\r' of a "\r\n".
  if (line_.size() > kMaxLine + 1 || (line_.size() == kMaxLine + 1 && c != '\r')) {
    refuse_line("line longer than " + std::to_string(kMaxLine) + " bytes", lines);
  }
}

// A refused line is reported at once with empty text; refused_ then drops its bytes until '\n'.
void LineReader::refuse_line(std::string why, std::vector<Line> &lines) {
  lines.push_back({number_ + 1, {}, std::move(why)});
  line_.clear();
  refused_ = true;
}

std::string read_lines(std::FILE *file, bool by_line,
                       const std::function<bool(const Line &)> &on_line) {
  LineReader reader;
  std::vector<Line> lines;
  std::string chunk(kChunk, '\0');
  bool at_end = false;
  int read_error = 0;
  while (!at_end) {
    const std::size_t got = read_some(file, by_line, chunk);
    // errno is taken right after the read, before another call can change it.
    read_error = std::ferror(file) != 0 ? errno : 0;
    at_end = got == 0 || std::feof(file) != 0 || std::ferror(file) != 0;
    reader.feed(std::string_view(chunk.data(), got), lines);
    if (at_end) {
      // finish runs before the callbacks, so the last line is handed over in this same pass.
      reader.finish(lines);
    }
    for (const Line &line : lines) {
      if (!on_line(line)) {
        // A callback that returns false stops the reading, and that is no error: "" is returned.
        return {};
      }
    }
    lines.clear();
  }
  if (std::ferror(file) != 0) {
    return std::string("cannot read: ") + std::strerror(read_error);
  }
  // Not empty only when the encoding was refused.
  return reader.error();
}

std::string read_problem(unsigned long line, const std::string &error) {
  return line != 0 ? "line " + std::to_string(line) + ": " + error : error;
}

std::string read_file_lines(const std::string &file,
                            const std::function<std::string(const Line &)> &on_line) {
  std::string error;
  const std::unique_ptr<std::FILE, int (*)(std::FILE *)> opened(open_regular_file(file, error),
                                                                &std::fclose);
  if (!opened) {
    return shown(file) + ": cannot be read: " + error;
  }
  std::string problem;
  unsigned long at = 0;
  // `at` keeps the number of the last line given, so a problem comes with its line.
  const std::string failed = read_lines(opened.get(), false, [&](const Line &line) {
    problem = on_line(line);
    at = line.number;
    return problem.empty();
  });
  if (!failed.empty()) {
    return shown(file) + ": " + failed;
  }
  return problem.empty() ? std::string() : shown(file) + ":" + std::to_string(at) + ": " + problem;
}

} // namespace wol
