#pragma once
// Input streams over files, in binary mode or in text mode (CR LF read as
// LF, as text mode does on Windows).
#include <istream>
#include <memory>
#include <string>

// Opens path for reading. A file that cannot be opened, a directory and any
// entry that is not a regular file give a stream in the failed state, so a
// reader reads nothing (and can tell).
std::unique_ptr<std::istream> OpenFileStream(const std::string& path, bool textMode);
