// A small JSON reader for the reader's tests: enough to prove that an
// output parses.
#pragma once

#include <stddef.h>

#include <string_view>

// Checks JSON text by recursive descent, keeping no values. value() picks a branch by the next
// character and calls itself for nested members, string() handles keys and texts, and all share
// the position i and the flag fail. Neither is reset, so each text needs a fresh object and one
// call of parses().
struct Json {
    std::string_view s;
    size_t i = 0;
    bool fail = false;
    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    }
    bool eat(char c) {
        ws();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    void value() {
        ws();
        if (i >= s.size()) {
            fail = true;
            return;
        }
        char c = s[i];
        if (c == '{') {
            ++i;
            if (eat('}')) return;
            do {
                string();
                if (!eat(':')) fail = true;
                value();
            } while (!fail && eat(','));
            if (!eat('}')) fail = true;
        } else if (c == '[') {
            ++i;
            if (eat(']')) return;
            do value();
            while (!fail && eat(','));
            if (!eat(']')) fail = true;
        } else if (c == '"') {
            string();
        } else if (s.substr(i, 4) == "null" || s.substr(i, 4) == "true") {
            i += 4;
        } else if (s.substr(i, 5) == "false") {
            i += 5;
        } else {
            size_t start = i;
            while (i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '-')) ++i;
            // Nothing consumed means no value starts here: in "[1,]" the comma asks for another
            // value, the scan stops at once on ']' and the text fails.
            if (i == start) fail = true;
        }
    }
    void string() {
        ws();
        if (i >= s.size() || s[i] != '"') {
            fail = true;
            return;
        }
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (static_cast<unsigned char>(s[i]) < 0x20) fail = true;
            // Skips the escaped character, so the \" in "a\"b" does not end the string.
            if (s[i] == '\\') ++i;
        }
        if (i >= s.size()) fail = true;
        ++i;
    }
    bool parses() {
        value();
        ws();
        // Text left after the first value, as in "{} x", also fails.
        return !fail && i == s.size();
    }
};
