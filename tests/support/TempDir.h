#pragma once
// A fresh directory per test (a program directory, a place for links and tables), removed
// with everything in it afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TempDir {
public:
    TempDir()
    {
        namespace fs = std::filesystem;
        // /tmp where it is a path of this system, so an unprivileged child finds it; the
        // system's temporary folder on Windows.
        const fs::path slashTmp = "/tmp";
        std::error_code ec;
        const fs::path base = slashTmp.is_absolute() && fs::is_directory(slashTmp, ec)
                                  ? slashTmp
                                  : fs::temp_directory_path(ec);
        std::random_device seed;
        std::mt19937_64 random(seed());
        const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::string name = "telv-test-";
            for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
            if (fs::create_directory(base / name, ec)) path_ = (base / name).string();
        }
        // An unprivileged child (a simulator, the tool) may look in.
        if (!path_.empty())
            fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec, ec);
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
