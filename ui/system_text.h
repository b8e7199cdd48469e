// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/codepage.h"

#include <QFile>
#include <QString>
#include <filesystem>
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

// Paths are no system texts: they cross as the file system's own names, so that a folder whose
// name code page 936 cannot hold is still the folder it names.
inline std::filesystem::path toNativePath(const QString &path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline QString fromNativePath(const std::filesystem::path &path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace telvaro
