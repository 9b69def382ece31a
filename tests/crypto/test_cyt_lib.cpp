// libcrypto loading: the real library, missing files, incomplete libraries.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "cyt_test_util.h"
#include "xq/cyt.h"

using namespace cyt_test;

namespace {

class CytLib : public ::testing::Test {
protected:
    void TearDown() override { load_real(); }
};

TEST_F(CytLib, RealLibraryLoadsOnceInEvpMode)
{
    load_real();
    cyt_lib* lib = cyt_get_ssl_lib();
    ASSERT_NE(lib->handle, nullptr);
    EXPECT_EQ(lib->status, 0);
    EXPECT_NE(lib->DES_ecb_encrypt, nullptr);
    EXPECT_NE(lib->EVP_CIPHER_fetch, nullptr);
    // libcrypto 3 names it EVP_PKEY_get_id; the slot takes that name.
    EXPECT_NE(lib->EVP_PKEY_id, nullptr);

    // A second load keeps everything, the forced mode included.
    void* handle = lib->handle;
    ModeGuard legacy(CYT_ENC_LEGACY);
    EXPECT_EQ(cyt_load_ssl_lib(), 1);
    EXPECT_EQ(lib->handle, handle);
    EXPECT_EQ(cyt_get_enc_type(), CYT_ENC_LEGACY);
}

TEST_F(CytLib, DestroyClearsTableAndStatus)
{
    load_real();
    cyt_ssl_lib_destroy();
    cyt_lib* lib = cyt_get_ssl_lib();
    EXPECT_EQ(lib->handle, nullptr);
    EXPECT_EQ(lib->status, 0);
    EXPECT_EQ(lib->AES_ecb_encrypt, nullptr);
    EXPECT_EQ(lib->EVP_PKEY_id, nullptr);
    // Without libcrypto the table still answers, but nothing runs.
    EXPECT_NE(cyt_find_cipher_by_id(2050), nullptr);
    cyt_key_set ks;
    const uint8_t key[32] = {1};
    EXPECT_EQ(cyt_gen_key_set(nullptr, 2050, key, 32, &ks, CYT_DIR_ENCRYPT, 0), 0);
    EXPECT_EQ(cyt_evp_get_cipher(2050), nullptr);
}

TEST_F(CytLib, NoFileGivesMinus115AndNextLoadStartsAfresh)
{
    cyt_ssl_lib_destroy();
    const char* names[] = {"/nonexistent/dir/libcrypto.so", "libxq-no-such-crypto.so.9"};
    EXPECT_EQ(cyt_load_ssl_lib_from(names, 2, "libcrypto.so"), 0);
    EXPECT_EQ(cyt_get_ssl_lib()->status, CYT_ERR_LOAD_LIB);
    EXPECT_EQ(cyt_get_ssl_lib()->handle, nullptr);

    // A later success no longer reports the old failure.
    EXPECT_EQ(cyt_load_ssl_lib(), 1);
    EXPECT_EQ(cyt_get_ssl_lib()->status, 0);
}

TEST_F(CytLib, BrokenGroupGivesMinus116AndClearsSlots)
{
    // A broken group, and a library without the RSA key accessors the key store needs.
    for (const char* name : {FAKE_CRYPTO_NO_SHA224_FINAL, FAKE_CRYPTO_NO_RSA_ACCESS}) {
        SCOPED_TRACE(name);
        cyt_ssl_lib_destroy();
        const char* names[] = {name};
        EXPECT_EQ(cyt_load_ssl_lib_from(names, 1, "libcrypto.so"), 0);
        cyt_lib* lib = cyt_get_ssl_lib();
        EXPECT_EQ(lib->status, CYT_ERR_INIT_LIB);
        EXPECT_EQ(lib->handle, nullptr);
        // The slots would point into the closed library.
        EXPECT_EQ(lib->SHA224_Init, nullptr);
        EXPECT_EQ(lib->DES_ecb_encrypt, nullptr);
    }
}

TEST_F(CytLib, AbsentGroupStillLoads)
{
    cyt_ssl_lib_destroy();
    ModeGuard legacy(CYT_ENC_LEGACY);
    const char* names[] = {"/nonexistent/libcrypto.so", FAKE_CRYPTO_NO_SHA224};
    EXPECT_EQ(cyt_load_ssl_lib_from(names, 2, "libcrypto.so"), 1);
    cyt_lib* lib = cyt_get_ssl_lib();
    EXPECT_EQ(lib->status, 0);
    EXPECT_EQ(lib->SHA224_Init, nullptr);
    EXPECT_NE(lib->SHA256_Final, nullptr);
    // Every EVP name is there, so the load picks EVP mode.
    EXPECT_EQ(cyt_get_enc_type(), CYT_ENC_EVP);
    cyt_ssl_lib_destroy();
}

TEST_F(CytLib, WorkingDirectoryNeverSuppliesTheLibrary)
{
    // A "lib/libcrypto.so" under the working directory is whoever started the
    // process's choice; the loader must take the system's library instead.
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("cyt_cwd_" + std::to_string(getpid()));
    fs::create_directories(dir / "lib");
    fs::copy_file(FAKE_CRYPTO_NO_SHA224, dir / "lib" / "libcrypto.so",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(FAKE_CRYPTO_NO_SHA224, dir / "libcrypto.so.3",
                  fs::copy_options::overwrite_existing);
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    cyt_ssl_lib_destroy();
    int32_t rc = cyt_load_ssl_lib();
    bool real = cyt_get_ssl_lib()->SHA224_Init != nullptr;
    EXPECT_EQ(chdir(saved), 0);
    fs::remove_all(dir);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(real);
}

}  // namespace
