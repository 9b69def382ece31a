// Helpers of the crypto service tests: temporary directories, environment guards,
// the event log read back, and the test plug-ins loaded from a directory.
#ifndef XQ_TESTS_CRYPTO_SVC_TEST_UTIL_H
#define XQ_TESTS_CRYPTO_SVC_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "cyt_test_util.h"
#include "xq/cyt.h"
#include "xq/elog.h"

namespace svc_test {

namespace fs = std::filesystem;

// Owns one fresh directory under /tmp and deletes it with all its contents on destruction. Copying
// is deleted because two owners would both remove the same tree.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/xq_cytsvc_XXXXXX";
        // mkdtemp replaces the X characters in place, so tmpl must be a writable array. If the
        // call fails, path_ stays empty.
        if (mkdtemp(tmpl) != nullptr) {
            path_ = tmpl;
        }
    }
    ~TempDir()
    {
        // The error_code overload reports failure through ec instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets one environment variable, or unsets it for a null value, and puts the former state back at
// scope end. Guards on the same name may nest, since they unwind in reverse order.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        // Keeps a variable that was set to an empty text apart from one that was not set; the
        // destructor needs the difference to choose between setenv and unsetenv.
        had_ = old != nullptr;
        if (had_) {
            // Copied before the variable changes, because the pointer from getenv need not survive
            // a later setenv or unsetenv.
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvGuard()
    {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// Event-log lines written while it lives, read back as one text.
class LogCapture {
public:
    LogCapture()
    {
        elog_dll_set_elog_flag(1);
        elog_dll_var_init(1, 0, "cytsvc", "cytsvc", 0, 0);
        elog_dll_set_log_dir(dir_.path().c_str());
    }
    // The body runs before dir_ is destroyed, so the log is turned away from the directory before
    // that is removed.
    ~LogCapture() { elog_dll_set_log_dir(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const
    {
        std::string all;
        // The iterator gives no fixed order, so the texts of several files may be joined in any
        // sequence.
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            std::ifstream f(e.path());
            std::stringstream ss;
            ss << f.rdbuf();
            all += ss.str();
        }
        return all;
    }
    bool has(const std::string& s) const { return text().find(s) != std::string::npos; }
    size_t count(const std::string& s) const
    {
        std::string t = text();
        size_t n = 0;
        // Stepping on by one character also counts overlapping matches: "aa" is found twice in
        // "aaa".
        for (size_t at = t.find(s); at != std::string::npos; at = t.find(s, at + 1)) {
            n++;
        }
        return n;
    }

private:
    TempDir dir_;
};

// Test plug-in variants (see test_plugin.cpp); their built paths.
inline const char*
plugin_path(int variant)
{
    switch (variant) {
    case 1:
        return TEST_PLUGIN_1;
    case 2:
        return TEST_PLUGIN_2;
    case 3:
        return TEST_PLUGIN_3;
    case 4:
        return TEST_PLUGIN_4;
    case 5:
        return TEST_PLUGIN_5;
    case 6:
        return TEST_PLUGIN_6;
    default:
        return "";
    }
}

inline std::string
plugin_file(int variant)
{
    return "plug" + std::to_string(variant) + ".so";
}

// Copies the variants into dir as "plug<n>.so".
inline void
stage_plugins(const fs::path& dir, std::initializer_list<int> variants)
{
    fs::create_directories(dir);
    for (int v : variants) {
        fs::copy_file(plugin_path(v), dir / plugin_file(v), fs::copy_options::overwrite_existing);
    }
}

// The registry filled by loading the variants in the order given, emptied again
// at the end. libcrypto is loaded for the tests that need it.
class Plugins {
public:
    explicit Plugins(std::initializer_list<int> variants)
    {
        cyt_test::ensure_loaded();
        // The files must be in dir_ before the loop below loads them by name.
        stage_plugins(dir_.path(), variants);
        for (int v : variants) {
            cyt_load_one_external_lib(dir_.path().c_str(), plugin_file(v).c_str());
        }
        cyt_ext_ciphers* reg = cyp_get_external_ciphers();
        // The registry is marked loaded only if at least one library was taken, so a set of
        // refused variants leaves the mark alone.
        if (reg->n_cryptos > 0) {
            reg->loaded = 1;
        }
    }
    // Empties the registry while the staged files still exist; dir_ goes afterwards.
    ~Plugins() { cyt_free_external_libs(); }
    Plugins(const Plugins&) = delete;
    Plugins& operator=(const Plugins&) = delete;

    const fs::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
};

inline bool
is_accepted(cyt_cipher_id id)
{
    for (const cyt_list_node* n = cyp_get_external_ciphers()->ciphers.first; n != nullptr;
         n = n->next) {
        // List items are untyped pointers; every entry of this list is read as a cyt_cipher.
        if (static_cast<const cyt_cipher*>(n->item)->id == id) {
            return true;
        }
    }
    return false;
}

inline bool
is_rejected_name(const char* name)
{
    for (const cyt_list_node* n = cyp_get_external_ciphers()->rejected.first; n != nullptr;
         n = n->next) {
        // Wrapped in a string so that the characters are compared, not the addresses.
        if (std::string(static_cast<const cyt_cipher*>(n->item)->name) == name) {
            return true;
        }
    }
    return false;
}

}  // namespace svc_test

#endif
