#pragma once
#include <string>
#include <string_view>
#include <vector>

// A small JSON writer for the command-line tool's one document per run.
class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray(std::string_view key = {});
    void EndArray();
    void Key(std::string_view key);
    void String(std::string_view key, std::string_view value);
    void Number(std::string_view key, long long value);
    // value with that many decimals (a '.' whatever the locale); a value that is not finite
    // is written as null.
    void Decimal(std::string_view key, double value, int decimals);
    void Bool(std::string_view key, bool value);
    void Null(std::string_view key);
    // The object/array opened in an array has no key.
    void BeginObjectInArray() { BeginObject(); }
    const std::string& Text() const { return out_; }

    // value as a JSON string literal; invalid UTF-8 becomes U+FFFD.
    static std::string Quote(std::string_view value);

private:
    void Separator();
    void KeyPrefix(std::string_view key);

    std::string out_;
    std::vector<bool> first_; // per open container: nothing written in it yet
    bool after_key_ = false;
};
