// A fresh directory under the system's temporary folder, removed with its owner.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Owns one directory created by mkdtemp, which gives it a name no other process holds at that
// moment.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dvkplx.XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the pattern in place, so on success the pattern becomes
        // the path; on failure the path is left empty.
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        // Errors are collected in ec, so a destructor never throws while removing.
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return m_path; }
    std::string File(const std::string &name) const { return m_path + "/" + name; }

    static void Write(const std::string &file, const std::string &bytes)
    {
        // Replaces any earlier content of the file.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string &file)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};
