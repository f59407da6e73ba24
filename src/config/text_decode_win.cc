// Windows reads corvane.ini as UTF-8 when it was saved so (as Notepad does by default),
// otherwise in the ANSI code page, strictly: a byte the code page cannot map stops
// start-up instead of turning into a replacement character.
#include "config/text_decode_win.h"

#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/failure.h"
#include "base/wide_text_win.h"
#include "config/text_decode.h"

namespace corvane {
namespace {

// Offset of the first character of `bytes` that `code_page` cannot decode on its own.
// Walks character by character: one byte, or two after a lead byte of a double-byte
// code page (the only multi-byte kind an ANSI code page is, besides UTF-8).
std::size_t first_undecodable(std::string_view bytes, unsigned code_page, const CPINFO& info) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<BYTE>(bytes[i]);
    const std::size_t length =
        info.MaxCharSize == 2 && IsDBCSLeadByteEx(code_page, byte) != 0 ? 2 : 1;
    if (bytes.size() - i < length) return i;
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data() + i,
                            static_cast<int>(length), nullptr, 0) == 0) {
      return i;
    }
    i += length;
  }
  // The whole text failed although each character decodes: blame its start.
  return 0;
}

}  // namespace

std::string decode_code_page_text(std::string_view bytes, unsigned code_page) {
  CPINFO info{};
  if (GetCPInfo(code_page, &info) == 0) {
    throw Failure(FailureKind::kUnknownCodePage, {static_cast<std::int64_t>(code_page)});
  }
  // Windows may run with UTF-8 as its ANSI code page; read that exactly as Linux does.
  if (code_page == CP_UTF8) return decode_utf8_text(bytes);
  if (bytes.empty()) return {};
  // The conversion calls count in int; a configuration file is nowhere near that.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw Failure(FailureKind::kFileTooLarge, {static_cast<std::int64_t>(bytes.size())});
  }
  const int size = static_cast<int>(bytes.size());
  const int wide_length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (wide_length == 0) throw undecodable_text(bytes, first_undecodable(bytes, code_page, info));
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                      wide_length);
  return utf8_from_wide(wide);
}

std::string decode_system_text(std::string_view bytes) {
  return decode_detected_text(
      bytes, [](std::string_view text) { return decode_code_page_text(text, GetACP()); });
}

}  // namespace corvane
