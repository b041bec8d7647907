// UTF-8 <-> UTF-16 for the Windows calls; only the *_win.cpp files use it.
#pragma once

#include <string>

namespace platform {

std::wstring toWide(const std::string& text);
std::string fromWide(const std::wstring& text);

}  // namespace platform
