// Text for fadewell-compare's window: file names made fit for a title in
// UTF-8, and UTF-8 turned into the Latin-1 that WM_NAME and GLUT's bitmap
// fonts take.

#ifndef FADEWELL_COMPARE_TEXT_H
#define FADEWELL_COMPARE_TEXT_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace compare {

// The UTF-8 character at text[at]: its code point in `code` and its length
// in bytes; 0 where the bytes there are no valid UTF-8 (a stray
// continuation byte, an overlong form, a surrogate, a code beyond U+10FFFF,
// a character cut short).
inline size_t utf8At(const std::string& text, size_t at, char32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t least = 0;  // the smallest code of that length: below it is overlong
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

inline void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// `name` (any bytes) as valid UTF-8 for a title: every byte that is no
// part of valid UTF-8 becomes U+FFFD, and control characters are escaped
// as in the programs' messages: \n, \t, other C0 controls, DEL and the C1
// controls as \xHH of their code. Nothing else is escaped: a title is read,
// never parsed.
inline std::string titleText(const std::string& name) {
  std::string out;
  for (size_t at = 0; at < name.size();) {
    char32_t code = 0;
    const size_t length = utf8At(name, at, code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    at += length;
    if (code == '\n') {
      out += "\\n";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(code));
      out += hex;
    } else {
      appendUtf8(out, code);
    }
  }
  return out;
}

// UTF-8 `text` in Latin-1: each character Latin-1 has as its byte; dashes
// (U+2010 … U+2015, U+2212) as '-', curly quotes as straight ones and the
// ellipsis as "...", which read the same; every other character, and every
// byte that is no valid UTF-8, as '?'.
inline std::string latin1(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const size_t length = utf8At(text, at, code);
    at += length == 0 ? 1 : length;
    if (length == 0) {
      out += '?';
    } else if (code < 0x100) {
      out += static_cast<char>(code);
    } else if ((code >= 0x2010 && code <= 0x2015) || code == 0x2212) {
      out += '-';
    } else if (code == 0x2018 || code == 0x2019) {
      out += '\'';
    } else if (code == 0x201C || code == 0x201D) {
      out += '"';
    } else if (code == 0x2026) {
      out += "...";
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace compare

#endif  // FADEWELL_COMPARE_TEXT_H
