#pragma once

#include "frame/codepage.h"

#include <QString>
#include <string>
#include <string_view>

namespace telvaro {

// The one crossing between widget texts (UTF-16) and the system's texts (code page 936).
inline std::string toSystemText(const QString &text) {
  return Utf16ToCp936(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                          static_cast<size_t>(text.size())));
}

inline QString fromSystemText(std::string_view text) {
  const std::u16string utf16 = Cp936ToUtf16(text);
  return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

} // namespace telvaro
