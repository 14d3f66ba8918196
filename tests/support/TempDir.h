#pragma once
// A fresh directory per test (a program directory, a place for links and tables), removed
// with everything in it afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/telv-test-XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
        // An unprivileged child (a simulator, the tool) may look in.
        if (!path_.empty()) chmod(path_.c_str(), 0755);
        EXPECT_FALSE(path_.empty()) << "no temporary directory";
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

    // Writes a file of the directory, plainly (not through the code under test); its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        EXPECT_TRUE(out) << "cannot write " << File(name);
        return File(name);
    }
    // A file's bytes; `missing` when there is no such file.
    std::string Read(const std::string& name, const std::string& missing = "") const
    {
        std::ifstream in(File(name), std::ios::binary);
        if (!in) return missing;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};
