/*
 * Converts the framework's UTF-8 strings to UTF-16 for the platform's wide interfaces; compiled
 * only on Windows.
 */
#pragma once

#if defined(_WIN32)

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace qln {

// The framework's strings are UTF-8; the platform's wide interfaces take UTF-16.
class CWin32Text {
 public:
  static std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    // The first call, with no output buffer, measures the UTF-16 length; the second fills a string
    // of exactly that size.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
  }
};

}  // namespace qln

#endif
