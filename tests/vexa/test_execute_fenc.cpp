// Column encryption over loopback: column keys the peer hands out encrypted under
// RSA and SM2 master keys made by the openssl command, decrypted with the master
// key files of "./femks" in the test's own working directory, cached per login
// user, and the value ciphers of libcrypto and of the test's cipher plug-in.
#include <math.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_execute_util.h"
#include "vexa/vexa_fenc_int.h"
#include "vexa/vexa_fill_int.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xqvexa.h"

namespace {

using xqexec::scripts;
using xqpeer::Bytes;

// The peer hands this id out with its column keys, and the tests pass the same id to direct(). The
// two have to match, or the expected ciphertext would come from another cipher than the library's.
constexpr uint32_t kAes256Cfb = 2052;
constexpr int32_t kTypeSmallint = 6, kTypeInt = 7, kTypeBigint = 8, kTypeDecimal = 9,
                  kTypeDouble = 11, kTypeVarchar = 2;

// Binary mode keeps the ciphertext bytes unchanged. A file that cannot be opened gives an empty
// result, not an error, so a failed key command shows up through the check in make_key().
Bytes
read_all(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One 32-byte column key is encrypted under two master keys, and the peer hands out just the
// ciphertexts. A test encrypts through the library, which has to fetch the key, decrypt it with a
// file in ./femks and apply the cipher, and then compares the result with direct(), which uses the
// clear key at once. The tests run with dir_ as working directory because ./femks is a relative
// path.
class FencPeer : public ExecuteLib {
protected:
    void SetUp() override
    {
        ExecuteLib::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        std::filesystem::create_directory("femks");
        // The bytes run from 0xA0 to 0xBF (0xA0 + 31), all different, so a shifted or shortened
        // key would not pass for the right one.
        for (size_t i = 0; i < sizeof plain_; i++) {
            plain_[i] = static_cast<uint8_t>(0xA0 + i);
        }
        // The stream is a temporary that closes at the end of this statement, so ck.bin is
        // complete on disk before make_key() lets openssl read it.
        std::ofstream("ck.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(plain_), sizeof plain_);
        rsa_ = make_key("MK_RSA", "rsa", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048",
                        "-pkeyopt rsa_padding_mode:oaep");
        sm2_ = make_key("MK_SM2", "sm2", "-algorithm SM2", "");
    }
    void TearDown() override
    {
        // The working directory belongs to the whole process, so it is put back before the base
        // class tears down and before another test starts.
        EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        ExecuteLib::TearDown();
    }
    // A master key in ./femks and the column key encrypted under its public key.
    Bytes make_key(const std::string& name, const std::string& kind, const std::string& gen,
                   const std::string& enc_opts)
    {
        // MK_RSA with kind rsa gives femks/MK_RSA_rsa_private.pem. The column description carries
        // just MK_RSA, so directory and suffix are the library's to add. The public key and the
        // ciphertext stay outside femks.
        const std::string priv = "femks/" + name + "_" + kind + "_private.pem";
        // The three steps are joined by &&, so the first failure stops the chain and decides the
        // exit status. The error output of the last step is left visible.
        const std::string cmd = "openssl genpkey " + gen + " -out " + priv + " 2>/dev/null && " +
                                "openssl pkey -in " + priv + " -pubout -out " + name +
                                ".pub 2>/dev/null && openssl pkeyutl -encrypt -pubin -inkey " +
                                name + ".pub " + enc_opts + " -in ck.bin -out " + name + ".enc";
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return read_all(name + ".enc");
    }
    xqpeer::Config config()
    {
        // Key ids 1 and 2 name the same column key under different master keys, so both must lead
        // to the same ciphertext for one value.
        xqpeer::Config cfg = scripts();
        cfg.fe_keys[1] = {kAes256Cfb, rsa_};
        cfg.fe_keys[2] = {kAes256Cfb, sm2_};
        return cfg;
    }
    static vexa_desc_fenc info(uint32_t key_id, const char* name, uint8_t searchable = 0)
    {
        vexa_desc_fenc f{};
        f.key_id = key_id;
        snprintf(f.key_name, sizeof f.key_name, "%s", name);
        // The length is measured on the copy, so it also fits a name that snprintf had to cut to
        // the size of the field.
        f.name_len = static_cast<uint16_t>(strlen(f.key_name));
        f.has_key_flag = 1;
        f.key_flag = searchable;
        return f;
    }
    static size_t feck_requests(const xqpeer::Peer& p)
    {
        size_t n = 0;
        for (const auto& r : p.requests()) {
            // The comparison adds 1 or 0. The tests compare this count before and after a call to
            // tell a cache hit, which sends nothing, from a fetch.
            n += r.cmd == NMSG_CMD_FE_GET_FECK;
        }
        return n;
    }
    // Encrypts with plain_ itself, with no key request, master key or cache involved. Comparing
    // its result with the library's works because these ciphers give the same bytes for the same
    // key and value.
    Bytes direct(uint32_t id, const Bytes& value)
    {
        Bytes out(VEXA_FE_VALUE_MAX);
        int32_t n = cyt_do_encrypt(vexa_mdl_get_env(), id, plain_, sizeof plain_, value.data(),
                                   static_cast<uint32_t>(value.size()), out.data(),
                                   static_cast<uint32_t>(out.size()));
        EXPECT_GE(n, 0);
        // A negative return is an error code. Casting it to size_t would ask for a huge buffer, so
        // it becomes an empty result.
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }
    // The directory holds only the test's plug-in; its records go with the test.
    struct Plugin {
        Plugin()
        {
            cyt_load_external_lib_dir(TEST_FENC_PLUGIN_DIR);
            // ASSERT cannot be used in a constructor, so a plug-in that did not load is recorded
            // here and the test goes on.
            EXPECT_NE(cyt_find_cipher_by_id(VEXA_FE_CIPHER_FLOAT), nullptr);
        }
        // As a destructor this also runs when a failed ASSERT leaves the test early, so the loaded
        // records do not reach the next test.
        ~Plugin() { cyt_free_external_libs(); }
    };

    // The column key in clear. It is never put into the peer's configuration, which gets rsa_ and
    // sm2_ instead.
    uint8_t plain_[32];
    Bytes rsa_, sm2_;
    std::string old_cwd_;
};

TEST_F(FencPeer, ValuesRoundTripUnderEitherMasterKey)
{
    xqpeer::Peer& peer = open(config());
    const Bytes value = {'s', 'e', 'c', 'r', 'e', 't'};
    for (uint32_t key_id : {1u, 2u}) {
        SCOPED_TRACE(key_id == 1 ? "RSA" : "SM2");
        vexa_desc_fenc fi = info(key_id, key_id == 1 ? "MK_RSA" : "MK_SM2");
        // vexa_fenc_encrypt is not told the size of the output buffer, so the caller has to
        // provide room for the largest value.
        Bytes out(VEXA_FE_VALUE_MAX);
        uint32_t len = 0;
        ASSERT_EQ(vexa_fenc_encrypt(stmt_, value.data(), 6, &fi, kTypeVarchar, out.data(), &len),
                  VEXA_W_SUCCESS)
            << code();
        out.resize(len);
        EXPECT_EQ(out, direct(kAes256Cfb, value));
        EXPECT_EQ(peer.last(NMSG_CMD_FE_GET_FECK).get("key_id"), key_id);
        Bytes back(len);
        uint32_t back_len = 0;
        ASSERT_EQ(
            vexa_fenc_decrypt(stmt_, out.data(), len, &fi, kTypeVarchar, back.data(), &back_len),
            VEXA_W_SUCCESS);
        back.resize(back_len);
        EXPECT_EQ(back, value);
    }
    // Each key was asked for once: the second use of a key is served from the cache.
    EXPECT_EQ(feck_requests(peer), 2u);
}

TEST_F(FencPeer, SearchableForm)
{
    // Loaded before the first encryption, because the DOUBLE case needs the plug-in's cipher. It
    // stays loaded until the test ends.
    Plugin plugin;
    open(config());
    vexa_desc_fenc fi = info(1, "MK_RSA", 1);
    struct Case {
        const char* what;
        int32_t dtype;
        Bytes value;
        int32_t rc;
        // The id of the second, searchable cipher, chosen by data type. Refused cases hold 0,
        // which is not read because the loop skips them first.
        uint32_t cipher;
    };
    double inf = INFINITY;
    Bytes inf_bytes(8);
    memcpy(inf_bytes.data(), &inf, 8);
    // Values are given as stored, low byte first: the INT is 1 and the DOUBLE bytes ending in F0
    // 3F are 1.0. Infinity is reported as an overflow, while SMALLINT and DECIMAL have no
    // searchable form here and give the general encryption error.
    const Case cases[] = {
        {"INT", kTypeInt, {1, 0, 0, 0}, VEXA_W_SUCCESS, VEXA_FE_CIPHER_INT},
        {"BIGINT", kTypeBigint, {1, 2, 3, 4, 5, 6, 7, 8}, VEXA_W_SUCCESS, VEXA_FE_CIPHER_INT},
        {"VARCHAR", kTypeVarchar, {'a', 'b', 'c'}, VEXA_W_SUCCESS, VEXA_FE_CIPHER_CHAR},
        {"DOUBLE",
         kTypeDouble,
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         VEXA_W_SUCCESS,
         VEXA_FE_CIPHER_FLOAT},
        {"DOUBLE infinity", kTypeDouble, inf_bytes, VEXA_E_FE_OVERFLOW, 0},
        {"SMALLINT", kTypeSmallint, {1, 0}, VEXA_E_FE_ENCRYPT, 0},
        {"DECIMAL", kTypeDecimal, {1, 2, 3}, VEXA_E_FE_ENCRYPT, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes out(VEXA_FE_VALUE_MAX);
        uint32_t len = 0;
        ASSERT_EQ(vexa_fenc_encrypt(stmt_, k.value.data(), static_cast<uint32_t>(k.value.size()),
                                    &fi, k.dtype, out.data(), &len),
                  k.rc);
        if (k.rc != VEXA_W_SUCCESS) {
            continue;
        }
        out.resize(len);
        const Bytes main = direct(kAes256Cfb, k.value);
        const Bytes search = direct(k.cipher, k.value);
        // The searchable form is two 2-byte lengths, the main ciphertext and then the search
        // ciphertext. The main part therefore starts at offset 4 and the search part at 4 plus the
        // first length.
        ASSERT_EQ(len, 4 + main.size() + search.size());
        EXPECT_EQ(cpu_read_2bytes(out.data()), main.size());
        EXPECT_EQ(cpu_read_2bytes(out.data() + 2), search.size());
        EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 4 + main.size()), main);
        EXPECT_EQ(Bytes(out.begin() + 4 + main.size(), out.end()), search);
        // Reading the value takes the main ciphertext only.
        for (size_t i = 4 + main.size(); i < out.size(); i++) {
            // The two lengths stay intact, so the value still parses. Getting the plaintext back
            // then proves that the inverted search bytes play no part in decryption.
            out[i] ^= 0xFF;
        }
        Bytes back(len);
        uint32_t back_len = 0;
        ASSERT_EQ(vexa_fenc_decrypt(stmt_, out.data(), len, &fi, k.dtype, back.data(), &back_len),
                  VEXA_W_SUCCESS);
        back.resize(back_len);
        EXPECT_EQ(back, k.value);
    }
    // A searchable value whose first length runs past the value.
    uint8_t bad[6] = {9, 0, 0, 0, 1, 2};
    uint8_t back[6];
    uint32_t back_len = 0;
    // The first length says 9, but just 2 bytes follow the 4 bytes of lengths. The call has to
    // report this and not read beyond the 6 bytes it was given.
    EXPECT_EQ(vexa_fenc_decrypt(stmt_, bad, 6, &fi, kTypeInt, back, &back_len), VEXA_E_FE_DECRYPT);
}

TEST_F(FencPeer, KeysThatCannotBeHad)
{
    xqpeer::Config cfg = config();
    // 256 bytes is the right length for a 2048-bit RSA ciphertext, so the length gives no hint and
    // the decryption itself has to fail.
    cfg.fe_keys[3] = {kAes256Cfb, Bytes(256, 0x11)};  // not under any master key
    // Key 4 can be decrypted with MK_RSA, so wherever a case uses it, the master key name alone is
    // the cause of the failure.
    cfg.fe_keys[4] = {kAes256Cfb, rsa_};
    xqpeer::Peer& peer = open(cfg);
    // Both files of one master key: which one holds it cannot be told.
    std::filesystem::copy_file("femks/MK_RSA_rsa_private.pem", "femks/MK_TWO_rsa_private.pem");
    std::filesystem::copy_file("femks/MK_SM2_sm2_private.pem", "femks/MK_TWO_sm2_private.pem");
    struct Case {
        const char* what;
        uint32_t key_id;
        const char* name;
        int32_t server_code;  // the record the key request left, 0 none
    };
    // "../femks/MK_RSA" would lead back to an existing key file, so its failure shows that the
    // name itself is refused. Just the last case fails at the server and leaves the server's code;
    // the others fail on the client and leave 0.
    const Case cases[] = {
        {"both files", 4, "MK_TWO", 0},
        {"no file", 4, "MK_NONE", 0},
        {"name leaves the directory", 4, "../femks/MK_RSA", 0},
        {"name with a backslash", 4, "MK\\RSA", 0},
        {"name with a control byte", 4, "MK_\x01RSA", 0},
        {"key not under the master key", 3, "MK_RSA", 0},
        {"key unknown to the server", 9, "MK_RSA", xqpeer::kNoFeKeyCode},
    };
    const Bytes value = {1, 2, 3};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared for each case, or code() could still return the record of the case before.
        vexa_diag_clear(&stmt_->diag);
        vexa_desc_fenc fi = info(k.key_id, k.name);
        uint8_t out[64];
        // Starts at 7 so that the 0 checked below must have been written by the failing call.
        uint32_t len = 7;
        EXPECT_EQ(vexa_fenc_encrypt(stmt_, value.data(), 3, &fi, kTypeVarchar, out, &len),
                  VEXA_E_FE_FECK);
        EXPECT_EQ(len, 0u);
        EXPECT_EQ(code(), k.server_code);
        // Failing again on the same key shows that the first attempt left no usable entry in the
        // cache.
        EXPECT_EQ(vexa_fenc_decrypt(stmt_, value.data(), 3, &fi, kTypeVarchar, out, &len),
                  VEXA_E_FE_FECK);
    }
    EXPECT_EQ(peer.last(NMSG_CMD_FE_GET_FECK).get("key_id"), 9u);
}

TEST_F(FencPeer, KeysPerLoginUser)
{
    xqpeer::Peer& peer = open(config());
    vhcon_t* other = nullptr;
    ASSERT_EQ(vexa_alloc_con_inner(env_, &other), 0);
    ASSERT_EQ(vexa_login(other, addr(peer).c_str(), "SCOTT", "tiger"), 0);
    vhstmt_t* stmt2 = nullptr;
    ASSERT_EQ(vexa_alloc_stmt_inner(other, &stmt2), 0);
    vexa_desc_fenc fi = info(1, "MK_RSA");
    // The cache is counted as a difference, so entries that are already there do not matter.
    const uint32_t before = vexa_fenc_ck_count();
    uint8_t out[64];
    uint32_t len = 0;
    const uint8_t v[2] = {1, 2};
    // Same key id, two login users: the first two calls each fetch the key, and the third, again
    // for the second user, finds it. That makes two new entries and two requests for three
    // encryptions.
    ASSERT_EQ(vexa_fenc_encrypt(stmt_, v, 2, &fi, kTypeVarchar, out, &len), VEXA_W_SUCCESS);
    ASSERT_EQ(vexa_fenc_encrypt(stmt2, v, 2, &fi, kTypeVarchar, out, &len), VEXA_W_SUCCESS);
    ASSERT_EQ(vexa_fenc_encrypt(stmt2, v, 2, &fi, kTypeVarchar, out, &len), VEXA_W_SUCCESS);
    EXPECT_EQ(vexa_fenc_ck_count(), before + 2);
    EXPECT_EQ(feck_requests(peer), 2u);
    // Statement, session and connection are released in this order, since each depends on the
    // next.
    vexa_free_stmt_inner(stmt2, 0);
    EXPECT_EQ(vexa_logout(other), 0);
    vexa_free_con_inner(other);
}

// The cache keeps 1000 column keys: the 1001st evicts the least recently used
// one, which is then asked for again; the most recent stays.
TEST_F(FencPeer, LeastRecentlyUsedKeyIsEvicted)
{
    xqpeer::Config cfg = config();
    // With 1000 cells the ids run from 100 to 1100, one more than fits. All of them carry the same
    // ciphertext, so one openssl run serves 1001 entries.
    for (uint32_t id = 100; id < 100 + VEXA_FE_CK_CELLS + 1; id++) {
        cfg.fe_keys[id] = {kAes256Cfb, sm2_};
    }
    xqpeer::Peer& peer = open(cfg);
    const uint8_t v[2] = {1, 2};
    uint8_t out[64];
    uint32_t len = 0;
    for (uint32_t id = 100; id < 100 + VEXA_FE_CK_CELLS + 1; id++) {
        vexa_desc_fenc fi = info(id, "MK_SM2");
        ASSERT_EQ(vexa_fenc_encrypt(stmt_, v, 2, &fi, kTypeVarchar, out, &len), VEXA_W_SUCCESS)
            << id;
    }
    EXPECT_EQ(vexa_fenc_ck_count(), VEXA_FE_CK_CELLS);
    // The newest key is tried before the oldest because the order matters: fetching id 100 again
    // evicts an entry itself, by then id 101. The count stays at the limit while the requests grow
    // by one.
    const size_t asked = feck_requests(peer);
    vexa_desc_fenc newest = info(100 + VEXA_FE_CK_CELLS, "MK_SM2");
    ASSERT_EQ(vexa_fenc_encrypt(stmt_, v, 2, &newest, kTypeVarchar, out, &len), VEXA_W_SUCCESS);
    EXPECT_EQ(feck_requests(peer), asked);
    vexa_desc_fenc oldest = info(100, "MK_SM2");
    ASSERT_EQ(vexa_fenc_encrypt(stmt_, v, 2, &oldest, kTypeVarchar, out, &len), VEXA_W_SUCCESS);
    EXPECT_EQ(feck_requests(peer), asked + 1);
    EXPECT_EQ(vexa_fenc_ck_count(), VEXA_FE_CK_CELLS);
}

// Eight threads share one column key while each also brings keys of its own,
// so entries are evicted while the shared one is in use.
TEST_F(FencPeer, SharedKeyUnderEvictionFromEightThreads)
{
    // The threads bring 8 * 130 = 1040 keys of their own, more than the 1000 cells, so eviction is
    // certain. Thread 0 uses ids 5000 to 5129 and thread 7 uses 5910 to 6039, with no overlap.
    constexpr uint32_t kThreads = 8, kOwn = 130;
    xqpeer::Config cfg = config();
    for (uint32_t id = 5000; id < 5000 + kThreads * kOwn; id++) {
        cfg.fe_keys[id] = {kAes256Cfb, sm2_};
    }
    open(cfg);
    const Bytes value = {'s', 'h', 'a', 'r', 'e', 'd'};
    const Bytes want = direct(kAes256Cfb, value);
    // Each thread gets its own statement, but all of them hang on con_, so their key requests
    // share one connection.
    std::vector<vhstmt_t*> stmts(kThreads);
    for (auto& s : stmts) {
        ASSERT_EQ(vexa_alloc_stmt_inner(con_, &s), 0);
    }
    std::atomic<uint32_t> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; t++) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before those variables
        // go away.
        threads.emplace_back([&, t] {
            vexa_desc_fenc shared = info(2, "MK_SM2");
            for (uint32_t i = 0; i < kOwn; i++) {
                uint8_t out[64];
                uint32_t len = 0;
                // The shared key is used before each new key of the thread's own. Comparing the
                // bytes as well as the return code would reveal a key taken from an entry that was
                // being evicted.
                if (vexa_fenc_encrypt(stmts[t], value.data(), 6, &shared, kTypeVarchar, out,
                                      &len) != VEXA_W_SUCCESS ||
                    Bytes(out, out + len) != want) {
                    wrong++;
                }
                vexa_desc_fenc own = info(5000 + t * kOwn + i, "MK_SM2");
                if (vexa_fenc_encrypt(stmts[t], value.data(), 6, &own, kTypeVarchar, out, &len) !=
                    VEXA_W_SUCCESS) {
                    wrong++;
                }
            }
        });
    }
    // Joining comes first: only then is the count final and no statement in use when it is freed.
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0u);
    // One entry per thread above the limit is accepted, 1008 in all.
    EXPECT_LE(vexa_fenc_ck_count(), VEXA_FE_CK_CELLS + kThreads);
    for (auto* s : stmts) {
        vexa_free_stmt_inner(s, 0);
    }
}

}  // namespace
