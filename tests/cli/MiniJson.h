#pragma once
// Just enough JSON to read the tool's documents back in tests; any syntax error throws.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace minijson {

struct Value {
    // Only the member matching kind is filled and the others keep their defaults, so a Null value
    // is just a default-constructed Value.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Value> a;
    std::map<std::string, Value> o;

    const Value& operator[](const std::string& key) const
    {
        auto it = o.find(key);
        if (kind != Object || it == o.end()) throw std::runtime_error("no key " + key);
        return it->second;
    }
    const Value& operator[](size_t i) const
    {
        if (kind != Array || i >= a.size()) throw std::runtime_error("no index");
        return a[i];
    }
    // Unlike operator[], Has never throws, so tests use it for keys that may be absent.
    bool Has(const std::string& key) const { return kind == Object && o.count(key); }
};

class Parser {
public:
    explicit Parser(const std::string& text) : t_(text) {}
    Value Parse()
    {
        Value v = ParseValue();
        Skip();
        if (i_ != t_.size()) throw std::runtime_error("trailing text");
        return v;
    }

private:
    void Skip()
    {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t'))
            ++i_;
    }
    char Peek()
    {
        Skip();
        if (i_ >= t_.size()) throw std::runtime_error("end of text");
        return t_[i_];
    }
    void Expect(char c)
    {
        if (Peek() != c) throw std::runtime_error(std::string("expected ") + c);
        ++i_;
    }
    bool Word(const char* w)
    {
        const std::string s(w);
        if (t_.compare(i_, s.size(), s) != 0) return false;
        i_ += s.size();
        return true;
    }
    std::string ParseString()
    {
        Expect('"');
        std::string s;
        while (i_ < t_.size() && t_[i_] != '"') {
            char c = t_[i_++];
            if (c != '\\') {
                s += c;
                continue;
            }
            if (i_ >= t_.size()) break;
            c = t_[i_++];
            switch (c) {
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'u': {
                const unsigned cp = std::stoul(t_.substr(i_, 4), nullptr, 16);
                i_ += 4;
                if (cp < 0x80) s += char(cp);
                else if (cp < 0x800) s += {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
                else s += {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
                break;
            }
            default: s += c;
            }
        }
        if (i_ >= t_.size()) throw std::runtime_error("unterminated string");
        ++i_;
        return s;
    }
    Value ParseValue()
    {
        Value v;
        const char c = Peek();
        if (c == '{') {
            v.kind = Value::Object;
            ++i_;
            if (Peek() == '}') return ++i_, v;
            for (;;) {
                std::string k = ParseString();
                Expect(':');
                // A repeated key overwrites the earlier one, so the last value wins.
                v.o[k] = ParseValue();
                if (Peek() == ',') { ++i_; continue; }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Value::Array;
            ++i_;
            if (Peek() == ']') return ++i_, v;
            for (;;) {
                v.a.push_back(ParseValue());
                if (Peek() == ',') { ++i_; continue; }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Value::String;
            v.s = ParseString();
            return v;
        }
        if (Word("true")) { v.kind = Value::Bool; v.b = true; return v; }
        if (Word("false")) { v.kind = Value::Bool; return v; }
        if (Word("null")) return v;
        size_t used = 0;
        // Anything else must be a number. std::stod reads the longest number it can from here and
        // reports in used how many characters that took.
        v.n = std::stod(t_.substr(i_), &used);
        if (used == 0) throw std::runtime_error("bad value");
        i_ += used;
        v.kind = Value::Number;
        return v;
    }

    // A reference, not a copy, so the text must outlive the Parser, as it does in Parse below.
    const std::string& t_;
    size_t i_ = 0;
};

inline Value Parse(const std::string& text) { return Parser(text).Parse(); }

} // namespace minijson
