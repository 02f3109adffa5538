// Profile (INI) files with the semantics that the connection settings file
// has always had: sections and key names without regard to letter case, the
// first section and key of a name win, blanks around names and values are
// ignored, a value enclosed in matching quotes is read without them, and a
// write changes one line in place, keeping every other byte of the file.
// Values are bytes in the file's own code page; nothing is converted here.
#pragma once

#include <string>

// The longest value a read returns: the value is read into a buffer of this
// many bytes, one of which is the terminating NUL.
constexpr size_t kProfileValueBufferSize = 2048;

// The value of `key` in `section`, cut to kProfileValueBufferSize - 1 bytes;
// `defaultValue` (without trailing blanks) when the file, the section or the
// key is missing or the key has no '='.
std::string GetPrivateProfileString(const std::string &section, const std::string &key,
                                    const std::string &defaultValue, const std::string &fileName);

// Writes `key`=`value` into `section`: replaces the key's line, or adds the key
// at the end of the section, or adds the section at the end of the file, or
// creates the file. A line break inside `value` is written as a blank, so the
// value stays on its own line. Returns false when the file cannot be written.
bool WritePrivateProfileString(const std::string &section, const std::string &key,
                               const std::string &value, const std::string &fileName);
