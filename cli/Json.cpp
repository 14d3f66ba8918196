/*
 * Writes JSON straight into one string as calls arrive, with no tree kept. Each value method first
 * writes a comma if needed, then its key if one is given, then the value. first_ holds one flag
 * per open container, so a comma goes before every element but the first, and after_key_ makes the
 * value that follows Key() skip the comma. Callers must pair every Begin with its End.
 */
#include "cli/Json.h"

#include <charconv>
#include <cmath>

#include <cstdio>

#include "platform/Text.h"

std::string JsonWriter::Quote(std::string_view value)
{
    // The text is made displayable first, then escaped.
    const std::string clean = Text::ToDisplay(value);
    std::string q = "\"";
    for (unsigned char c : clean) {
        switch (c) {
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        case '\n': q += "\\n"; break;
        case '\r': q += "\\r"; break;
        case '\t': q += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                q += buf;
            } else {
                q += char(c);
            }
        }
    }
    return q + "\"";
}

void JsonWriter::Separator()
{
    // The comma for this value was already written with its key by Key().
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        // The first element only clears the flag; every later one is preceded by ",".
        if (!first_.back()) out_ += ",";
        first_.back() = false;
    }
}

void JsonWriter::KeyPrefix(std::string_view key)
{
    Separator();
    // An empty key writes no key, which is how array elements and the top-level object are
    // written.
    if (!key.empty()) out_ += Quote(key) + ":";
}

void JsonWriter::BeginObject()
{
    Separator();
    out_ += "{";
    first_.push_back(true);
}

void JsonWriter::EndObject()
{
    out_ += "}";
    first_.pop_back();
}

void JsonWriter::BeginArray(std::string_view key)
{
    KeyPrefix(key);
    out_ += "[";
    first_.push_back(true);
}

void JsonWriter::EndArray()
{
    out_ += "]";
    first_.pop_back();
}

void JsonWriter::Key(std::string_view key)
{
    KeyPrefix(key);
    after_key_ = true;
}

void JsonWriter::String(std::string_view key, std::string_view value)
{
    KeyPrefix(key);
    out_ += Quote(value);
}

void JsonWriter::Number(std::string_view key, long long value)
{
    KeyPrefix(key);
    out_ += std::to_string(value);
}

void JsonWriter::Decimal(std::string_view key, double value, int decimals)
{
    KeyPrefix(key);
    char buf[64];
    // Non-finite values never reach to_chars; a failure such as a full buffer also ends up as
    // null. Example: 3.14159 with 2 decimals gives "3.14".
    const auto [end, ec] = std::isfinite(value)
                               ? std::to_chars(buf, buf + sizeof buf, value,
                                               std::chars_format::fixed, decimals)
                               : std::to_chars_result{buf, std::errc::value_too_large};
    out_ += ec == std::errc() ? std::string(buf, end) : std::string("null");
}

void JsonWriter::Bool(std::string_view key, bool value)
{
    KeyPrefix(key);
    out_ += value ? "true" : "false";
}

void JsonWriter::Null(std::string_view key)
{
    KeyPrefix(key);
    out_ += "null";
}
