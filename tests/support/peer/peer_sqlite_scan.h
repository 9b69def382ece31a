// A scanner of statement heads for the SQLite mode's rewrites and checks: blanks,
// words without letter case, punctuation, plain or double-quoted names and
// parenthesised lists, each step bounded by the text.
#ifndef XQ_TESTS_SUPPORT_PEER_PEER_SQLITE_SCAN_H
#define XQ_TESTS_SUPPORT_PEER_PEER_SQLITE_SCAN_H

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace xqpeer {

class Scan {
public:
    explicit Scan(const std::string& t) : t_(t) {}
    void skip()
    {
        while (p_ < t_.size() && isspace(static_cast<unsigned char>(t_[p_]))) {
            p_++;
        }
    }
    bool word(const char* w)
    {
        skip();
        const size_t n = strlen(w);
        if (t_.size() - p_ < n || strncasecmp(t_.c_str() + p_, w, n) != 0) {
            return false;
        }
        if (p_ + n < t_.size() &&
            (isalnum(static_cast<unsigned char>(t_[p_ + n])) || t_[p_ + n] == '_')) {
            return false;
        }
        p_ += n;
        return true;
    }
    bool punct(char c)
    {
        skip();
        if (p_ < t_.size() && t_[p_] == c) {
            p_++;
            return true;
        }
        return false;
    }
    // A plain or double-quoted name.
    bool ident(std::string* out)
    {
        skip();
        out->clear();
        if (p_ < t_.size() && t_[p_] == '"') {
            for (p_++; p_ < t_.size(); p_++) {
                if (t_[p_] == '"') {
                    if (p_ + 1 < t_.size() && t_[p_ + 1] == '"') {
                        *out += '"';
                        p_++;
                        continue;
                    }
                    p_++;
                    return !out->empty();
                }
                *out += t_[p_];
            }
            return false;
        }
        while (p_ < t_.size() &&
               (isalnum(static_cast<unsigned char>(t_[p_])) || t_[p_] == '_' || t_[p_] == '$')) {
            *out += t_[p_++];
        }
        return !out->empty();
    }
    bool at_end()
    {
        punct(';');
        skip();
        return p_ == t_.size();
    }
    size_t pos() const { return p_; }
    // A '(' list ')' split at its top-level commas into trimmed items; quoted
    // texts and names are passed over whole.
    bool list(std::vector<std::string>* items)
    {
        if (!punct('(')) {
            return false;
        }
        size_t depth = 1;
        size_t from = p_;
        for (size_t e = p_; e < t_.size(); e++) {
            const char c = t_[e];
            if (c == '\'' || c == '"') {
                const size_t close = t_.find(c, e + 1);
                if (close == std::string::npos) {
                    return false;
                }
                e = close;  // a doubled quote is two quoted runs side by side
            } else if (c == '(') {
                depth++;
            } else if (c == ')' && depth > 1) {
                depth--;
            } else if (c == ',' || c == ')') {
                if (c == ',' && depth > 1) {
                    continue;
                }
                const size_t a = t_.find_first_not_of(" \t\r\n", from);
                const size_t z = t_.find_last_not_of(" \t\r\n", e - 1);
                items->push_back(a == std::string::npos || a >= e || e == 0
                                     ? std::string()
                                     : t_.substr(a, z - a + 1));
                from = e + 1;
                if (c == ')') {
                    p_ = e + 1;
                    return true;
                }
            }
        }
        return false;
    }

private:
    const std::string& t_;
    size_t p_ = 0;
};

}  // namespace xqpeer

#endif
