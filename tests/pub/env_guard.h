/* Test helpers shared by the utility tests. */
#ifndef XQ_TESTS_PUB_ENV_GUARD_H
#define XQ_TESTS_PUB_ENV_GUARD_H

#include <cstdlib>
#include <string>

/* Sets (or, for null, removes) an environment variable for one scope and restores
 * the old value afterwards. */
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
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

#endif
