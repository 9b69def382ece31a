// Logins against loopback protocol peers: a library brought up with a service-name
// file of the test's own (ConLib), peers started on 127.0.0.x, and helpers for the
// connection's diagnostics and for one header-only exchange.
#ifndef XQ_TEST_LOGIN_FIXTURE_H
#define XQ_TEST_LOGIN_FIXTURE_H

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_con_fixture.h"
#include "vexa/vexa_login_int.h"
#include "xq_peer.h"

class LoginLib : public ConLib {
protected:
    void TearDown() override
    {
        if (con_ != nullptr && con_->login) {
            EXPECT_EQ(vexa_logout(con_), 0);
        }
        ConLib::TearDown();
        peers_.clear();
    }

    xqpeer::Peer& start_peer(xqpeer::Config cfg)
    {
        // A test that repeats a race hundreds of times runs for minutes under the
        // sanitizers on a loaded machine: the server stays until the test's own
        // time limit, not a minute, after which the test would meet a closed
        // connection instead of its fault.
        cfg.deadline_ms = 280000;
        // The session keeps the isolation the connection asks for: no warning.
        cfg.iso_level = con_->txn_isolation;
        peers_.push_back(std::make_unique<xqpeer::Peer>(std::move(cfg)));
        xqpeer::Peer& p = *peers_.back();
        EXPECT_TRUE(p.start()) << p.why();
        return p;
    }
    static std::string addr(const xqpeer::Peer& p)
    {
        return p.config().host + ":" + std::to_string(p.port());
    }
    // A service of the listed peers with the settings lines given, in a freshly
    // dated file so that the library reads it again.
    void service(const std::string& name, const std::vector<xqpeer::Peer*>& list,
                 const std::string& settings = "")
    {
        std::string text = name + "=(";
        for (size_t i = 0; i < list.size(); i++) {
            text += (i ? "," : "") + addr(*list[i]);
        }
        text += ")\n[" + name + "]\n" + settings;
        write_conf(text, 1000000 + ++conf_gen_ * 10);
    }
    // Certificates made by the openssl command in dir: a test CA (ca-cert.pem,
    // ca.key), a server certificate for 127.0.0.1 and localhost (server.pem,
    // server.key, its request server.csr) and a client certificate for SYSDBA
    // (client-cert.pem, client-key.pem); then the commands of more, run there too.
    // False when a command fails.
    static bool make_certs(const std::filesystem::path& dir, const std::string& more = "")
    {
        std::filesystem::create_directories(dir);
        std::string cmd =
            "cd '" + dir.string() +
            "' && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > san.ext && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca-cert.pem -days 30 "
            "-subj /CN=test-ca && "
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
            "-subj /CN=localhost && "
            "openssl x509 -req -in server.csr -CA ca-cert.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 30 -extfile san.ext && "
            "openssl req -newkey rsa:2048 -nodes -keyout client-key.pem -out client.csr "
            "-subj /CN=sysdba && "
            "openssl x509 -req -in client.csr -CA ca-cert.pem -CAkey ca.key -CAcreateserial "
            "-out client-cert.pem -days 30";
        if (!more.empty()) {
            cmd += " && " + more;
        }
        return system(("(" + cmd + ") > /dev/null 2>&1").c_str()) == 0;
    }
    int32_t login(const std::string& server, const char* user = "SYSDBA",
                  const char* pwd = "secret")
    {
        return vexa_login(con_, server.c_str(), user, pwd);
    }
    int32_t diag_code(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&con_->diag, n);
        return r != nullptr && con_->diag.count >= n ? r->code : 0;
    }
    std::string diag_text(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&con_->diag, n);
        return r != nullptr && con_->diag.count >= n ? std::string(r->text) : std::string();
    }
    // One header-only request through vexa_msg.
    int32_t simple(uint16_t cmd)
    {
        msgbuf* buf = vexa_alloc_con_msgbuf(con_);
        EXPECT_NE(buf, nullptr);
        EXPECT_EQ(vexa_req_nsimple(buf, cmd, nullptr), 70000);
        int32_t rc = vexa_msg(con_, buf);
        vexa_release_con_msgbuf(con_, buf);
        return rc;
    }
    static size_t count_cmd(const xqpeer::Peer& p, uint16_t cmd)
    {
        size_t n = 0;
        for (const auto& r : p.requests()) {
            n += r.cmd == cmd;
        }
        return n;
    }

    std::vector<std::unique_ptr<xqpeer::Peer>> peers_;
    int conf_gen_ = 0;
};

#endif
